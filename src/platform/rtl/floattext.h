#pragma once

#include "currency.h"
#include "formatsettings.h"

#include <QString>

#include <cstdint>

namespace Tarquil {

// Number text in the platform's own pattern languages. Patterns are parsed here, never by printf.

// Doubles are first rounded to 15 significant digits, half away from zero; every format below works
// on those digits (so FormatFloat('0.00', 2.675) is "2.68").

// General format: up to 15 significant digits, the shortest form; scientific when there are more
// than 15 integer digits or the value is below 0.0001 ("1E20", "1.5E-5"). "NAN", "INF", "-INF" for
// the rest.
QString FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
// Up to four decimals, no trailing zeros ("1.5", "-3", "0.0001").
QString CurrToStr(Currency value, const TFormatSettings& fs = FormatSettings());

// ffGeneral: precision significant digits, digits = minimum exponent digits; ffExponent: "d.dddE+dd"
// with precision digits in all; ffFixed, ffNumber (thousands separators), ffCurrency (the currency
// formats of fs): `digits` decimals, general format when there are more than `precision` (at most 18)
// integer digits. The digits shown are at most 15 significant ones; digits 0..18.
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
    const TFormatSettings& fs = FormatSettings());

// Sections separated by ";" (positive;negative;zero; an empty one falls back to the first), digits
// "0" and "#", ".", ",", "E+"/"E-"/"e+"/"e-" with up to four exponent "0"s, quoted literals '...'
// and "...". Halves round away from zero. Empty pattern: FloatToStr (CurrToStr); more than 18
// integer digits: FloatToStr.
QString FormatFloat(const QString& pattern, double value, const TFormatSettings& fs = FormatSettings());
QString FormatCurr(const QString& pattern, Currency value, const TFormatSettings& fs = FormatSettings());

// Leading blanks, optional sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x"
// or "0X" (hexadecimal fills the bits: "$FFFFFFFF" is -1 for StrToInt).
// EConvertError "'X' is not a valid integer value".
int32_t StrToInt(const QString& text);
int64_t StrToInt64(const QString& text);
bool TryStrToInt(const QString& text, int32_t& value);
bool TryStrToInt64(const QString& text, int64_t& value);
int32_t StrToIntDef(const QString& text, int32_t fallback);

// Blanks around, optional sign, the decimal separator of fs, optional exponent; no thousands
// separators. EConvertError "'X' is not a valid floating point value" (also past the range of a
// double; below it the value reads as 0). StrToCurr reads the text exactly and rounds half to even.
double StrToFloat(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
Currency StrToCurr(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToCurr(const QString& text, Currency& value, const TFormatSettings& fs = FormatSettings());

// The value of a hexadecimal digit (0-9, A-F, a-f); -1 for any other character.
inline int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'0' && u <= u'9' ? u - u'0'
        : u >= u'A' && u <= u'F'  ? u - u'A' + 10
        : u >= u'a' && u <= u'f'  ? u - u'a' + 10
                                  : -1;
}

// Upper-case hexadecimal, at least `digits` digits ("00FF", at most 32 of padding). Negative values
// as 64-bit two's complement.
QString IntToHex(int64_t value, int digits);

} // namespace Tarquil
