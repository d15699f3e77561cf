// The grammar, the value stack and the evaluation driver.

#include "expr/myexp_p.h"
#include "expr/mysys.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/formatsettings.h"

#include <cstdint>

namespace Tarquil {

// Evaluates an expression by recursive descent over its tokens, with operands and results on a
// value stack. Comparisons, sums, terms and factors each parse their operands through Part and
// then issue the operator through Act, so its operands are already stacked; Do holds what the
// actions compute. AnalyzeExpression drives this, either running a compiled program or parsing the
// tokens, and succeeds when the end is reached with exactly one value left and no error recorded.
// The first recorded error is kept and every recorded one empties the stack, while failed
// conversions of literals and range bounds leave as exceptions.
QString ExprErrorText(const QString& message, const QString* detail)
{
    QString text = Translate(message);
    if (detail) {
        text += u':';
        text += *detail;
    }
    return text;
}

// The outermost evaluation borrows the parser's stack and so reuses its memory. A nested one,
// started by a built-in, gets its own, since clearing the shared stack would destroy arguments
// still being read. The test of FActive must therefore come before the increment.
TParser::TEvaluation::TEvaluation(TParser& parser, const TTokenList& tokens)
    : P(parser)
    , L(tokens)
    , eStack(parser.FActive == 0 ? parser.FStack : FOwnStack)
{
    ++P.FActive;
    eStack.clear();
}

// Outer evaluations may still point into dropped token lists, records and programs, so these are
// freed only when the count returns to 0.
TParser::TEvaluation::~TEvaluation()
{
    eStack.clear();
    if (--P.FActive == 0 && (!P.FRetired.empty() || !P.FRetiredIdents.empty() || !P.FRetiredPrograms.empty()))
        [[unlikely]] {
        P.FRetired.clear();
        P.FRetiredIdents.clear();
        P.FRetiredPrograms.clear();
    }
}

// After a scanner error or a stop, every call reads the end, and a scanner error is met again.
void TParser::TEvaluation::StopToken()
{
    FToken = tcEnd;
    if (FHalted)
        return;
    GrammarError(TGrammarError::Scanner);
}

void TParser::TEvaluation::Halt()
{
    FHalted = true;
    FToken = tcEnd;
}

// The empty Value lets the calling operation finish; the recorded error makes the evaluation fail.
Value TParser::TEvaluation::PopEmpty()
{
    SetError(QStringLiteral("Stack count error"));
    return Value();
}

// Parsing goes on after an error and may push values again, so a single value on the stack does
// not by itself mean success.
void TParser::TEvaluation::SetError(const QString& message)
{
    if (FError.isEmpty())
        FError = ExprErrorText(message, nullptr);
    ClearStack();
}

void TParser::TEvaluation::SetError(const QString& message, const QString& detail)
{
    if (FError.isEmpty())
        FError = ExprErrorText(message, &detail);
    ClearStack();
}

namespace {

// Upper limit of 1,048,576 elements for an array written as [low..high].
constexpr int64_t MaxRangeLength = 1 << 20;

} // namespace

void TParser::TEvaluation::ParseExpr()
{
    Part<&TEvaluation::ParseSimpleExpr>(TExprFrameKind::ExprFirst);
    ExprRest();
}

void TParser::TEvaluation::ExprRest()
{
    // Relies on tcEqual to tcGe being contiguous in TExprToken. At most one comparison is taken:
    // in 1 < 2 < 3 the second "<" stays unread and the final check reports it.
    if (FToken >= tcEqual && FToken <= tcGe) {
        const TExprToken op = FToken;
        NextToken();
        Part<&TEvaluation::ParseSimpleExpr>(TExprFrameKind::ExprNext, op);
        Act(TExprAction::Binary, op);
    }
}

void TParser::TEvaluation::ParseSimpleExpr()
{
    bool negate = false;
    if (FToken == tcPlus) {
        NextToken();
    } else if (FToken == tcMinus) {
        negate = true;
        NextToken();
    }
    // The sign covers the whole first term and nothing after it: -2*3+4 negates 6 and then adds 4,
    // giving -2.
    Part<&TEvaluation::ParseTerm>(TExprFrameKind::SimpleFirst, tcEnd, negate);
    if (negate)
        Act(TExprAction::Negate);
    SimpleRest();
}

void TParser::TEvaluation::SimpleRest()
{
    // Operators group from the left: 10-3-2 gives 7, then 5. OR ranks with plus and minus.
    while (FToken == tcPlus || FToken == tcMinus || FToken == tcOR) {
        const TExprToken op = FToken;
        NextToken();
        Part<&TEvaluation::ParseTerm>(TExprFrameKind::SimpleNext, op);
        Act(TExprAction::Binary, op);
    }
}

void TParser::TEvaluation::ParseTerm()
{
    Part<&TEvaluation::ParseFactor>(TExprFrameKind::TermFirst);
    TermRest();
}

void TParser::TEvaluation::TermRest()
{
    // AND ranks with the multiplying operators and binds tighter than a comparison: a = 1 AND b =
    // 2 groups as a = (1 AND b) and leaves the second "=" unread, so each comparison needs
    // parentheses.
    while (FToken == tcStar || FToken == tcSlash || FToken == tcDIV || FToken == tcMOD || FToken == tcAND) {
        const TExprToken op = FToken;
        NextToken();
        Part<&TEvaluation::ParseFactor>(TExprFrameKind::TermNext, op);
        Act(TExprAction::Binary, op);
    }
}

const Value& TParser::TEvaluation::NumberLiteral(const TExprTok& tok)
{
    static const TFormatSettings& settings = FormatSettings();
    const QChar sep = settings.DecimalSeparator;
    // The result is kept on the token with the decimal separator it was converted under; a changed
    // separator forces a new conversion.
    if (!tok.LiteralReady || tok.LiteralSeparator != sep) {
        // A failed conversion raises here on every evaluation; only results are kept.
        if (tok.Text.contains(u'.'))
            tok.Literal = Value(StrToFloat(tok.Text));
        else
            tok.Literal = Value(StrToInt(tok.Text));
        tok.LiteralSeparator = sep;
        tok.LiteralReady = true;
    }
    return tok.Literal;
}

const Value& TParser::TEvaluation::ColourLiteral(const TExprTok& tok)
{
    if (!tok.LiteralReady) {
        QString text = tok.Text.trimmed();
        const qsizetype hash = text.indexOf(u'#');
        if (hash >= 0)
            text.remove(hash, 1);
        int32_t colour = 0;
        // The first pair of digits lands in the lowest byte: "#FF8000" gives 255 + 128 * 256 + 0 =
        // 33023. Characters after the sixth digit are not read.
        for (int i = 0; i < 3; ++i) {
            const QString pair = text.mid(2 * i, 2);
            const int hi = pair.size() == 2 ? HexDigitValue(pair[0]) : -1;
            const int lo = pair.size() == 2 ? HexDigitValue(pair[1]) : -1;
            if (hi < 0 || lo < 0)
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(pair));
            colour += (hi * 16 + lo) << (8 * i);
        }
        tok.Literal = Value(colour);
        tok.LiteralReady = true;
    }
    return tok.Literal;
}

void TParser::TEvaluation::ParseFactor()
{
    // Nested parentheses, lists, arguments and NOT all pass through here, so this one counter
    // bounds the recursion. After Halt the callers read tcEnd and unwind.
    if (FDepth >= MaxDepth) {
        GrammarError(TGrammarError::TooDeep);
        Halt();
        return;
    }
    ++FDepth;
    switch (FToken) {
    case tcIdentifier:
        ParseIdentifier();
        break;
    case tcNumber:
    case tcHex:
    case tcString: {
        TExprOp op { FToken == tcNumber ? TExprAction::Number
                                        : (FToken == tcHex ? TExprAction::Colour : TExprAction::String) };
        // The action needs the literal's own token, so it is issued before NextToken moves on.
        op.Tok = &Current();
        Act(op);
        NextToken();
        break;
    }
    case tcNOT:
        NextToken();
        Part<&TEvaluation::ParseFactor>(TExprFrameKind::FactorNot);
        Act(TExprAction::Not);
        break;
    case tcLParen:
        NextToken();
        Part<&TEvaluation::ParseExpr>(TExprFrameKind::FactorParen);
        NextToken(); // the closing parenthesis, taken unchecked
        break;
    case tcLArray:
        BracketFrom(0);
        break;
    // A token that cannot start a factor is left unread and nothing is pushed; the gap shows up
    // later in an operator or in the final check.
    default:
        break;
    }
    --FDepth;
}

// The list's loop from its next element on, `count` elements read so far.
void TParser::TEvaluation::BracketFrom(int count)
{
    for (;;) {
        NextToken();
        // Stopping at tcEnd keeps an unclosed list from looping; BracketClose then reports the
        // missing bracket. An empty list ends here with count 0.
        if (FToken == tcRArray || FToken == tcEnd)
            break;
        Part<&TEvaluation::ParseExpr>(TExprFrameKind::Element, tcEnd, count);
        if (!BracketAfterElement(count))
            return;
        ++count;
        if (FToken == tcRArray || FToken == tcEnd)
            break;
    }
    BracketClose(false, count);
}

// After an element: "..", its upper bound and the close end a range list (false); else the
// list goes on.
bool TParser::TEvaluation::BracketAfterElement(int count)
{
    // The two dots of a range arrive as separate tcDot tokens.
    if (FToken == tcDot) {
        NextToken();
        if (FToken == tcDot) {
            NextToken();
            Part<&TEvaluation::ParseExpr>(TExprFrameKind::RangeHigh, tcEnd, count);
            Act(TExprAction::Range);
            BracketClose(true, count);
            return false;
        }
    }
    return true;
}

void TParser::TEvaluation::BracketClose(bool range, int count)
{
    if (FToken != tcRArray) {
        GrammarError(TGrammarError::RightParenthesis);
        return;
    }
    NextToken();
    if (range)
        Act(TExprAction::PushRange);
    else
        Act(TExprAction::Array, tcEnd, count);
}

void TParser::TEvaluation::Do(const TExprOp& op)
{
    switch (op.Action) {
    case TExprAction::Number:
        Push(NumberLiteral(*op.Tok));
        break;
    case TExprAction::Colour:
        Push(ColourLiteral(*op.Tok));
        break;
    case TExprAction::String:
        Push(op.Tok->Literal);
        break;
    case TExprAction::Binary:
        Binary(op.Token);
        break;
    case TExprAction::Negate:
    case TExprAction::Not: {
        // On the top value in place; an empty stack reports as Pop does.
        Value (*const f)(const Value&) = op.Action == TExprAction::Negate ? &ValueNegate : &ValueNot;
        if (eStack.empty())
            Push(f(Pop()));
        else
            eStack.back() = f(std::as_const(eStack.back()));
        break;
    }
    case TExprAction::Error:
        if (TGrammarError(op.Count) == TGrammarError::Scanner) {
            if (L.ErrorDetail.isNull())
                SetError(L.ErrorMessage);
            else
                SetError(L.ErrorMessage, L.ErrorDetail);
        } else {
            // By TGrammarError, after the scanner's.
            static const char* const messages[] = { "Right parenthesis expected", "Left parenthesis expected",
                "List separator expected", "Expression nested too deeply" };
            // op.Count carries the error code, so code 1 picks messages[0]; the texts must keep
            // the order of TGrammarError.
            SetError(QString::fromLatin1(messages[op.Count - 1]));
        }
        break;
    case TExprAction::Call:
        CallFunction(*op.Rec);
        break;
    case TExprAction::Index:
        IndexElement(*op.Tok, op.Rec);
        break;
    case TExprAction::Range: {
        // The upper bound was pushed last and so comes off first.
        const Value high = Pop();
        const Value low = Pop();
        const int h = high.AsInteger();
        const int l = low.AsInteger();
        // Computed in 64 bits because the full 32-bit range would overflow an int. [3..5] has
        // length 3.
        if (int64_t(h) - int64_t(l) + 1 > MaxRangeLength)
            throw ERangeError(QStringLiteral("Array range too large"));
        // Held in FRange until the closing bracket has been seen; without the bracket nothing is
        // pushed.
        FRange = Value::Array(l, h);
        break;
    }
    case TExprAction::PushRange:
        Push(std::move(FRange));
        break;
    case TExprAction::Array:
        if (op.Count == 0) {
            Push(Value::Null());
        } else {
            Value array = Value::Array(0, op.Count - 1);
            // The last element is on top, so the array fills from the back: for [7,8,9] the 9 goes
            // to index 2 first.
            for (int i = op.Count - 1; i >= 0; --i)
                array.Element(i) = Pop();
            Push(std::move(array));
        }
        break;
    case TExprAction::Push:
    case TExprAction::Variable:
    case TExprAction::Function:
    case TExprAction::Indexed:
    case TExprAction::Unlisted:
        break; // compiled names only
    }
}

bool TParser::AnalyzeExpression()
{
    if (!FError.isEmpty())
        FError.clear();
    if (FExpression.isEmpty()) {
        SetError(QStringLiteral("Empty expression"));
        return false;
    }
    std::shared_ptr<const TTokenList> hold;
    const TTokenList* tokens = Tokens(FExpression, hold);
    const TProgram* program = tokens->Compiled.get();
    // A compiled form counts only while its epoch matches the identifier list. A text carried by
    // `hold` is not compiled.
    if (!program || program->Epoch != FIdentEpoch || program->Stale)
        program = hold ? nullptr : Program(*tokens);
    if (program && program->Whole) {
        // One part that reads only values and literals: no value stack, no evaluation state.
        Tarquil::Value scratch;
        const Tarquil::Value& result = program->Whole->Eval(*program->Whole, scratch);
        // Eval may return a reference to a value that lives elsewhere; only the scratch value may
        // be moved from.
        if (&result == &scratch)
            FValue = std::move(scratch);
        else
            FValue = result;
        return true;
    }
    TEvaluation ev(*this, *tokens);
    try {
        if (program) {
            ev.Run(*program);
        } else {
            ev.NextToken();
            ev.ParseExpr();
        }
        if (ev.FToken == tcEnd && ev.eStack.size() == 1) {
            FValue = std::move(ev.eStack.back());
            // Replaces whatever a nested evaluation on this parser left in FError. The string
            // assignment is skipped when both are empty.
            if (!FError.isEmpty() || !ev.FError.isEmpty())
                FError = ev.FError;
            return FError.isEmpty();
        }
        // Takes effect only when no earlier error was recorded, since the first one is kept.
        ev.SetError(QStringLiteral("Invalid end stoken"));
    } catch (...) {
        FError = ev.FError;
        throw;
    }
    FError = ev.FError;
    return false;
}

void TParser::SetError(const QString& message, const QString& detail)
{
    if (FError.isEmpty())
        FError = ExprErrorText(message, detail.isNull() ? nullptr : &detail);
}

} // namespace Tarquil
