// The operators of the grammar, and the trees of compiled parts that read only values and
// literals: each node is a function chosen for its operator and for where its operands stand.

#include "expr/myexp_p.h"
#include "platform/rtl/formatsettings.h"

#include <string_view>

namespace Tarquil {

namespace {

// By UTF-16 code units. constData, not utf16: utf16 copies static and raw texts to end them in 0.
int CompareText(const QString& a, const QString& b)
{
    // The views carry their lengths, so a 0 inside a text compares like any other unit. Case and
    // locale play no part: "Z" (90) comes before "a" (97), and a prefix before the longer text.
    const std::u16string_view x(reinterpret_cast<const char16_t*>(a.constData()), size_t(a.size()));
    const std::u16string_view y(reinterpret_cast<const char16_t*>(b.constData()), size_t(b.size()));
    return x.compare(y);
}

bool TakesCurrency(VarKind kind)
{
    return kind == varDouble || kind == varCurrency || kind == varSQLTimeStampOffset || kind == varFMTBcd;
}

const Value& CurrencyOne()
{
    static const Value one = Value::FromCurrency(Currency::FromInt(1));
    return one;
}

// The divisor test of DIV and MOD: the divisor as currency is zero.
bool CurrencyZero(const Value& v)
{
    // Null is not zero here, so it goes on to the value functions, while an empty value counts as
    // zero. A tiny double may count as zero too, since the test looks at the currency made from
    // it.
    if (v.IsNull())
        return false;
    if (v.IsEmpty())
        return true;
    if (v.Kind() == varInteger) // exact as currency
        return v.RawInt() == 0;
    return ValueMultiply(v, CurrencyOne()).AsCurrency().Raw == 0;
}

// The divisor test of "/": exactly zero.
bool ExactZero(const Value& v)
{
    if (v.IsNull())
        return false;
    if (v.IsEmpty())
        return true;
    if (v.Kind() == varCurrency)
        return v.RawInt() == 0;
    return v.AsDouble() == 0.0;
}

// Holds the rules of the binary operators for both BinaryValue and the tree nodes, so a part gives
// the same result either way. Op is a constant, so an instance keeps just its own branch.
template <TExprToken Op> [[gnu::always_inline]] inline Value Apply(const Value& left, const Value& right)
{
    if constexpr (Op == tcStar) {
        return ValueMultiply(left, right);
    } else if constexpr (Op == tcSlash) {
        // A zero divisor gives a value, not an error: currency 0 for "/" and, below, a byte 0 for
        // DIV and MOD.
        return ExactZero(right) ? Value::FromCurrency(Currency {}) : ValueDivide(left, right);
    } else if constexpr (Op == tcDIV || Op == tcMOD) {
        if (CurrencyZero(right))
            return Value::FromInteger(0, varByte);
        return Op == tcDIV ? ValueIntDivide(left, right) : ValueModulus(left, right);
    } else if constexpr (Op == tcAND) {
        return ValueAnd(left, right);
    } else if constexpr (Op == tcOR) {
        return ValueOr(left, right);
    } else if constexpr (Op == tcPlus || Op == tcMinus) {
        if (Op == tcPlus && left.IsText() && right.IsText()) {
            // The concatenation ValueAdd makes, without its conversions to text.
            const VarKind kind
                = left.Kind() == varString && right.Kind() == varString ? varString : varUString;
            const QString& a = left.RawText();
            const QString& b = right.RawText();
            // Two null texts joined by a + b stay null, whereas reserving space would make the
            // result non-null.
            if (a.isEmpty() || b.isEmpty())
                return Value::FromText(a + b, kind);
            QString text;
            text.reserve(a.size() + b.size());
            text += a;
            text += b;
            return Value::FromText(text, kind);
        }
        if (TakesCurrency(left.Kind()) || TakesCurrency(right.Kind())) {
            const Value l = ValueMultiply(left, CurrencyOne());
            const Value r = ValueMultiply(right, CurrencyOne());
            return Op == tcPlus ? ValueAdd(l, r) : ValueSubtract(l, r);
        }
        return Op == tcPlus ? ValueAdd(left, right) : ValueSubtract(left, right);
    } else {
        // A text on the left compares as text; else by the value rules.
        int c;
        // The side matters: "10" against 9 compares "10" with "9" as texts and is less, while 9
        // against "10" goes to ValueCompare. Operands must not be swapped to simplify a node.
        if (left.IsText())
            c = right.IsText() ? CompareText(left.RawText(), right.RawText())
                               : CompareText(left.RawText(), right.AsString());
        else
            c = ValueCompare(left, right);
        if constexpr (Op == tcEqual)
            return Value(c == 0);
        else if constexpr (Op == tcNe)
            return Value(c != 0);
        else if constexpr (Op == tcLt)
            return Value(c < 0);
        else if constexpr (Op == tcGt)
            return Value(c > 0);
        else if constexpr (Op == tcLe)
            return Value(c <= 0);
        else
            return Value(c >= 0);
    }
}

// Calls f with the operator as a constant.
template <typename F> decltype(auto) WithOperator(TExprToken op, F&& f)
{
    // Turns the run-time operator into a type, so that f can use it as a template argument. The
    // default stands for tcGe, and a token not listed would be treated as ">=", so callers must
    // pass binary operators.
    switch (op) {
    case tcStar:
        return f(std::integral_constant<TExprToken, tcStar> {});
    case tcSlash:
        return f(std::integral_constant<TExprToken, tcSlash> {});
    case tcDIV:
        return f(std::integral_constant<TExprToken, tcDIV> {});
    case tcMOD:
        return f(std::integral_constant<TExprToken, tcMOD> {});
    case tcAND:
        return f(std::integral_constant<TExprToken, tcAND> {});
    case tcOR:
        return f(std::integral_constant<TExprToken, tcOR> {});
    case tcPlus:
        return f(std::integral_constant<TExprToken, tcPlus> {});
    case tcMinus:
        return f(std::integral_constant<TExprToken, tcMinus> {});
    case tcEqual:
        return f(std::integral_constant<TExprToken, tcEqual> {});
    case tcNe:
        return f(std::integral_constant<TExprToken, tcNe> {});
    case tcLt:
        return f(std::integral_constant<TExprToken, tcLt> {});
    case tcGt:
        return f(std::integral_constant<TExprToken, tcGt> {});
    case tcLe:
        return f(std::integral_constant<TExprToken, tcLe> {});
    default:
        return f(std::integral_constant<TExprToken, tcGe> {});
    }
}

const Value& Empty()
{
    static const Value empty {};
    return empty;
}

// The contract of the Eval functions: the result refers either to a value that lives elsewhere or
// to scratch, so it must not be used after the caller's scratch is gone or reused.
const Value& EvalRef(const TExprNode& node, Value&)
{
    return *node.Ref;
}

const Value& EvalVariable(const TExprNode& node, Value&)
{
    // VarAddr is read at each evaluation, not when the tree is built, which is why a variable is
    // not an in-place operand. Without an address it reads as empty.
    return node.Rec->VarAddr ? *node.Rec->VarAddr : Empty();
}

const Value& EvalNumber(const TExprNode& node, Value&)
{
    return TParser::TEvaluation::NumberLiteral(*node.Tok);
}

const Value& EvalColour(const TExprNode& node, Value&)
{
    return TParser::TEvaluation::ColourLiteral(*node.Tok);
}

// An operand that stands in place is read there; any other is computed.
template <bool InPlace>
[[gnu::always_inline]] inline const Value& Operand(const TExprNode& node, Value& scratch)
{
    // Reading Ref directly saves a call through a pointer, but needs a node of kind InPlace:
    // BuildTrees sets Ref for no other.
    if constexpr (InPlace)
        return *node.Ref;
    else
        return node.Eval(node, scratch);
}

template <TExprToken Op, bool LeftInPlace, bool RightInPlace>
const Value& EvalBinary(const TExprNode& node, Value& scratch)
{
    // Each side needs its own temporary: with a shared one, computing the right operand would
    // overwrite the left. Both sides are computed before Apply, so AND and OR do not stop early.
    Value a, b;
    const Value& left = Operand<LeftInPlace>(*node.Left, a);
    const Value& right = Operand<RightInPlace>(*node.Right, b);
    scratch = Apply<Op>(left, right);
    return scratch;
}

template <bool InPlace> const Value& EvalNegate(const TExprNode& node, Value& scratch)
{
    Value a;
    scratch = ValueNegate(Operand<InPlace>(*node.Left, a));
    return scratch;
}

template <bool InPlace> const Value& EvalNot(const TExprNode& node, Value& scratch)
{
    Value a;
    scratch = ValueNot(Operand<InPlace>(*node.Left, a));
    return scratch;
}

// A chain a + b + c ... of values in place: when all of them are texts, one text is made for
// the whole chain instead of one for each "+". The text and its kind are the ones the pairs
// would make.
const Value& EvalConcat(const TExprNode& node, Value& scratch)
{
    qsizetype size = 0;
    bool ansi = true;
    for (int i = 0; i < node.Count; ++i) {
        const Value& v = *node.Leaves[i];
        // The kind of a value is known only at evaluation, so one leaf that is not a text sends
        // the node back to pairs. The left operand is then computed through its own Eval and the
        // last leaf is read in place.
        if (!v.IsText())
            return EvalBinary<tcPlus, false, true>(node, scratch);
        size += v.RawText().size();
        ansi = ansi && v.Kind() == varString;
    }
    if (size == 0) // empty texts: no text to make, and null stays as the pairs leave it
        return EvalBinary<tcPlus, false, true>(node, scratch);
    QString text;
    text.reserve(size);
    for (int i = 0; i < node.Count; ++i)
        text += node.Leaves[i]->RawText();
    scratch = Value::FromText(text, ansi ? varString : varUString);
    return scratch;
}

TExprNode::TEval BinaryEval(TExprToken op, bool leftInPlace, bool rightInPlace)
{
    return WithOperator(op, [&](auto constant) -> TExprNode::TEval {
        constexpr TExprToken Op = decltype(constant)::value;
        if (leftInPlace)
            return rightInPlace ? &EvalBinary<Op, true, true> : &EvalBinary<Op, true, false>;
        return rightInPlace ? &EvalBinary<Op, false, true> : &EvalBinary<Op, false, false>;
    });
}

} // namespace

Value BinaryValue(TExprToken op, const Value& left, const Value& right)
{
    return WithOperator(op, [&](auto constant) { return Apply<decltype(constant)::value>(left, right); });
}

void TParser::TEvaluation::Binary(TExprToken op)
{
    Combine([op](const Value& left, const Value& right) { return BinaryValue(op, left, right); });
}

// The parts are found by following the stack the ops would build: a run of value, literal and
// operator ops that leaves one value is a part; any other op ends the runs before it.
void TParser::TProgram::BuildTrees()
{
    // Works in stages: a walk over Ops fills build with index links, then Nodes is sized and
    // linked by pointer, then chains, trees and direct arguments are attached. Nodes and Whole are
    // reset first, so an early return leaves no old tree behind.
    Nodes.clear();
    Whole = nullptr;
    enum class TKind { InPlace, Variable, Number, Colour, Binary, Negate, Not };
    // Links are indices because build still grows, and a pointer into it would dangle when it
    // reallocates. A child is added before its parent, so its index is lower.
    struct TBuild {
        TKind Kind;
        TExprToken Op = tcEnd;
        int Left = -1;
        int Right = -1;
        const TExprOp* From = nullptr;
    };
    std::vector<TBuild> build;
    // A part stands for one value on the stack. Its end is not stored: it is the start of the next
    // part or the op that ends the runs.
    struct TPart {
        int Start;
        int Root;
    };
    std::vector<TPart> parts;
    std::vector<std::pair<int, int>> trees; // first op, root
    struct TDirect {
        int Function;
        std::vector<TPart> Parts;
        int End;
    };
    std::vector<TDirect> directs;
    int function = -1; // a built-in's op, while its arguments are such parts
    auto flush = [&](size_t end) {
        function = -1;
        // A part of one op stays as it is.
        for (size_t k = 0; k < parts.size(); ++k) {
            // For ops a b + c ended at 4, the parts start at 0 and 3. The first covers ops 0 to 2
            // and gets TreeEnd 3; c is one op and gets no tree.
            const int partEnd = k + 1 < parts.size() ? parts[k + 1].Start : int(end);
            if (partEnd - parts[k].Start > 1) {
                Ops[size_t(parts[k].Start)].TreeEnd = partEnd;
                trees.emplace_back(parts[k].Start, parts[k].Root);
            }
        }
        parts.clear();
    };
    auto leaf = [&](size_t i, TKind kind) {
        build.push_back(TBuild { kind, tcEnd, -1, -1, &Ops[i] });
        parts.push_back({ int(i), int(build.size()) - 1 });
    };
    for (size_t i = 0; i < Ops.size(); ++i) {
        TExprOp& op = Ops[i];
        op.Tree = -1;
        op.Args = -1;
        switch (op.Action) {
        case TExprAction::Push:
        case TExprAction::String:
        case TExprAction::Variable:
        case TExprAction::Number:
        case TExprAction::Colour:
            // A value followed by "[" may turn out to be an array: it stays an op of its own.
            if (op.CheckArray)
                flush(i);
            else
                leaf(i,
                    op.Action == TExprAction::Variable     ? TKind::Variable
                        : op.Action == TExprAction::Number ? TKind::Number
                        : op.Action == TExprAction::Colour ? TKind::Colour
                                                           : TKind::InPlace);
            break;
        case TExprAction::Binary:
            // With fewer than two parts, an operand comes from an op outside the run, such as a
            // call, so this op cannot join a tree.
            if (parts.size() < 2) {
                flush(i);
                break;
            }
            build.push_back(
                TBuild { TKind::Binary, op.Token, parts[parts.size() - 2].Root, parts.back().Root });
            // The right part vanishes into the left, which keeps its Start. For a b c * + the
            // parts start at 0, 1 and 2; "*" merges 2 into 1, "+" merges 1 into 0, leaving one
            // part over five ops.
            parts.pop_back();
            parts.back().Root = int(build.size()) - 1;
            break;
        case TExprAction::Negate:
        case TExprAction::Not:
            if (parts.empty()) {
                flush(i);
                break;
            }
            build.push_back(TBuild {
                op.Action == TExprAction::Negate ? TKind::Negate : TKind::Not, tcEnd, parts.back().Root });
            parts.back().Root = int(build.size()) - 1;
            break;
        case TExprAction::Function:
            flush(i);
            // Set after flush, which resets it. An inner call takes the place of the outer one and
            // its Call clears it, so in f(g(x)) just g can be direct.
            function = int(i);
            break;
        case TExprAction::Call: {
            const TStIdentRec& rec = *op.Rec;
            // A direct call needs exactly PCount parts since its own Function op, one to four of
            // them, and no FuncAAddr. The parts are copied before flush empties the list.
            if (function >= 0 && Ops[size_t(function)].Rec == &rec && int(parts.size()) == rec.PCount
                && rec.PCount >= 1 && rec.PCount <= 4 && !rec.FuncAAddr)
                directs.push_back({ function, parts, int(i) + 1 });
            flush(i);
            break;
        }
        default:
            flush(i);
            break;
        }
    }
    flush(Ops.size());
    if (trees.empty() && directs.empty())
        return;

    // The nodes, now that their places are fixed.
    Nodes.resize(build.size());
    for (size_t i = 0; i < build.size(); ++i) {
        const TBuild& b = build[i];
        TExprNode& node = Nodes[i];
        if (b.Left >= 0)
            node.Left = &Nodes[size_t(b.Left)];
        if (b.Right >= 0)
            node.Right = &Nodes[size_t(b.Right)];
        const bool leftInPlace = b.Left >= 0 && build[size_t(b.Left)].Kind == TKind::InPlace;
        const bool rightInPlace = b.Right >= 0 && build[size_t(b.Right)].Kind == TKind::InPlace;
        if (b.From) {
            node.Tok = b.From->Tok;
            node.Rec = b.From->Rec;
        }
        switch (b.Kind) {
        case TKind::InPlace:
            node.Eval = &EvalRef;
            // The address is stored, not the value, so a later change of Rec->Value is seen, and
            // the tokens and records must outlive the nodes.
            node.Ref = b.From->Action == TExprAction::String ? &b.From->Tok->Literal : &b.From->Rec->Value;
            break;
        case TKind::Variable:
            node.Eval = &EvalVariable;
            break;
        case TKind::Number:
            node.Eval = &EvalNumber;
            break;
        case TKind::Colour:
            node.Eval = &EvalColour;
            break;
        case TKind::Binary:
            node.Eval = BinaryEval(b.Op, leftInPlace, rightInPlace);
            break;
        case TKind::Negate:
            node.Eval = leftInPlace ? &EvalNegate<true> : &EvalNegate<false>;
            break;
        case TKind::Not:
            node.Eval = leftInPlace ? &EvalNot<true> : &EvalNot<false>;
            break;
        }
    }
    // Chains of three or more texts in place, the outermost "+" first.
    Leaves.clear();
    std::vector<std::vector<const Tarquil::Value*>> chains(build.size());
    for (size_t i = 0; i < build.size(); ++i) {
        const TBuild& b = build[i];
        // A chain grows on the right: (a + b) + c qualifies, a + (b + c) does not, as its right
        // side is not in place. The chain of the left operand is complete by now because its index
        // is lower.
        if (b.Kind != TKind::Binary || b.Op != tcPlus || build[size_t(b.Right)].Kind != TKind::InPlace)
            continue;
        const TBuild& left = build[size_t(b.Left)];
        std::vector<const Tarquil::Value*>& chain = chains[i];
        if (left.Kind == TKind::InPlace)
            chain.push_back(Nodes[size_t(b.Left)].Ref);
        else if (!chains[size_t(b.Left)].empty())
            chain = chains[size_t(b.Left)];
        else
            continue;
        chain.push_back(Nodes[size_t(b.Right)].Ref);
    }
    for (size_t i = 0; i < build.size(); ++i) {
        if (chains[i].size() >= 3) {
            // Inner sums get this too: in a + b + c + d, the node for a + b + c has its own chain,
            // which serves when the outer node falls back to pairs.
            Nodes[i].Eval = &EvalConcat;
            Nodes[i].Count = int(chains[i].size());
            // An offset for now: Leaves may reallocate while it grows, so the pointers are set in
            // the loop below, once it is full.
            Nodes[i].Chain = int(Leaves.size());
            Leaves.insert(Leaves.end(), chains[i].begin(), chains[i].end());
        }
    }
    for (TExprNode& node : Nodes) {
        if (node.Chain >= 0)
            node.Leaves = Leaves.data() + node.Chain;
    }
    for (const auto& [first, root] : trees)
        Ops[size_t(first)].Tree = root;
    Args.clear();
    for (const TDirect& direct : directs) {
        // A Function op never begins a part, so its TreeEnd is free to hold the end of the call.
        TExprOp& call = Ops[size_t(direct.Function)];
        call.Args = int(Args.size());
        call.TreeEnd = direct.End;
        for (size_t k = 0; k < direct.Parts.size(); ++k) {
            const TPart& part = direct.Parts[k];
            // The last argument ends at the Call op, End - 1. For f(a + b, 2) with Function at 0
            // and Call at 5, End is 6 and the parts start at 1 and 4: three ops make a Tree, one
            // number makes a Leaf.
            const int partEnd = k + 1 < direct.Parts.size() ? direct.Parts[k + 1].Start : direct.End - 1;
            TExprArg arg;
            const TExprOp& first = Ops[size_t(part.Start)];
            if (partEnd - part.Start > 1)
                arg.Tree = &Nodes[size_t(part.Root)];
            else if (first.Action == TExprAction::String)
                arg.Literal = &first.Tok->Literal; // a text literal never changes
            else
                arg.Leaf = &first;
            Args.push_back(arg);
        }
    }
    // Needs a single tree that covers the program from op 0 to the last, and tcEnd as the end
    // token. A program of one op has no tree, so Whole stays null for it.
    if (trees.size() == 1 && trees[0].first == 0 && Ops[0].TreeEnd == int(Ops.size()) && EndToken == tcEnd)
        Whole = &Nodes[size_t(trees[0].second)];
}

} // namespace Tarquil
