/*
 * Numeric built-ins: elementary functions, conversion to integers, decimal rounding, random
 * numbers and parity. Computed floating results go through Finite and the integer conversions
 * through CheckedInteger, so a result outside the domain or range raises. ROUND works in extended
 * precision: ExtendedFrom15Digits recovers the decimal value meant by a double, and RoundDecimals
 * scales, rounds and scales back.
 */
#include "expr/builtins_p.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace Tarquil::Builtins {

namespace {

using TMath = double (*)(double);

// Makes a handler of a function on doubles. Finite turns the NaN of a negative square root, or an
// overflow in EXP, into an exception.
template <typename F> TStFunction1Param Math(F f)
{
    return [f](const Value& v) { return Value(Finite(f(Num(v)))); };
}

// For 32 bits this accepts -2147483648 up to, but not including, 2147483648. The condition is
// written as a negated "in range" so that NaN, which fails every comparison, raises as well.
template <typename T> T CheckedInteger(double value)
{
    // Both bounds are exact in a double, the upper one as the first value past the range.
    if (!(value >= double(std::numeric_limits<T>::min()) && value < -double(std::numeric_limits<T>::min())))
        throw EOverflow(QStringLiteral("Integer overflow"));
    return T(value);
}

// 10^k for k <= 27, exact in the 64-bit mantissa.
long double ExactPower10(int k)
{
    // 10^27 is 5^27 times a power of two, and 5^27 needs 63 bits, so no step of the loop rounds.
    long double p = 1;
    for (int i = 0; i < k; ++i)
        p *= 10;
    return p;
}

// x written with at most 15 significant digits and read back in 80-bit precision. The shortest
// round-trip digits are those digits whenever there are no more than 15 of them; else the rtl's
// 15-digit text is read.
long double ExtendedFrom15Digits(double x)
{
    char buf[40];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    if (written.ec == std::errc()) {
        const char* c = buf;
        const bool negative = *c == '-';
        if (negative)
            ++c;
        uint64_t mantissa = 0;
        int digits = 0;
        // Gathers the digits without the point: "1.005e+00" gives mantissa 1005 with 4 digits.
        // Shortest digits number at most 17, which fit in 64 bits.
        for (; c < written.ptr && *c != 'e'; ++c) {
            if (*c != '.') {
                mantissa = mantissa * 10 + uint64_t(*c - '0');
                ++digits;
            }
        }
        int exponent = 0;
        // from_chars takes a minus sign but no plus, so a plus is stepped over.
        if (c < written.ptr && std::from_chars(c + 1 + (c[1] == '+'), written.ptr, exponent).ec == std::errc()
            && digits <= 15) {
            // Moves the point behind the last digit: for 1.005 the scale is 0 - 3 = -3, and the
            // value is 1005 / 1000.
            const int scale = exponent - (digits - 1);
            if (scale >= -27 && scale <= 27) {
                // Mantissa and power are both exact, so the single multiplication or division is
                // the only step that rounds.
                const long double p = ExactPower10(std::abs(scale));
                const long double v = scale >= 0 ? (long double)mantissa * p : (long double)mantissa / p;
                return negative ? -v : v;
            }
        }
    }
    TFormatSettings fs = FormatSettings();
    // from_chars reads only a point as the decimal separator, whatever the current settings use.
    fs.DecimalSeparator = u'.';
    const QByteArray text = FloatToStr(x, fs).toLatin1();
    long double v = 0;
    const auto [end, ec] = std::from_chars(text.constData(), text.constData() + text.size(), v);
    if (ec != std::errc() || end != text.constData() + text.size())
        throw EConvertError(
            QStringLiteral("'%1' is not a valid floating point value").arg(QString::fromLatin1(text)));
    return v;
}

// Rounds in 80-bit precision after a trip through 15 significant digits, so that 1.005 rounds up.
double RoundDecimals(double x, int n)
{
    const long double v = ExtendedFrom15Digits(Finite(x));
    // f is the step to round to: 0.01 for n = 2, 100 for n = -2. Beyond 27 places the exact power
    // is not available and pow stands in.
    const long double f = n >= 0 && n <= 27 ? 1.0L / ExactPower10(n)
        : n < 0 && n >= -27                 ? ExactPower10(-n)
                                            : 1.0L / std::pow(10.0L, (long double)n);
    // Halves go away from zero: with n = -2, 1250 becomes 12.5, then 13, then 1300, and -1250
    // becomes -1300.
    const long double r = std::trunc(v / f + (v >= 0 ? 0.5L : -0.5L)) * f;
    return Finite(double(r));
}

// One engine, seeded at first use, serves all calls, so they draw from one running sequence.
std::mt19937_64& Random()
{
    static std::mt19937_64 engine { std::random_device {}() };
    return engine;
}

} // namespace

void AddNumberBuiltins(TBuiltinTable& t)
{
    // The cast picks the double overload; the bare name of an overloaded function could not be
    // passed to a template.
    t.Add("ABS", Math(static_cast<TMath>(std::fabs)));
    t.Add("INT", Math(static_cast<TMath>(std::trunc)));
    t.Add("FRAC", Math([](double x) { return x - std::trunc(x); }));
    t.Add("SQR", Math([](double x) { return x * x; }));
    t.Add("SQRT", Math(static_cast<TMath>(std::sqrt)));
    t.Add("EXP", Math(static_cast<TMath>(std::exp)));
    t.Add("LN", Math(static_cast<TMath>(std::log)));
    t.Add("SIN", Math(static_cast<TMath>(std::sin)));
    t.Add("COS", Math(static_cast<TMath>(std::cos)));
    t.Add("TAN", Math(static_cast<TMath>(std::tan)));
    t.Add("ACOS", Math(static_cast<TMath>(std::acos)));
    t.Add("ASIN", Math(static_cast<TMath>(std::asin)));
    t.Add("ATAN", Math(static_cast<TMath>(std::atan)));
    t.Add("PI", TStFunction0Param([] { return Value(std::numbers::pi); }));
    t.Add("CEIL",
        TStFunction1Param([](const Value& v) { return Value(CheckedInteger<int32_t>(std::ceil(Num(v)))); }));
    t.Add("FLOOR",
        TStFunction1Param([](const Value& v) { return Value(CheckedInteger<int32_t>(std::floor(Num(v)))); }));
    // The result has 64 bits here but 32 in CEIL and FLOOR, so 3000000000 passes TRUNC and raises
    // in those two.
    t.Add("TRUNC",
        TStFunction1Param([](const Value& v) { return Value(CheckedInteger<int64_t>(std::trunc(Num(v)))); }));
    t.Add("ROUND", TStFunction2Param([](const Value& x, const Value& n) {
        return Value(RoundDecimals(Num(x), Int(n)));
    }));
    t.Add("POWER", TStFunction2Param([](const Value& b, const Value& e) {
        return Value(Finite(std::pow(Num(b), Num(e))));
    }));
    t.Add("MAX", TStFunction2Param([](const Value& a, const Value& b) {
        const double x = Num(a), y = Num(b);
        return Value(x > y ? x : y);
    }));
    t.Add("MIN", TStFunction2Param([](const Value& a, const Value& b) {
        const double x = Num(a), y = Num(b);
        return Value(x < y ? x : y);
    }));
    t.Add("RAND", TStFunction1Param([](const Value& v) {
        if (Num(v) == 0)
            return Value(double(Random()() >> 11) * 0x1.0p-53); // 53 random bits, below 1
        const int64_t n = Int(v);
        // The argument was not 0 as a double but can be as an integer; the distribution below
        // would then get the invalid range 0 to -1.
        if (n == 0)
            return Value(int32_t(0));
        // RAND(6) gives 0 to 5 and RAND(-6) gives 0 down to -5. n is held in 64 bits so that abs
        // also works for the lowest 32-bit integer.
        const int64_t r = std::uniform_int_distribution<int64_t>(0, std::abs(n) - 1)(Random());
        return Value(int32_t(n > 0 ? r : -r));
    }));
    // The lowest bit is also right for negative numbers, where a remainder by 2 would be -1.
    const TStFunction1Param odd = [](const Value& v) { return Value((Int(v) & 1) != 0); };
    t.Add("Odd", odd);
    t.Add("ISODD", odd);
    t.Add("ISEVEN", TStFunction1Param([](const Value& v) { return Value((Int(v) & 1) == 0); }));
}

} // namespace Tarquil::Builtins
