/*
 * Evaluates the arithmetic, logical and comparison operators on values. Binary operations without
 * a shortcut meet in Binary, which finds the working class of the two operands in Table, converts
 * both and passes them to the routine for integers, doubles, currency or texts. The shortcuts for
 * two doubles or two 32-bit integers must give what Binary would give. Comparison uses the same
 * table but settles Null first, because the table turns a Null operand into a Null result. The
 * unary operators switch on the operand's own class.
 */
#include "exceptions.h"
#include "value.h"

#include <cmath>

namespace Tarquil {

namespace {

using C = ValueClass;

// Row: left operand, column: right operand.
constexpr ValueClass Table[9][9] = {
    /* Empty */ { C::Empty, C::Null, C::Int, C::Flt, C::Cur, C::Str, C::Bool, C::Date, C::I64 },
    /* Null  */ { C::Null, C::Null, C::Null, C::Null, C::Null, C::Null, C::Null, C::Null, C::Null },
    /* Int   */ { C::Int, C::Null, C::Int, C::Flt, C::Cur, C::Flt, C::Int, C::Date, C::I64 },
    /* Flt   */ { C::Flt, C::Null, C::Flt, C::Flt, C::Cur, C::Flt, C::Flt, C::Date, C::Flt },
    /* Cur   */ { C::Cur, C::Null, C::Cur, C::Cur, C::Cur, C::Cur, C::Cur, C::Date, C::Cur },
    /* Str   */ { C::Str, C::Null, C::Flt, C::Flt, C::Cur, C::Str, C::Bool, C::Date, C::Flt },
    /* Bool  */ { C::Bool, C::Null, C::Int, C::Flt, C::Cur, C::Bool, C::Bool, C::Date, C::I64 },
    /* Date  */ { C::Date, C::Null, C::Date, C::Date, C::Date, C::Date, C::Date, C::Date, C::Date },
    /* I64   */ { C::I64, C::Null, C::I64, C::Flt, C::Cur, C::Flt, C::I64, C::Date, C::I64 },
};

enum class TOp { Add, Subtract, Multiply, Divide, IntDivide, Modulus, And, Or };

[[noreturn]] void InvalidOperation()
{
    throw EInvalidOperation(QStringLiteral("Invalid variant operation"));
}

[[noreturn]] void IntegerOverflow()
{
    throw EOverflow(QStringLiteral("Arithmetic overflow"));
}

[[noreturn]] void DivisionByZero()
{
    throw EZeroDivide(QStringLiteral("Division by zero"));
}

// Real division reports a zero divisor with this text even for two integers; DIV and MOD use the
// one above.
[[noreturn]] void FloatDivisionByZero()
{
    throw EZeroDivide(QStringLiteral("Floating point division by zero"));
}

// A 32-bit integer when it fits, else 64-bit: results of the Int class never overflow silently.
Value IntegerResult(int64_t value, bool wide)
{
    // wide marks the I64 class, whose results stay 64-bit however small: 2 + 3 is then an Int64.
    // In the Int class 5 is an Integer, and 2147483647 + 1 becomes the Int64 2147483648.
    if (!wide && value >= INT32_MIN && value <= INT32_MAX)
        return Value(int32_t(value));
    return Value(value);
}

Value IntegerOp(TOp op, int64_t a, int64_t b, bool wide)
{
    int64_t result = 0;
    switch (op) {
    case TOp::Add:
        // Signed overflow is undefined in C++, so the builtin detects it instead of a test on the
        // result.
        if (__builtin_add_overflow(a, b, &result))
            IntegerOverflow();
        break;
    case TOp::Subtract:
        if (__builtin_sub_overflow(a, b, &result))
            IntegerOverflow();
        break;
    case TOp::Multiply:
        if (__builtin_mul_overflow(a, b, &result))
            IntegerOverflow();
        break;
    case TOp::Divide:
        if (b == 0)
            FloatDivisionByZero();
        // Leaves without IntegerResult, as the quotient is a double: 7 / 2 gives 3.5.
        return Value(double(a) / double(b));
    case TOp::IntDivide:
        if (b == 0)
            DivisionByZero();
        // The one quotient that does not fit: 2^63 is one more than INT64_MAX.
        if (a == INT64_MIN && b == -1)
            IntegerOverflow();
        result = a / b;
        break;
    case TOp::Modulus:
        if (b == 0)
            DivisionByZero();
        // The remainder by -1 is 0 for every a, and answering so avoids INT64_MIN % -1, which is
        // undefined. Otherwise the sign follows the dividend: -7 MOD 3 is -1.
        result = b == -1 ? 0 : a % b;
        break;
    case TOp::And:
        result = a & b;
        break;
    case TOp::Or:
        result = a | b;
        break;
    }
    return IntegerResult(result, wide);
}

Value DoubleOp(TOp op, double a, double b)
{
    double result = 0;
    switch (op) {
    case TOp::Add:
        result = a + b;
        break;
    case TOp::Subtract:
        result = a - b;
        break;
    case TOp::Multiply:
        result = a * b;
        break;
    // Divide is what arrives here, as callers send the integer-only operations to IntegerOp. 0 / 0
    // throws too instead of giving NaN.
    default:
        if (b == 0)
            FloatDivisionByZero();
        result = a / b;
        break;
    }
    // Overflow means a non-finite result from finite operands, such as 1e308 * 10. An infinity or
    // NaN that came in with an operand passes through.
    if (!std::isfinite(result) && std::isfinite(a) && std::isfinite(b))
        throw EOverflow(QStringLiteral("Floating point overflow"));
    return Value(result);
}

Value CurrencyOp(TOp op, Currency a, Currency b)
{
    switch (op) {
    case TOp::Add:
        return Value::FromCurrency(a + b);
    case TOp::Subtract:
        return Value::FromCurrency(a - b);
    case TOp::Multiply:
        return Value::FromCurrency(a * b);
    // Divide; Binary keeps DIV, MOD, AND and OR away from currency arithmetic.
    default:
        return Value::FromCurrency(a / b);
    }
}

// These operations need whole numbers, so other operands are rounded half to even first: 7.5 DIV 2
// is 8 DIV 2, which gives 4.
bool IntegerOnly(TOp op)
{
    return op == TOp::IntDivide || op == TOp::Modulus || op == TOp::And || op == TOp::Or;
}

Value Concatenate(const Value& left, const Value& right)
{
    // The 8-bit kind survives when both sides have it; other pairs give UTF-16 text. An empty
    // operand adds nothing.
    VarKind kind = left.Kind() == varString && right.Kind() == varString ? varString : varUString;
    return Value::FromText(left.AsString() + right.AsString(), kind);
}

Value Binary(TOp op, const Value& left, const Value& right)
{
    ValueClass cls = WorkingClass(left.Class(), right.Class());
    switch (cls) {
    // Decided before the operands are converted, so Null with an unreadable text gives Null and no
    // error.
    case C::Null:
        return Value::Null();
    case C::Array:
        InvalidOperation();
    // Both sides are empty here. Division would be 0 by 0 and raises; the other operations stay
    // empty.
    case C::Empty:
        if (op == TOp::Divide)
            FloatDivisionByZero();
        if (op == TOp::IntDivide || op == TOp::Modulus)
            DivisionByZero();
        return Value();
    case C::Int:
        return IntegerOp(op, left.AsInt64(), right.AsInt64(), false);
    case C::I64:
        return IntegerOp(op, left.AsInt64(), right.AsInt64(), true);
    case C::Bool:
        // The right side is converted when the left does not settle the answer: False AND a text
        // that is no Boolean gives False without an error.
        if (op == TOp::And)
            return Value(left.AsBoolean() && right.AsBoolean());
        if (op == TOp::Or)
            return Value(left.AsBoolean() || right.AsBoolean());
        // ToClass first makes a Boolean of a text or empty operand, which then counts as -1 or 0:
        // True + "5" is -1 + -1, so -2.
        return IntegerOp(op, left.ToClass(C::Bool).AsInt64(), right.ToClass(C::Bool).AsInt64(), false);
    case C::Str:
        // Addition joins texts. The other operations read them as numbers further down: "6" * "2"
        // gives the double 12.
        if (op == TOp::Add)
            return Concatenate(left, right);
        break;
    case C::Cur:
        if (!IntegerOnly(op))
            return CurrencyOp(op, left.AsCurrency(), right.AsCurrency());
        break;
    case C::Date:
        // DoubleOp returns a Double, so its number is labelled Date again.
        if (op == TOp::Add)
            return Value::FromDate(DoubleOp(op, left.AsDate(), right.AsDate()).RawDouble());
        if (op == TOp::Subtract) {
            // A date minus a date (or a text read as one) is a number of days.
            auto dated = [](ValueClass c) { return c == C::Date || c == C::Str; };
            double days = DoubleOp(op, left.AsDate(), right.AsDate()).RawDouble();
            // A date minus the number 1 is the day before, still a Date; two dates a day apart
            // give the Double 1.
            return dated(left.Class()) && dated(right.Class()) ? Value(days) : Value::FromDate(days);
        }
        // Multiplying or dividing a date leaves a plain Double.
        if (!IntegerOnly(op))
            return DoubleOp(op, left.AsDate(), right.AsDate());
        break;
    case C::Flt:
        break;
    }
    // Flt, and the texts, currency and dates of DIV, MOD, AND, OR.
    if (IntegerOnly(op))
        return IntegerOp(op, left.AsInt64(), right.AsInt64(), false);
    return DoubleOp(op, left.AsDouble(), right.AsDouble());
}

// Gives a full order even with NaN, which the bare comparisons below would report as equal to
// every number.
int CompareNumbers(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) [[unlikely]] {
        bool nanA = std::isnan(a), nanB = std::isnan(b); // NaN above every number
        return nanA == nanB ? 0 : nanA ? 1 : -1;
    }
    return int(a > b) - int(a < b); // no branch: orders of data are unpredictable
}

template <typename T> int Compare3(T a, T b)
{
    // A difference of two far-apart 64-bit numbers could overflow, so the sign comes from two
    // comparisons.
    return int(a > b) - int(a < b);
}

} // namespace

ValueClass WorkingClass(ValueClass left, ValueClass right)
{
    // Arrays have no row or column in Table, so they must be settled before the lookup.
    if (left == C::Array || right == C::Array)
        return C::Array;
    // The enumerators index the table directly; their order and that of the rows and columns must
    // change together.
    return Table[int(left)][int(right)];
}

// The inline ValueAdd comes here for other kinds, for 32-bit sums that do not fit and for double
// sums that are not finite.
Value ValueAddGeneral(const Value& left, const Value& right)
{
    return Binary(TOp::Add, left, right);
}

Value ValueSubtract(const Value& left, const Value& right)
{
    if (left.Kind() == varDouble && right.Kind() == varDouble)
        return DoubleOp(TOp::Subtract, left.RawDouble(), right.RawDouble());
    // Two 32-bit numbers cannot overflow a 64-bit difference, and IntegerResult widens the kind
    // when needed.
    if (left.Kind() == varInteger && right.Kind() == varInteger)
        return IntegerResult(left.RawInt() - right.RawInt(), false);
    return Binary(TOp::Subtract, left, right);
}

Value ValueMultiplyGeneral(const Value& left, const Value& right)
{
    return Binary(TOp::Multiply, left, right);
}

Value ValueDivide(const Value& left, const Value& right)
{
    return Binary(TOp::Divide, left, right);
}

Value ValueIntDivide(const Value& left, const Value& right)
{
    return Binary(TOp::IntDivide, left, right);
}

Value ValueModulus(const Value& left, const Value& right)
{
    return Binary(TOp::Modulus, left, right);
}

Value ValueAnd(const Value& left, const Value& right)
{
    return Binary(TOp::And, left, right);
}

Value ValueOr(const Value& left, const Value& right)
{
    return Binary(TOp::Or, left, right);
}

Value ValueNot(const Value& operand)
{
    switch (operand.Class()) {
    case C::Null:
        return Value::Null();
    case C::Array:
        InvalidOperation();
    case C::Bool:
        return Value(!operand.AsBoolean());
    case C::I64:
        return Value(~operand.RawInt());
    case C::Str: {
        QString text = operand.RawText().trimmed();
        // The words negate as Booleans; other texts are read as numbers and complemented bit by
        // bit, so NOT "5" is -6.
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return Value(!operand.AsBoolean());
        return IntegerResult(~operand.AsInt64(), false);
    }
    // Fractions are rounded before the complement, and an empty value counts as 0, which gives -1.
    default:
        return IntegerResult(~operand.AsInt64(), false);
    }
}

Value ValueNegate(const Value& operand)
{
    switch (operand.Class()) {
    case C::Null:
        return Value::Null();
    case C::Empty:
        return Value();
    case C::Array:
        InvalidOperation();
    case C::Int:
        // Negated in 64 bits, so -2147483648 turns into the Int64 2147483648.
        return IntegerResult(-operand.RawInt(), false);
    case C::I64:
        // The lowest 64-bit number has no positive counterpart.
        if (operand.RawInt() == INT64_MIN)
            IntegerOverflow();
        return Value(-operand.RawInt());
    case C::Bool:
        // True counts as -1, so its negation is the Integer 1.
        return IntegerResult(-operand.AsInt64(), false);
    case C::Cur:
        return Value::FromCurrency(-operand.AsCurrency());
    case C::Date:
        return Value::FromDate(-operand.RawDouble());
    default:
        return Value(-operand.AsDouble());
    }
}

int ValueCompareGeneral(const Value& left, const Value& right)
{
    // Null gets its order before the table is asked, so even an array compared with Null has an
    // order and raises nothing.
    if (left.IsNull() || right.IsNull())
        return left.IsNull() && right.IsNull() ? 0 : left.IsNull() ? -1 : 1;
    switch (WorkingClass(left.Class(), right.Class())) {
    case C::Empty:
        return 0;
    case C::Array:
    case C::Null:
        InvalidOperation();
    case C::Int:
    case C::I64:
        return Compare3(left.AsInt64(), right.AsInt64());
    case C::Bool:
        // Compared as -1 and 0, so True comes before False.
        return Compare3(left.ToClass(C::Bool).AsInt64(), right.ToClass(C::Bool).AsInt64());
    case C::Cur:
        // Raw amounts share one scale and compare exactly.
        return Compare3(left.AsCurrency().Raw, right.AsCurrency().Raw);
    case C::Str: {
        // Reduces the result to its sign. An empty value compares as an empty text.
        int order = left.AsString().compare(right.AsString(), Qt::CaseSensitive);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    case C::Date:
        return CompareNumbers(left.AsDate(), right.AsDate());
    case C::Flt:
        break;
    }
    // A text against a number lands here: "10" against 9 gives 1, while "10" against "9" as texts
    // gives -1.
    return CompareNumbers(left.AsDouble(), right.AsDouble());
}

} // namespace Tarquil
