#pragma once

#include <QtGlobal>

#include <compare>
#include <cstdint>

namespace Tarquil {

// Fixed-point currency: a 64-bit integer holding the value times 10000 (four decimals, exact).
struct Currency {
    static constexpr int64_t Scale = 10000;

    int64_t Raw = 0;

    static constexpr Currency FromRaw(int64_t raw) { return Currency { raw }; }
    static constexpr Currency FromInt(int64_t value) { return Currency { value * Scale }; }
    // Rounds half to even; a tie is judged on the digits the double shows, so 0.00015 gives 0.0002
    // and 0.00005 gives 0. EOverflow ("Arithmetic overflow") outside the range or when not finite.
    static Currency FromDouble(double value);

    double ToDouble() const { return double(Raw) / double(Scale); }

    // Arithmetic raises EOverflow past the range of the kind; division by zero raises EZeroDivide.
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency operator-() const;
    Currency operator*(Currency other) const; // product rounded half to even to four decimals
    Currency operator/(Currency other) const; // quotient rounded half to even to four decimals

    friend constexpr auto operator<=>(Currency, Currency) = default;
};

} // namespace Tarquil
