// The grammar, the value stack and the evaluation driver.

#include "expr/myexp_p.h"
#include "expr/mysys.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/formatsettings.h"

#include <cstdint>
#include <string_view>

namespace Tarquil {

// Evaluates an expression by recursive descent, computing values while it reads tokens and
// building no tree. AnalyzeExpression obtains the token list, runs a TEvaluation over it and
// leaves the result in FValue or the message in FError. ParseExpr handles comparison,
// ParseSimpleExpr a leading sign, plus, minus and OR, ParseTerm the multiplying operators and AND,
// and ParseFactor single operands. Operands are pushed on eStack and an operator replaces the top
// ones by its result, with FToken already standing on the next token. The first error is kept,
// while failed literal conversions are raised as exceptions.
QString ExprErrorText(const QString& message, const QString* detail)
{
    QString text = Translate(message);
    if (detail) {
        text += u':';
        text += *detail;
    }
    return text;
}

// FActive is read before the body raises it: the outermost evaluation borrows the parser's stack,
// and a nested one takes FOwnStack, so that clearing it leaves the outer operands alone.
TParser::TEvaluation::TEvaluation(TParser& parser, const TTokenList& tokens)
    : P(parser)
    , L(tokens)
    , eStack(parser.FActive == 0 ? parser.FStack : FOwnStack)
{
    ++P.FActive;
    eStack.clear();
}

TParser::TEvaluation::~TEvaluation()
{
    eStack.clear();
    // Retired objects go once the outermost evaluation ends, because an outer one may still hold
    // pointers to records that a nested one deleted.
    if (--P.FActive == 0) {
        P.FRetired.clear();
        P.FRetiredIdents.clear();
    }
}

// After a scanner error or a stop, every call reads the end, and a scanner error is met again.
void TParser::TEvaluation::StopToken()
{
    FToken = tcEnd;
    if (FHalted)
        return;
    if (L.ErrorDetail.isNull())
        SetError(L.ErrorMessage);
    else
        SetError(L.ErrorMessage, L.ErrorDetail);
}

void TParser::TEvaluation::Halt()
{
    FHalted = true;
    FToken = tcEnd;
}

Value TParser::TEvaluation::PopEmpty()
{
    SetError(QStringLiteral("Stack count error"));
    return Value();
}

void TParser::TEvaluation::SetError(const QString& message)
{
    // The first error stays. Clearing the stack makes later pops fail with a stack count error,
    // which would otherwise hide the cause.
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

// By UTF-16 code units. constData, not utf16: utf16 copies static and raw texts to end them in 0.
int CompareText(const QString& a, const QString& b)
{
    const std::u16string_view x(reinterpret_cast<const char16_t*>(a.constData()), size_t(a.size()));
    const std::u16string_view y(reinterpret_cast<const char16_t*>(b.constData()), size_t(b.size()));
    return x.compare(y);
}

bool Relation(TExprToken op, int c)
{
    switch (op) {
    case tcEqual:
        return c == 0;
    case tcNe:
        return c != 0;
    case tcLt:
        return c < 0;
    case tcGt:
        return c > 0;
    case tcLe:
        return c <= 0;
    default:
        return c >= 0;
    }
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
    if (v.IsNull())
        return false;
    if (v.IsEmpty())
        return true;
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

constexpr int64_t MaxRangeLength = 1 << 20;

} // namespace

[[gnu::always_inline]] inline void TParser::TEvaluation::ParseTerm()
{
    ParseFactor();
    // The loop groups from the left: 8 / 4 / 2 first leaves 2 on the stack and then gives 1. AND
    // binds as tightly as multiplication, so comparisons joined by it need parentheses.
    while (FToken == tcStar || FToken == tcSlash || FToken == tcDIV || FToken == tcMOD || FToken == tcAND) {
        const TExprToken op = FToken;
        NextToken();
        ParseFactor();
        switch (op) {
        case tcStar:
            Combine([](const Value& left, const Value& right) { return ValueMultiply(left, right); });
            break;
        case tcSlash:
            Combine([](const Value& left, const Value& right) {
                // Dividing by zero gives currency zero instead of raising; DIV and MOD below give
                // byte zero.
                return ExactZero(right) ? Value::FromCurrency(Currency {}) : ValueDivide(left, right);
            });
            break;
        case tcDIV:
        case tcMOD:
            Combine([op](const Value& left, const Value& right) {
                if (CurrencyZero(right))
                    return Value::FromInteger(0, varByte);
                return op == tcDIV ? ValueIntDivide(left, right) : ValueModulus(left, right);
            });
            break;
        default:
            Combine([](const Value& left, const Value& right) { return ValueAnd(left, right); });
            break;
        }
    }
}

// Term and simple expression are folded into ParseExpr: one call per operand level less.
[[gnu::always_inline]] inline void TParser::TEvaluation::ParseSimpleExpr()
{
    bool negate = false;
    if (FToken == tcPlus) {
        NextToken();
    } else if (FToken == tcMinus) {
        negate = true;
        NextToken();
    }
    ParseTerm();
    // The sign covers the whole first term: -2 * 3 + 10 negates 6 and then adds, giving 4. A sign
    // after an operator, as in 2 * -3, leaves the multiplication without its right operand.
    if (negate) {
        if (eStack.empty())
            Push(ValueNegate(Pop()));
        else
            eStack.back() = ValueNegate(std::as_const(eStack.back()));
    }
    while (FToken == tcPlus || FToken == tcMinus || FToken == tcOR) {
        const TExprToken op = FToken;
        NextToken();
        ParseTerm();
        if (op == tcOR) {
            Combine([](const Value& left, const Value& right) { return ValueOr(left, right); });
            continue;
        }
        Combine([op](const Value& left, const Value& right) {
            // One fractional operand is enough to send both through the multiplication by currency
            // one, so 1 + 0.5 takes this path and 1 + 2 does not.
            if (TakesCurrency(left.Kind()) || TakesCurrency(right.Kind())) {
                const Value l = ValueMultiply(left, CurrencyOne());
                const Value r = ValueMultiply(right, CurrencyOne());
                return op == tcPlus ? ValueAdd(l, r) : ValueSubtract(l, r);
            }
            return op == tcPlus ? ValueAdd(left, right) : ValueSubtract(left, right);
        });
    }
}

void TParser::TEvaluation::ParseExpr()
{
    ParseSimpleExpr();
    // A single comparison is taken. In 1 < 2 < 3 the second sign stays unread and
    // AnalyzeExpression reports an invalid end.
    if (FToken >= tcEqual && FToken <= tcGe) {
        const TExprToken op = FToken;
        NextToken();
        ParseSimpleExpr();
        Combine([op](const Value& left, const Value& right) {
            int c;
            // A text on the left makes it a text comparison: '10' < 9 is true because the
            // character 1 sorts before 9. With a number on the left ValueCompare decides.
            if (left.IsText())
                c = right.IsText() ? CompareText(left.RawText(), right.RawText())
                                   : CompareText(left.RawText(), right.AsString());
            else
                c = ValueCompare(left, right);
            return Value(Relation(op, c));
        });
    }
}

const Value& TParser::TEvaluation::NumberLiteral(const TExprTok& tok)
{
    const QChar sep = FormatSettings().DecimalSeparator;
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
        // The first pair goes into the lowest byte: FF8000 gives 255 + 128 * 256 + 0 = 33023. A
        // text with fewer than six digits yields a short pair and raises.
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
    // Parentheses, brackets, NOT and function arguments recurse through here, so the limit holds
    // one evaluation to 256 open factors. The return comes before the increment, which keeps the
    // counter balanced.
    if (FDepth >= MaxDepth) {
        SetError(QStringLiteral("Expression nested too deeply"));
        Halt();
        return;
    }
    ++FDepth;
    switch (FToken) {
    case tcIdentifier:
        ParseIdentifier();
        break;
    case tcNumber:
        Push(NumberLiteral(Current()));
        NextToken();
        break;
    case tcHex:
        Push(ColourLiteral(Current()));
        NextToken();
        break;
    case tcString:
        Push(Current().Literal);
        NextToken();
        break;
    case tcNOT: {
        NextToken();
        // NOT takes one factor, so NOT a = b compares the negated a with b.
        ParseFactor();
        if (eStack.empty())
            Push(ValueNot(Pop()));
        else
            eStack.back() = ValueNot(std::as_const(eStack.back()));
        break;
    }
    case tcLParen:
        NextToken();
        ParseExpr();
        NextToken(); // the closing parenthesis, taken unchecked
        break;
    case tcLArray:
        ParseBracketList();
        break;
    default:
        break;
    }
    --FDepth;
}

void TParser::TEvaluation::ParseBracketList()
{
    int count = 0;
    bool range = false;
    Value rangeValue;
    for (;;) {
        NextToken();
        if (FToken == tcRArray || FToken == tcEnd)
            break;
        ParseExpr();
        if (FToken == tcDot) {
            NextToken();
            if (FToken == tcDot) {
                NextToken();
                ParseExpr();
                const Value high = Pop();
                const Value low = Pop();
                const int h = high.AsInteger();
                const int l = low.AsInteger();
                // Widened to 64 bits so that extreme bounds cannot overflow; 1..5 has length 5.
                // The test comes before the array is created.
                if (int64_t(h) - int64_t(l) + 1 > MaxRangeLength)
                    throw ERangeError(QStringLiteral("Array range too large"));
                rangeValue = Value::Array(l, h);
                range = true;
                break;
            }
        }
        ++count;
        if (FToken == tcRArray || FToken == tcEnd)
            break;
    }
    if (FToken != tcRArray) {
        SetError(QStringLiteral("Right parenthesis expected"));
        return;
    }
    NextToken();
    if (range) {
        Push(std::move(rangeValue));
    } else if (count == 0) {
        Push(Value::Null());
    } else {
        Value array = Value::Array(0, count - 1);
        // The last element is on top of the stack, so the array is filled backwards: for [7, 8, 9]
        // the 9 is popped first into element 2.
        for (int i = count - 1; i >= 0; --i)
            array.Element(i) = Pop();
        Push(std::move(array));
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
    // Declared before ev and so destroyed after it, which keeps a list it owns alive as long as ev
    // refers to it.
    std::shared_ptr<const TTokenList> hold;
    const TTokenList* tokens = Tokens(FExpression, hold);
    TEvaluation ev(*this, *tokens);
    try {
        ev.NextToken();
        ev.ParseExpr();
        // Success needs the whole text read and exactly one value left; 1 2 stops at the second
        // number and fails.
        if (ev.FToken == tcEnd && ev.eStack.size() == 1) {
            FValue = std::move(ev.eStack.back());
            // FValue is set even when an error was recorded during the run. FError is overwritten
            // because a nested evaluation on this parser may have left its own text there.
            if (!FError.isEmpty() || !ev.FError.isEmpty())
                FError = ev.FError;
            return FError.isEmpty();
        }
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
