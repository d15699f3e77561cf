#pragma once

// Private parts of the evaluator: the scanned form of a text, its compiled form, and the state of
// one evaluation.

#include "expr/myexp.h"

#include <QChar>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <utility>

namespace Tarquil {

class TDataSet;
class TField;

// A dotted name of data ("DS.FIELD", "DS.COUNT"), split once, and the field it found last.
struct TDataMember {
    enum class TKind { Field, Count, Bof, Eof, State, Fields, Server };
    TKind Kind = TKind::Field;
    QString Prefix; // before the first dot
    QString Rest; // after it
    QString FieldName; // the rest up to a second dot
    bool Substitute = true; // no second dot: a null field reads as its type's default
    // The field of FieldName in the dataset while it keeps that generation.
    const TDataSet* DataSet = nullptr;
    uint64_t Generation = 0;
    QPointer<TField> Field;
    // The dataset list's entry for Prefix while the list keeps its changes, and whether its object
    // is a dataset.
    const TStringList* List = nullptr;
    quint64 ListChanges = 0;
    int ListIndex = -1;
    QPointer<TDataSet> ListedDataSet;

    explicit TDataMember(const QString& name, qsizetype dot);
};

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
    // Identifiers with a dot that name data, made at their first evaluation.
    mutable std::shared_ptr<TDataMember> Member;
};

// The tokens of one text, always ending in a tcEnd token (which may carry a scanner error).
class TParser::TTokenList {
public:
    std::vector<TExprTok> Tokens;
    int Last = 0; // index of the closing tcEnd token
    QString ErrorMessage;
    QString ErrorDetail;
    // The compiled form, made at the second evaluation; replaced, never changed, while an
    // evaluation may run it.
    mutable std::unique_ptr<TProgram> Compiled;
    mutable bool Evaluated = false;
    static std::shared_ptr<const TTokenList> Scan(const QString& text, bool farEast);
};

// What the grammar does to the value stack. The interpreter does each action as the grammar
// meets it; the compiler records them, so that a compiled text does exactly what its
// interpretation does, in the same order.
enum class TExprAction : uint8_t {
    Number, // the number literal Tok, converted by the separator in use
    Colour, // the colour literal Tok
    String, // the text literal Tok
    Binary, // the top two values combined by Token
    Negate,
    Not,
    Error, // a grammar error (TGrammarError in Count)
    Call, // the built-in Rec, its arguments on the stack
    Index, // the element of the array named Tok; the index on the stack
    Range, // high and low popped into the range held for the list
    PushRange,
    Array, // the top Count values as an array (none: Null)
    // Compiled names: each checks that the name still means what it meant when the text was
    // compiled, and else hands the rest of the text to the interpreter.
    Push, // the value of Rec (CheckArray: and it must not be an array, for "[" follows)
    Variable, // the variable Rec
    Function, // the built-in Rec, its argument list follows
    Indexed, // the array Rec, its index follows
    Unlisted, // a name the list lacks: the interpreter reads it, up to token End
};

enum class TGrammarError : uint8_t { Scanner, RightParenthesis, LeftParenthesis, ListSeparator, TooDeep };

struct TExprOp {
    TExprAction Action;
    TExprToken Token = tcEnd;
    bool CheckArray = false;
    int Count = 0; // Array: elements; Error: the TGrammarError; Function: arguments
    // Names: token position, nesting depth inside the name's factor, and the grammar context the
    // interpreter resumes in (a TProgram frame) when the name's meaning has changed.
    int Pos = 0;
    int Depth = 0;
    int Frame = -1;
    int End = 0;
    // The first op of a part that reads only values and literals: the tree that computes it at
    // once, and the op after the part.
    int Tree = -1;
    int TreeEnd = 0;
    // A built-in whose arguments are such parts: the first of them in the program's Args, and
    // (in TreeEnd) the op after its call.
    int Args = -1;
    const TExprTok* Tok = nullptr;
    const TStIdentRec* Rec = nullptr;
};

// A part that reads only values and literals, computed from its operands where they stand
// instead of through the value stack. It runs no code, so the names it reads keep their meaning
// while it runs.
struct TExprNode {
    // The node's value: in place, in a literal's kept value, or computed into `scratch`.
    using TEval = const Value& (*)(const TExprNode& node, Value& scratch);
    TEval Eval = nullptr;
    const TExprNode* Left = nullptr;
    const TExprNode* Right = nullptr;
    const Value* Ref = nullptr; // a value in place: a variable's value or a text literal
    const TExprTok* Tok = nullptr; // number and colour literals
    const TStIdentRec* Rec = nullptr; // variables
    // A chain of texts: its values in place, in order.
    const Value* const* Leaves = nullptr;
    int Count = 0;
    int Chain = -1; // index of the first in the program's Leaves
};

// An argument of a direct call: a tree, a text literal read in place, or one op's value.
struct TExprArg {
    const TExprNode* Tree = nullptr;
    const Value* Literal = nullptr;
    const TExprOp* Leaf = nullptr;
};

// Where the grammar stood when a name was met: what each enclosing rule does once the part it
// parsed has ended. Frames are kept only for contexts that hold a name.
enum class TExprFrameKind : uint8_t {
    TermFirst,
    TermNext,
    SimpleFirst, // Count: negate
    SimpleNext,
    ExprFirst,
    ExprNext,
    FactorNot,
    FactorParen,
    Argument, // Count: argument, B: argument count, Site: the op of the built-in
    Index, // Site: the op of the array
    Element, // Count: elements before this one
    RangeHigh,
};

struct TExprFrame {
    TExprFrameKind Kind;
    TExprToken Token = tcEnd;
    int Count = 0;
    int B = 0;
    int Site = -1;
    int Parent = -1;
};

// A text compiled against the identifier list of one epoch.
struct TParser::TProgram {
    std::vector<TExprOp> Ops;
    std::vector<TExprFrame> Frames;
    std::vector<TExprNode> Nodes;
    std::vector<const Tarquil::Value*> Leaves;
    std::vector<TExprArg> Args;
    // The tree of the whole text, when the text is one such part.
    const TExprNode* Whole = nullptr;
    TExprToken EndToken = tcEnd;
    quint64 Epoch = 0;
    // An array test failed: the text is compiled again at its next evaluation.
    mutable bool Stale = false;
    // Texts of more tokens are interpreted: their compiled form would cost more than it saves.
    static constexpr int MaxTokens = 1024;
    // Finds the parts that read only values and literals and makes their trees.
    void BuildTrees();
    qsizetype Bytes() const
    {
        return qsizetype(sizeof(*this) + Ops.capacity() * sizeof(TExprOp)
            + Frames.capacity() * sizeof(TExprFrame) + Nodes.capacity() * sizeof(TExprNode)
            + Leaves.capacity() * sizeof(const Tarquil::Value*) + Args.capacity() * sizeof(TExprArg));
    }
};

// Compiling: where the actions go, and the grammar context as a stack of frames, kept in the
// program once a name needs it.
struct TExprCompiler {
    struct TPendingFrame {
        TExprFrame Frame;
        int Kept = -1;
    };
    TParser::TProgram& Program;
    int Discard = 0; // > 0: actions are not recorded (a part the interpreter reads itself)
    std::vector<TPendingFrame> Frames;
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
    std::vector<Value> FOwnStack;
    std::vector<Value>& eStack;
    QString FError;
    int FDepth = 0;
    bool FHalted = false;
    Value FRange; // a range list's value between its bounds and its closing bracket
    // Compiling: actions are recorded instead of done.
    TExprCompiler* C = nullptr;
    // Running a program: the program.
    const TProgram* FProgram = nullptr;

    const TExprTok& Current() const { return L.Tokens[size_t(FPos)]; }

    void NextToken()
    {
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

    // The grammar. Each rule that holds a part is split where that part ends, so that the
    // interpreter can take over there (the ...Rest and ...From rules).
    void ParseExpr();
    void ExprRest();
    void ParseSimpleExpr();
    void SimpleRest();
    void ParseTerm();
    void TermRest();
    void ParseFactor();
    void BracketFrom(int count);
    bool BracketAfterElement(int count);
    void BracketClose(bool range, int count);
    void ParseArgs(int count, int site);
    void ArgsFrom(int index, int count, int site);
    bool ArgsAfter(int index, int count);
    void ArgsClose();
    void ParseIdentifier();
    void IdentifierAfterName(const TExprTok& tok);
    void CompileIdentifier(const TExprTok& tok, int pos);
    void ResolveIdent(const TExprTok& tok) const;
    void ParseListed(const TExprTok& tok, const TStIdentRec* rec);
    void ParseUnlisted(const TExprTok& tok);
    bool ParseDataSetMember(const TExprTok& tok);

    // Actions: done at once, or recorded while compiling.
    void Act(const TExprOp& op)
    {
        if (C) [[unlikely]]
            Record(op);
        else
            Do(op);
    }
    void Act(TExprAction action, TExprToken token = tcEnd, int count = 0)
    {
        TExprOp op { action };
        op.Token = token;
        op.Count = count;
        Act(op);
    }
    void GrammarError(TGrammarError error) { Act(TExprAction::Error, tcEnd, int(error)); }
    void Record(const TExprOp& op);
    void Do(const TExprOp& op);
    void Binary(TExprToken op);
    void CallFunction(const TStIdentRec& rec);
    void IndexElement(const TExprTok& tok, const TStIdentRec* bound);

    // Parses one part of a rule (an operand, an argument, an index) in its grammar context, kept
    // while compiling for the names the part holds.
    template <void (TEvaluation::*Parse)()>
    void Part(TExprFrameKind kind, TExprToken token = tcEnd, int count = 0, int b = 0, int site = -1)
    {
        if (C) [[unlikely]]
            C->Frames.push_back({ TExprFrame { kind, token, count, b, site, -1 }, -1 });
        (this->*Parse)();
        if (C) [[unlikely]]
            C->Frames.pop_back();
    }
    int KeepFrames();

    // Running a compiled text. Where a name's meaning has changed, Resume reads the rest of the
    // text as the interpreter, from the grammar context kept for the name.
    void Run(const TProgram& program);
    void CallDirect(const TProgram& program, const TExprOp& op);
    void Resume(const TExprOp& op);
    void ResumeFrames(int frame);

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

    static const Value& NumberLiteral(const TExprTok& tok);
    static const Value& ColourLiteral(const TExprTok& tok);
};

// The value of a binary operator as the grammar combines its operands.
Value BinaryValue(TExprToken op, const Value& left, const Value& right);

// Text of an error: the translated message, and ":" with the detail when there is one.
QString ExprErrorText(const QString& message, const QString* detail);

} // namespace Tarquil
