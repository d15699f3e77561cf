#pragma once

// Private parts of the evaluator: the scanned form of a text and the state of one evaluation.

#include "expr/myexp.h"

#include <QChar>

#include <utility>

namespace Tarquil {

struct TExprTok {
    TExprToken Kind = tcEnd;
    // A scanner error met at this place (the list's last token); the token reads as tcEnd.
    bool HasError = false;
    // Literal values converted once; numbers depend on the decimal separator in use.
    mutable bool LiteralReady = false;
    mutable QChar LiteralSeparator;
    // Identifier list slot, valid while the list keeps its epoch.
    mutable int Ident = -1;
    mutable quint64 IdentEpoch = 0;
    QString Text; // names, numbers, colours and texts (a string literal without its quotes)
    QString Upper; // identifiers: the name upper-cased
    mutable Value Literal;
};

// The tokens of one text, always ending in a tcEnd token (which may carry a scanner error).
class TParser::TTokenList {
public:
    std::vector<TExprTok> Tokens;
    int Last = 0; // index of the closing tcEnd token
    QString ErrorMessage;
    QString ErrorDetail;
    static std::shared_ptr<const TTokenList> Scan(const QString& text, bool farEast);
};

// One run of the grammar over a token list. Everything that changes during an evaluation lives
// here, so that an evaluation started while another one reads a field is independent of it.
class TParser::TEvaluation {
public:
    using Value = Tarquil::Value;
    static constexpr int MaxDepth = 256;

    TEvaluation(TParser& parser, const TTokenList& tokens);
    ~TEvaluation();
    TEvaluation(const TEvaluation&) = delete;
    TEvaluation& operator=(const TEvaluation&) = delete;

    TParser& P;
    const TTokenList& L;
    int FPos = -1;
    TExprToken FToken = tcEnd;
    TExprToken FPrevToken = tcEnd;
    std::vector<Value> FOwnStack;
    std::vector<Value>& eStack;
    QString FError;
    int FDepth = 0;
    bool FHalted = false;

    const TExprTok& Current() const { return L.Tokens[size_t(FPos)]; }

    void NextToken()
    {
        FPrevToken = FToken;
        if (!FHalted) {
            // The last token is the end or a scanner error: the position stays there.
            if (FPos < L.Last)
                ++FPos;
            const TExprTok& tok = L.Tokens[size_t(FPos)];
            if (!tok.HasError) {
                FToken = tok.Kind;
                return;
            }
        }
        StopToken();
    }
    void StopToken();
    void ParseExpr();
    void ParseSimpleExpr();
    void ParseTerm();
    void ParseFactor();
    void ParseBracketList();
    // A listed name holding a plain value is read here; calls, variables, indexed arrays and the
    // names of data go the longer way.
    void ParseIdentifier()
    {
        const TExprTok& tok = Current();
        NextToken();
        if (tok.IdentEpoch != P.FIdentEpoch) [[unlikely]]
            ResolveIdent(tok);
        if (tok.Ident < 0) [[unlikely]] {
            ParseUnlisted(tok);
            return;
        }
        const TStIdentRec* rec = P.eIdentList[size_t(tok.Ident)].get();
        if ((rec->Kind == ikConstant || rec->Kind == ikArray)
            && !(FToken == tcLArray && rec->Value.IsArray()))
            Push(rec->Value);
        else
            ParseListed(tok, rec);
    }
    void ResolveIdent(const TExprTok& tok) const;
    void ParseListed(const TExprTok& tok, const TStIdentRec* rec);
    void ParseUnlisted(const TExprTok& tok);
    void ParseArgs(int count);
    void CallFunction(const TStIdentRec& rec);
    bool ParseDataSetMember(const TExprTok& tok);

    void Push(const Value& value) { eStack.push_back(value); }
    void Push(Value&& value) { eStack.push_back(std::move(value)); }
    Value Pop()
    {
        if (eStack.empty()) [[unlikely]]
            return PopEmpty();
        Value v = std::move(eStack.back());
        eStack.pop_back();
        return v;
    }
    Value PopEmpty();
    // Replaces the two operands on top of the stack by op(left, right), in place. With fewer than
    // two it pops as Pop does, so that a missing operand reports the same error.
    template <typename TOp> void Combine(TOp&& op)
    {
        const size_t n = eStack.size();
        if (n >= 2) [[likely]] {
            Value result = op(std::as_const(eStack[n - 2]), std::as_const(eStack[n - 1]));
            eStack.pop_back();
            eStack.back() = std::move(result);
            return;
        }
        const Value right = Pop();
        const Value left = Pop();
        Push(op(left, right));
    }
    void ClearStack() { eStack.clear(); }
    void SetError(const QString& message);
    void SetError(const QString& message, const QString& detail);
    void Halt();

    const Value& NumberLiteral(const TExprTok& tok);
    const Value& ColourLiteral(const TExprTok& tok);
};

// Text of an error: the translated message, and ":" with the detail when there is one.
QString ExprErrorText(const QString& message, const QString* detail);

} // namespace Tarquil
