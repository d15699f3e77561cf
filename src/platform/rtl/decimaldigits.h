#pragma once

#include "currency.h"

#include <QString>

#include <cstdint>
#include <string>

namespace Tarquil {

// A decimal number as digits: value = 0.D1D2...Dn x 10^Exponent. Zero has no digits.
// Shared by the number text functions and the currency conversions.
struct TDecimalDigits {
    static constexpr int Capacity = 40;

    bool Negative = false;
    int Count = 0;
    int Exponent = 0;
    bool Sticky = false; // non-zero digits were cut off behind Digits (parsed texts only)
    char Digits[Capacity]; // only the first Count are set

    bool IsZero() const { return Count == 0; }
    void StripTrailingZeros();
    // Rounds half away from zero so that no digit is left below 10^-decimals.
    void RoundToDecimals(int decimals);
    // Rounds half away from zero to `digits` significant digits.
    void RoundToSignificant(int digits);
};

// Whether rounding the shortest digits of a normal double at `precision` (1..15) digits may differ
// from rounding the double itself: true only near the half of the last kept digit.
bool NearRoundingHalf(const char* digits, int count, int precision);

// x rounded to `precision` (1..15) significant digits, half away from zero; trailing zeros removed.
// x must be finite.
TDecimalDigits DecimalFromDouble(double x, int precision = 15);
// The shortest digits that read back as x (up to 17). x must be finite.
TDecimalDigits ShortestDecimal(double x);
// The exact digits of a currency value (at most 19, four of them decimals).
TDecimalDigits DecimalFromCurrency(Currency value);
// Exact conversion rounded half to even to four decimals; false when outside the currency range.
bool CurrencyFromDecimal(const TDecimalDigits& d, Currency& value);

// Reads the number syntax: blanks (codes 0 to 32) around, optional sign, digits with at most one
// decimal separator, optional exponent (E or e, optional sign, digits). False for any other text.
// ascii receives the number in the C syntax ("-12.5e3"); digits its first significant digits.
bool ScanNumber(const QString& text, QChar decimalSeparator, std::string* ascii, TDecimalDigits* digits);

} // namespace Tarquil
