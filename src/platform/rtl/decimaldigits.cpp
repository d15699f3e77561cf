/*
 * Turns doubles, currency values and number texts into decimal digits with a power of ten, rounds
 * them in that form, and turns digits back into currency. A double goes through to_chars, whose
 * scientific text ReadScientific takes apart. Rounding works on the shortest digits where that
 * must agree with rounding the double itself, and goes back to the double when they lie near a
 * half. The functions share no state: results go into structures the caller owns and may round
 * further.
 */
#include "decimaldigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace Tarquil {

namespace {

// Reads to_chars' scientific output of a positive number: "1.25e+03", "5e-01", "4.9e-324".
void ReadScientific(const char* text, const char* end, TDecimalDigits& d)
{
    // The text has at least five characters, as in "5e-01", so end[-5] stays inside it.
    const char* e = end[-5] == 'e' ? end - 5 : end - 4; // two or three exponent digits
    int count = 0;
    d.Digits[count++] = text[0];
    for (const char* p = text + 2; p < e && count < TDecimalDigits::Capacity; ++p)
        d.Digits[count++] = *p;
    int exponent = 0;
    for (const char* p = e + 2; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    d.Count = count;
    // The first digit moves behind the point, which adds one: "1.25e+03" becomes 0.125 x 10^4,
    // Exponent 4.
    d.Exponent = (e[1] == '-' ? -exponent : exponent) + 1;
    d.StripTrailingZeros();
}

// True when x is exactly the decimal d (d as the shortest digits of x).
bool IsExactDecimal(double x, const TDecimalDigits& d)
{
    int binaryExponent = 0;
    std::frexp(x, &binaryExponent);
    int lowest = binaryExponent - 53; // x is a multiple of 2^lowest
    // Its exact expansion ends at or above 10^lowest: this many digits from the first one.
    int digits = d.Exponent - std::min(lowest, 0);
    // No double needs more than 767 significant digits, so 800 shows the whole expansion, and the
    // buffer leaves room for point and exponent.
    digits = std::clamp(digits, d.Count, 800);
    char buffer[832];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, digits - 1);
    int count = 0;
    for (const char* p = buffer; p < result.ptr && *p != 'e'; ++p) {
        if (*p < '0' || *p > '9')
            continue;
        // A non-zero digit behind those of d means that x is not exactly d: for 0.15 the double is
        // slightly below and its expansion goes on.
        if (count >= d.Count && *p != '0')
            return false;
        ++count;
    }
    return true;
}

} // namespace

void TDecimalDigits::StripTrailingZeros()
{
    while (Count > 0 && Digits[Count - 1] == '0')
        --Count;
}

void TDecimalDigits::RoundToSignificant(int digits)
{
    if (digits >= Count)
        return;
    // A negative count puts even the first digit below a tenth of the last place, so the result is
    // zero. Negative stays set, which is why callers test IsZero before they write a sign.
    if (digits < 0) {
        Count = 0;
        return;
    }
    // With digits 0 the first digit still decides: 0.6 rounded to no decimals carries into a new
    // digit and becomes 1.
    bool up = Digits[digits] >= '5';
    Count = digits;
    if (up) {
        // Nines that carry turn into trailing zeros and are dropped: 1996 to three digits leaves
        // just "2" with the same Exponent. When all kept digits are nines, the number becomes "1"
        // one power higher.
        int i = digits - 1;
        while (i >= 0 && Digits[i] == '9')
            --i;
        if (i < 0) {
            Digits[0] = '1';
            Count = 1;
            ++Exponent;
            return;
        }
        ++Digits[i];
        Count = i + 1;
    }
    StripTrailingZeros();
}

void TDecimalDigits::RoundToDecimals(int decimals)
{
    if (Count == 0)
        return;
    // Digits to keep, counted from the first one: 12.345 has Exponent 2, so two decimals keep four
    // digits and give 12.35.
    int64_t keep = int64_t(Exponent) + decimals;
    if (keep >= Count)
        return;
    RoundToSignificant(keep < 0 ? -1 : int(keep));
}

bool NearRoundingHalf(const char* digits, int count, int precision)
{
    // x lies within half an ulp, at most x * 2^-53, of its shortest digits S. With L the leading
    // digit, x < (L + 1) * 10^e while the kept digit's unit is 10^(e - precision + 1): in hundredths
    // of that unit the distance is at most (L + 1) * 10^(precision + 1) * 2^-53. S's digits after
    // the kept ones, read as hundredths (one more for a longer tail), must be farther from 50.
    static constexpr double Pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
        1e13, 1e14, 1e15, 1e16};
    // Reads digits[precision] without a check, so count must be greater than precision.
    int tail = (digits[precision] - '0') * 10 + (precision + 1 < count ? digits[precision + 1] - '0' : 0);
    // For 15 digits and a leading 9 the reach is about 11.1, so tails from 39 to 61 of a 17-digit
    // number count as near; the 1e-9 covers rounding in this sum.
    double reach = (digits[0] - '0' + 1) * Pow10[precision + 1] * 0x1p-53 + (count > precision + 2 ? 1 : 0);
    return std::abs(tail - 50) <= reach + 1e-9;
}

TDecimalDigits ShortestDecimal(double x)
{
    TDecimalDigits d;
    d.Negative = std::signbit(x);
    if (x == 0)
        return d;
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
    ReadScientific(buffer, result.ptr, d);
    return d;
}

TDecimalDigits DecimalFromDouble(double x, int precision)
{
    TDecimalDigits d = ShortestDecimal(x);
    bool subnormal = std::fabs(x) < std::numeric_limits<double>::min(); // fewer bits than 15 digits need
    // Shortest digits that already fit need no rounding. A subnormal goes on even then, because
    // its few shortest digits say less than the requested precision.
    if (d.IsZero() || (d.Count <= precision && !subnormal))
        return d;
    if (!subnormal) {
        if (!NearRoundingHalf(d.Digits, d.Count, precision)) {
            d.RoundToSignificant(precision);
            return d;
        }
        // to_chars rounds an exact tie to even, so 2.5 at one digit would become 2; this branch
        // makes it 3. 0.15 is no exact tie and goes on to to_chars, which gives 0.1.
        if (d.Count == precision + 1 && d.Digits[precision] == '5' && IsExactDecimal(std::fabs(x), d)) {
            d.RoundToSignificant(precision); // an exact tie: away from zero
            return d;
        }
    }
    char buffer[40];
    auto result = std::to_chars(
        buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific, precision - 1);
    // Only digits and exponent are replaced; the sign set by ShortestDecimal stays.
    ReadScientific(buffer, result.ptr, d);
    return d;
}

TDecimalDigits DecimalFromCurrency(Currency value)
{
    TDecimalDigits d;
    d.Negative = value.Raw < 0;
    // Negating as unsigned also works for the lowest value, whose magnitude of 2^63 does not fit
    // int64_t.
    uint64_t magnitude = d.Negative ? 0 - uint64_t(value.Raw) : uint64_t(value.Raw);
    if (magnitude == 0)
        return d;
    auto result = std::to_chars(d.Digits, d.Digits + TDecimalDigits::Capacity, magnitude);
    d.Count = int(result.ptr - d.Digits);
    // Raw counts ten-thousandths: 12.5 is 125000, six digits, so Exponent is 2 before the zeros
    // go.
    d.Exponent = d.Count - 4;
    d.StripTrailingZeros();
    return d;
}

bool CurrencyFromDecimal(const TDecimalDigits& d, Currency& value)
{
    value = Currency();
    if (d.Count == 0)
        return true;
    int64_t integerDigits = int64_t(d.Exponent) + 4; // digits of the raw value
    if (integerDigits > 19)
        return false;
    if (integerDigits < 0)
        return true; // below half of the last place
    unsigned __int128 raw = 0;
    for (int i = 0; i < integerDigits; ++i)
        raw = raw * 10 + unsigned(i < d.Count ? d.Digits[i] - '0' : 0);
    if (integerDigits < d.Count) {
        // Half goes to the even raw value: 0.00015 is raw 1 and a 5, so it becomes 2, while
        // 0.00005 stays 0. Any non-zero digit further down, even one noted only in Sticky, breaks
        // the tie upwards.
        char first = d.Digits[integerDigits];
        bool rest = d.Sticky;
        for (int i = int(integerDigits) + 1; i < d.Count && !rest; ++i)
            rest = d.Digits[i] != '0';
        if (first > '5' || (first == '5' && (rest || (raw & 1) != 0)))
            ++raw;
    }
    // Checked after rounding, which can push the value over the edge; the negative side reaches
    // one step further.
    unsigned __int128 limit = d.Negative ? (unsigned __int128)(1) << 63 : ((unsigned __int128)(1) << 63) - 1;
    if (raw > limit)
        return false;
    value.Raw = d.Negative ? int64_t(0 - uint64_t(raw)) : int64_t(raw);
    return true;
}

bool ScanNumber(const QString& text, QChar decimalSeparator, std::string* ascii, TDecimalDigits* digits)
{
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    while (p < end && p->unicode() <= 32)
        ++p;
    while (end > p && end[-1].unicode() <= 32)
        --end;
    bool negative = false;
    if (p < end && (*p == u'+' || *p == u'-')) {
        negative = *p == u'-';
        ++p;
    }
    if (ascii) {
        ascii->clear();
        if (negative)
            ascii->push_back('-');
    }
    if (digits) {
        *digits = TDecimalDigits();
        digits->Negative = negative;
    }
    int64_t mantissaDigits = 0, integerDigits = -1, firstSignificant = -1;
    for (; p < end; ++p) {
        char16_t c = p->unicode();
        if (c >= u'0' && c <= u'9') {
            if (ascii)
                ascii->push_back(char(c));
            // Leading zeros are not stored but still counted in mantissaDigits, which keeps the
            // position of the point right.
            if (digits && (c != u'0' || firstSignificant >= 0)) {
                if (firstSignificant < 0)
                    firstSignificant = mantissaDigits;
                if (digits->Count < TDecimalDigits::Capacity)
                    digits->Digits[digits->Count++] = char(c);
                else if (c != u'0')
                    digits->Sticky = true;
            }
            ++mantissaDigits;
        } else if (*p == decimalSeparator && integerDigits < 0) {
            // A second separator fails the test above, ends the loop and is then refused as unread
            // text.
            integerDigits = mantissaDigits;
            if (ascii)
                ascii->push_back('.');
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (integerDigits < 0)
        integerDigits = mantissaDigits;
    int64_t exponent = 0;
    if (p < end && (*p == u'e' || *p == u'E')) {
        ++p;
        bool negativeExponent = false;
        if (ascii)
            ascii->push_back('e');
        if (p < end && (*p == u'+' || *p == u'-')) {
            negativeExponent = *p == u'-';
            if (ascii && negativeExponent)
                ascii->push_back('-');
            ++p;
        }
        if (p == end || p->unicode() < u'0' || p->unicode() > u'9')
            return false;
        for (; p < end && p->unicode() >= u'0' && p->unicode() <= u'9'; ++p) {
            if (ascii)
                ascii->push_back(char(p->unicode()));
            // The exponent stops growing below one billion, so endless digits cannot overflow it.
            if (exponent < 100000000)
                exponent = exponent * 10 + (p->unicode() - u'0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (p != end)
        return false;
    if (digits && firstSignificant >= 0) {
        digits->StripTrailingZeros();
        // For "0.0012" there is one integer digit and the first significant digit has index 3: 1 -
        // 3 gives -2, that is 0.12 x 10^-2.
        int64_t position = integerDigits - firstSignificant + exponent;
        digits->Exponent = int(std::clamp<int64_t>(position, -1000000000, 1000000000));
        if (digits->Count == 0)
            digits->Exponent = 0;
    }
    return true;
}

} // namespace Tarquil
