#pragma once

#include "platform/db/component.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/value.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Tarquil {

class TDM;

// Token kinds of the scanner, in their fixed order.
enum TExprToken {
    tcEqual,
    tcNe,
    tcLt,
    tcGt,
    tcLe,
    tcGe,
    tcPlus,
    tcMinus,
    tcOR,
    tcStar,
    tcSlash,
    tcDIV,
    tcMOD,
    tcAND,
    tcIdentifier,
    tcNumber,
    tcHex,
    tcString,
    tcDot,
    tcNOT,
    tcLParen,
    tcRParen,
    tcLArray,
    tcRArray,
    tcName,
    tcComma,
    tcEnd
};

enum TIdentKind { ikConstant, ikArray, ikVariable, ikFunction };

using TStFunction0Param = std::function<Value()>;
using TStFunction1Param = std::function<Value(const Value& value)>;
using TStFunction2Param = std::function<Value(const Value& value1, const Value& value2)>;
using TStFunction3Param = std::function<Value(const Value& value1, const Value& value2, const Value& value3)>;
using TStFunction4Param = std::function<Value(
    const Value& value1, const Value& value2, const Value& value3, const Value& value4)>;
// An open list: the first element and the highest index (-1 for an empty list).
using TStFunctionAParam = std::function<Value(const Value* values, int high)>;

// One variable or built-in of the identifier list.
struct TStIdentRec {
    QString Name; // upper case
    Tarquil::Value Value;
    TIdentKind Kind = ikConstant;
    Tarquil::Value* VarAddr = nullptr; // ikVariable
    int PCount = 0; // ikFunction
    TStFunction0Param Func0Addr;
    TStFunction1Param Func1Addr;
    TStFunction2Param Func2Addr;
    TStFunction3Param Func3Addr;
    TStFunction4Param Func4Addr;
    TStFunctionAParam FuncAAddr;
};

// Upper-cased names to the slot of the first record of that name. A name is looked up as written:
// its letters a to z compare as upper case, so a lookup makes no upper-cased copy.
class TIdentIndex {
public:
    using TList = std::vector<std::unique_ptr<TStIdentRec>>;
    int Find(QStringView name, const TList& list) const;
    // Indexes the record at `slot` unless an earlier record has its name.
    void Insert(int slot, const TList& list);
    void Clear();

private:
    struct TEntry {
        uint32_t Hash = 0;
        int Slot = -1; // -1: free
    };
    std::vector<TEntry> FEntries; // a power of two in size, at most half full
    int FCount = 0;
};

// The expression evaluator of one runtime: variables, built-ins and the names of its data.
class TParser : public TComponent {
    Q_OBJECT

public:
    explicit TParser(TComponent* owner = nullptr);
    ~TParser() override;

    const QString& Expression() const { return FExpression; }
    void SetExpression(const QString& expression)
    {
        if (expression.constData() != FExpression.constData() || expression.size() != FExpression.size())
            FExpression = QString(expression); // inline copy and move, no out-of-line assignment
    }
    bool Nul() const { return FNul; }
    void SetNul(bool nul) { FNul = nul; }
    TDM* DM() const { return FDM; }
    void SetDM(TDM* dm) { FDM = dm; }
    TStringList* DataSets() const { return FDataSets; }
    void SetDataSets(TStringList* dataSets) { FDataSets = dataSets; }
    const QString& Error() const { return FError; }
    const Tarquil::Value& Value() const { return FValue; }

    // Identifier scan for double-byte code pages; defaults to the system code page's kind.
    bool FarEast() const { return FFarEast; }
    void SetFarEast(bool farEast) { FFarEast = farEast; }

    // Evaluates Expression; true when no error was recorded. Conversion and range errors outside
    // built-in calls leave as exceptions.
    bool AnalyzeExpression();

    int FindIdent(const QString& name) const;
    void SetVar(const QString& name, const Tarquil::Value& value);
    Tarquil::Value GetVar(const QString& name) const;
    void SetAry(const QString& name, int index, const Tarquil::Value& value);
    void DelVar(const QString& name);
    void ClearIdentifiers();
    int IdentCount() const { return int(eIdentList.size()); }
    const TStIdentRec& Ident(int index) const { return *eIdentList.at(size_t(index)); }

    void AddFunction0Param(const QString& name, TStFunction0Param handler);
    void AddFunction1Param(const QString& name, TStFunction1Param handler);
    void AddFunction2Param(const QString& name, TStFunction2Param handler);
    void AddFunction3Param(const QString& name, TStFunction3Param handler);
    void AddFunction4Param(const QString& name, TStFunction4Param handler);
    void AddFunctionAParam(const QString& name, TStFunctionAParam handler);

    // Forgets the scanned form of every text evaluated so far.
    void ClearCache();

    // Upper-cases the letters a-z only.
    static QString UpperName(const QString& name);

    class TTokenList;
    class TEvaluation;
    struct TProgram;

private:
    friend class TEvaluation;

    QString FExpression;
    bool FNul = false;
    TDM* FDM = nullptr;
    TStringList* FDataSets = nullptr;
    std::vector<std::unique_ptr<TStIdentRec>> eIdentList;
    TIdentIndex FIdentIndex;
    quint64 FIdentEpoch = 1; // changes whenever records are added or removed
    QString FError;
    Tarquil::Value FValue;
    bool FFarEast = false;
    QHash<QString, std::shared_ptr<const TTokenList>> FCache[2];
    qsizetype FCacheChars = 0; // text kept by both caches
    qsizetype FCompiledBytes = 0; // compiled forms made since the caches were last cleared
    static constexpr qsizetype MaxCompiledBytes = 8 * 1024 * 1024;
    // Recently used texts by buffer address: a text set again from the same string skips hashing.
    struct TRecent {
        QString Text;
        bool FarEast = false;
        std::shared_ptr<const TTokenList> Tokens;
    };
    // Sets of a few ways, newest first: texts whose addresses meet in one set do not evict
    // each other at every turn. The set is the top bits of a hash of the address.
    static constexpr int RecentSetBits = 5;
    static constexpr int RecentWays = 4;
    static constexpr int RecentSize = RecentWays << RecentSetBits;
    std::unique_ptr<TRecent[]> FRecent;
    std::vector<Tarquil::Value> FStack; // the value stack of the outermost evaluation
    // Token lists dropped from the cache while evaluations run; freed when the last one ends.
    int FActive = 0;
    std::vector<std::shared_ptr<const TTokenList>> FRetired;
    std::vector<std::unique_ptr<TStIdentRec>> FRetiredIdents;
    std::vector<std::unique_ptr<TProgram>> FRetiredPrograms;

    void SetError(const QString& message, const QString& detail = QString());
    bool AddFunction(const QString& name, int pCount, TStIdentRec&& handler);
    void AppendIdent(std::unique_ptr<TStIdentRec> rec);
    void RebuildIndex();
    // The token list of a text; `hold` keeps a list that the cache does not keep.
    const TTokenList* Tokens(const QString& text, std::shared_ptr<const TTokenList>& hold);
    void Retire(std::shared_ptr<const TTokenList> list);
    // The compiled form of a kept text, bound to the current names; nullptr while the text is
    // interpreted (its first evaluation, and texts too long to compile).
    const TProgram* Program(const TTokenList& list);
    // Binds a program's names to the records of the current list; false when a name's meaning
    // has changed.
    bool Rebind(TProgram& program) const;
};

} // namespace Tarquil
