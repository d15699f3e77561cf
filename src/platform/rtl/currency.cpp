/*
 * Does exact four-decimal arithmetic on integers scaled by 10000. Operators compute in 128 bits,
 * round half to even where digits are lost, and pass the result through Checked, which raises
 * EOverflow when it no longer fits 64 bits. FromDouble rounds in floating point where that is
 * certain and turns to decimal digits near ties and for large values.
 */
#include "currency.h"

#include "decimaldigits.h"
#include "exceptions.h"

#include <cmath>

namespace Tarquil {

namespace {

[[noreturn]] void Overflow()
{
    throw EOverflow(QStringLiteral("Arithmetic overflow"));
}

Currency Checked(__int128 raw)
{
    if (raw > INT64_MAX || raw < INT64_MIN)
        Overflow();
    return Currency::FromRaw(int64_t(raw));
}

// numerator / denominator rounded half to even.
__int128 DivideHalfEven(__int128 numerator, __int128 denominator)
{
    __int128 quotient = numerator / denominator;
    __int128 remainder = numerator % denominator;
    if (remainder != 0) {
        __int128 twice = 2 * (remainder < 0 ? -remainder : remainder);
        __int128 divisor = denominator < 0 ? -denominator : denominator;
        bool negative = (numerator < 0) != (denominator < 0);
        // C++ division truncates toward zero, so rounding moves away from zero. 5/2 stays at the
        // even 2, 7/2 goes from 3 to 4, and -7/2 from -3 to -4.
        if (twice > divisor || (twice == divisor && (quotient & 1) != 0))
            quotient += negative ? -1 : 1;
    }
    return quotient;
}

} // namespace

Currency Currency::FromDouble(double value)
{
    if (!std::isfinite(value))
        Overflow();
    // Away from a tie the product rounds the same as the decimal the double stands for.
    double scaled = value * double(Scale);
    if (std::fabs(scaled) < 1099511627776.0) { // 2^40: the product is good to 2^-12
        double whole = std::floor(scaled);
        double fraction = scaled - whole;
        if (std::fabs(fraction - 0.5) > 1e-3)
            return FromRaw(int64_t(fraction > 0.5 ? whole + 1 : whole));
        // Near a tie: round the 15 digits the user sees.
        Currency result;
        CurrencyFromDecimal(DecimalFromDouble(value, 15), result);
        return result;
    }
    Currency result;
    if (!CurrencyFromDecimal(ShortestDecimal(value), result))
        Overflow();
    return result;
}

Currency Currency::operator+(Currency other) const
{
    return Checked(__int128(Raw) + other.Raw);
}

Currency Currency::operator-(Currency other) const
{
    return Checked(__int128(Raw) - other.Raw);
}

Currency Currency::operator-() const
{
    // Widened first, since negating the lowest 64-bit value does not fit 64 bits.
    return Checked(-__int128(Raw));
}

Currency Currency::operator*(Currency other) const
{
    return Checked(DivideHalfEven(__int128(Raw) * other.Raw, Scale));
}

Currency Currency::operator/(Currency other) const
{
    if (other.Raw == 0)
        throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    // Scaling the numerator first keeps four decimals: 1 / 3 is 100000000 / 30000, giving raw
    // 3333, or 0.3333.
    return Checked(DivideHalfEven(__int128(Raw) * Scale, other.Raw));
}

} // namespace Tarquil
