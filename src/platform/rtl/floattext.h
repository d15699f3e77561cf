#pragma once

#include "currency.h"
#include "formatsettings.h"

#include <QString>

#include <cstdint>

namespace Tarquil {

// Number text in the platform's own pattern languages. Patterns are parsed here, never by printf.

// General format: up to 15 significant digits, the shortest form; scientific when the exponent is
// 15 or more or the value is below 1E-5 ("1E20", "1.5E-5"). "NAN", "INF", "-INF" for the rest.
QString FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
// Up to four decimals, no trailing zeros ("1.5", "-3", "0.0001").
QString CurrToStr(Currency value, const TFormatSettings& fs = FormatSettings());

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& fs = FormatSettings());

// Sections separated by ";" (positive;negative;zero), digits "0" and "#", ".", ",", "E+"/"E-"/
// "e+"/"e-", quoted literals '...' and "...". Empty pattern: FloatToStr.
QString FormatFloat(const QString& pattern, double value, const TFormatSettings& fs = FormatSettings());
QString FormatCurr(const QString& pattern, Currency value, const TFormatSettings& fs = FormatSettings());

// Decimal with optional sign, "$" or "0x"/"0X" hexadecimal; surrounding blanks allowed.
// EConvertError "'X' is not a valid integer value".
int32_t StrToInt(const QString& text);
int64_t StrToInt64(const QString& text);
bool TryStrToInt(const QString& text, int32_t& value);
bool TryStrToInt64(const QString& text, int64_t& value);
int32_t StrToIntDef(const QString& text, int32_t fallback);

// Blanks around, optional sign, the decimal separator of fs, optional exponent; no thousands
// separators. EConvertError "'X' is not a valid floating point value".
double StrToFloat(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
Currency StrToCurr(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToCurr(const QString& text, Currency& value, const TFormatSettings& fs = FormatSettings());

// Upper-case hexadecimal, at least `digits` digits ("00FF"). Negative values as two's complement.
QString IntToHex(int64_t value, int digits);

} // namespace Tarquil
