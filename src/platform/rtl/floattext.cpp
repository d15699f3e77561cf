/*
 * Writes doubles, currency values and integers as text by the given format settings, and reads
 * them back. Most numbers going out first become TDecimalDigits, are rounded there and are then
 * laid out in a TTextOut in fixed, scientific or pattern form; FloatToStr first tries
 * FastFloatToStr, which has to give the same text as that longer way. Texts coming in pass through
 * ScanNumber or ScanInteger. The Try functions report failure by their result, and the StrTo
 * functions built on them raise EConvertError or use the fallback. NaN and infinities are answered
 * before digits are taken, because DecimalFromDouble needs a finite value.
 */
#include "floattext.h"

#include "decimaldigits.h"
#include "exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace Tarquil {

namespace {

// Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3, not as
// 0.30000000000000004.
constexpr int DoublePrecision = 15;

// A small text builder over a stack buffer; long texts move to the heap.
class TTextOut {
public:
    void Put(char16_t c)
    {
        if (FLength == FCapacity)
            Grow();
        FData[FLength++] = c;
    }
    void Put(QChar c) { Put(c.unicode()); }
    void Put(const QString& text)
    {
        for (QChar c : text)
            Put(c);
    }
    void PutAscii(const char* text)
    {
        while (*text)
            Put(char16_t(*text++));
    }
    void PutExponent(int exponent, bool plusSign, int minDigits)
    {
        // The digits are padded to minDigits but not cut: 5 with two digits is "05", 123 stays
        // "123".
        if (exponent < 0)
            Put(u'-');
        else if (plusSign)
            Put(u'+');
        char buffer[16];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(exponent));
        for (int n = int(result.ptr - buffer); n < minDigits; ++n)
            Put(u'0');
        for (const char* p = buffer; p < result.ptr; ++p)
            Put(char16_t(*p));
    }
    // Room for n more characters: write them through the pointer, then Commit the end.
    char16_t* Reserve(int n)
    {
        // Growing moves the text, so the returned pointer holds only until the next Put or
        // Reserve.
        while (FLength + n > FCapacity)
            Grow();
        return FData + FLength;
    }
    void Commit(const char16_t* end) { FLength = int(end - FData); }
    int Length() const { return FLength; }
    QString Text() const { return QString(reinterpret_cast<const QChar*>(FData), FLength); }

private:
    char16_t FLocal[64];
    std::vector<char16_t> FHeap;
    // Points at FLocal until the first Grow and into FHeap afterwards. A copied builder would
    // still point into the first one, so pass it by reference.
    char16_t* FData = FLocal;
    int FLength = 0;
    int FCapacity = 64;

    void Grow()
    {
        std::vector<char16_t> bigger(size_t(FCapacity) * 2);
        // FData still points at the old buffer here, so the copy must come before the swap that
        // hands that buffer to `bigger`.
        std::copy(FData, FData + FLength, bigger.begin());
        FHeap.swap(bigger);
        FData = FHeap.data();
        FCapacity *= 2;
    }
};

QString NonFinite(double value)
{
    // NaN compares false with everything and would come out as "INF" below, so it is tested first.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

char DigitAt(const TDecimalDigits& d, int index)
{
    // Indexes outside the digits are zeros on both sides: before the first digit for small
    // fractions, behind the last for stripped zeros.
    return index >= 0 && index < d.Count ? d.Digits[index] : '0';
}

// d.ddd with the point after the first digit, then the exponent.
void PutScientific(TTextOut& out, const TDecimalDigits& d, int mantissaDigits, bool plusSign, int expDigits,
    QChar decimalSeparator)
{
    // The sign is left to the caller, and digits are not rounded here, only cut or filled with
    // zeros.
    out.Put(char16_t(DigitAt(d, 0)));
    if (mantissaDigits > 1)
        out.Put(decimalSeparator);
    for (int i = 1; i < mantissaDigits; ++i)
        out.Put(char16_t(DigitAt(d, i)));
    out.Put(u'E');
    // One digit stands before the point, so the exponent is one less: 1250 is 0.125 x 10^4 and
    // shows as 1.25E3. Zero would otherwise get -1.
    out.PutExponent(d.IsZero() ? 0 : d.Exponent - 1, plusSign, expDigits);
}

// Integer digits (with thousands separators when given) and exactly `decimals` decimals.
void PutFixed(TTextOut& out, const TDecimalDigits& d, int decimals, QChar thousands, QChar decimalSeparator)
{
    // Neither sign nor rounding happens here; digits beyond `decimals` are simply not written, so
    // callers round first or ask for as many decimals as there are.
    bool belowOne = d.IsZero() || d.Exponent <= 0;
    int integerDigits = belowOne ? 1 : d.Exponent;
    // 1234567 has seven integer digits: two separators, and one digit before the first of them.
    // The count must match the loop below, since the reserved space depends on it.
    int groups = thousands.isNull() ? 0 : (integerDigits - 1) / 3;
    char16_t* p = out.Reserve(integerDigits + groups + 1 + decimals);
    if (belowOne) {
        *p++ = u'0';
    } else if (groups == 0) {
        int given = std::min(d.Count, integerDigits);
        for (int i = 0; i < given; ++i)
            *p++ = char16_t(d.Digits[i]);
        for (int i = given; i < integerDigits; ++i)
            *p++ = u'0';
    } else {
        int ungrouped = (integerDigits - 1) % 3 + 1; // digits before the first separator
        for (int i = 0; i < integerDigits; ++i) {
            if (i == ungrouped) {
                *p++ = thousands.unicode();
                ungrouped += 3;
            }
            *p++ = char16_t(DigitAt(d, i));
        }
    }
    if (decimals > 0) {
        *p++ = decimalSeparator.unicode();
        // 12.5 starts its decimals at index 2. For 0.005 Exponent is -2, so indexes -2 and -1 give
        // the two zeros and index 0 the 5.
        int first = d.IsZero() ? d.Count : d.Exponent; // index of the first decimal
        for (int j = 0; j < decimals; ++j)
            *p++ = char16_t(DigitAt(d, first + j));
    }
    out.Commit(p);
}

// The general format: fixed while the exponent allows, else scientific with the fewest digits.
void PutGeneral(TTextOut& out, const TDecimalDigits& d, int precision, int expDigits, QChar decimalSeparator)
{
    // Returns before the sign is written, so negative zero shows as "0".
    if (d.IsZero()) {
        out.Put(u'0');
        return;
    }
    if (d.Negative)
        out.Put(u'-');
    // With precision 15, 1E14 (Exponent 15) is still written out and 1E15 is not; on the small
    // side 0.0001 has Exponent -3 and stays fixed, while 0.00001 becomes 1E-5. FastFloatToStr uses
    // the same bounds.
    if (d.Exponent > precision || d.Exponent < -3) {
        PutScientific(out, d, d.Count, false, expDigits, decimalSeparator);
        return;
    }
    // As many decimals as there are digits behind the point; 1500 is "15" with Exponent 4 and gets
    // none.
    int decimals = std::max(0, d.Count - d.Exponent);
    PutFixed(out, d, decimals, QChar(), decimalSeparator);
}

QString GeneralText(const TDecimalDigits& d, int precision, int expDigits, QChar decimalSeparator)
{
    TTextOut out;
    PutGeneral(out, d, precision, expDigits, decimalSeparator);
    return out.Text();
}

// Places a formatted amount by the currency formats of fs.
QString CurrencyText(const QString& amount, bool negative, const TFormatSettings& fs)
{
    // `amount` comes without a sign, because the minus or the brackets may have to stand on either
    // side of the currency string.
    const QString& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 1:
            return amount + c;
        case 2:
            return c + u' ' + amount;
        case 3:
            return amount + u' ' + c;
        // Serves 0 and also each value outside the cases above.
        default:
            return c + amount;
        }
    }
    switch (fs.NegCurrFormat) {
    case 1:
        return u'-' + c + amount;
    case 2:
        return c + u'-' + amount;
    case 3:
        return c + amount + u'-';
    case 4:
        return u'(' + amount + c + u')';
    case 5:
        return u'-' + amount + c;
    case 6:
        return amount + u'-' + c;
    case 7:
        return amount + c + u'-';
    case 8:
        return u'-' + amount + u' ' + c;
    case 9:
        return u'-' + c + u' ' + amount;
    case 10:
        return amount + u' ' + c + u'-';
    case 11:
        return c + u' ' + amount + u'-';
    case 12:
        return c + u' ' + u'-' + amount;
    case 13:
        return amount + u'-' + u' ' + c;
    case 14:
        return u'(' + c + u' ' + amount + u')';
    case 15:
        return u'(' + amount + u' ' + c + u')';
    // As above, 0 and unknown values share this form, with brackets and the currency string in
    // front.
    default:
        return u'(' + c + amount + u')';
    }
}

// integerLimit: the requested precision (up to 18): more integer digits than that go out in the
// general format.
QString FixedFormat(
    TDecimalDigits d, TFloatFormat format, int integerLimit, int digits, const TFormatSettings& fs)
{
    // Tested before rounding to decimals. 1234 with precision 2 arrives as 1200, Exponent 4, and
    // goes out as "1200" without the requested decimals, separators or currency string.
    if (d.Exponent > integerLimit)
        return GeneralText(d, DoublePrecision, 0, fs.DecimalSeparator);
    d.RoundToDecimals(digits);
    TTextOut out;
    // Taken after rounding, so that -0.001 with two decimals is "0.00" and not "-0.00".
    bool negative = d.Negative && !d.IsZero();
    if (negative && format != TFloatFormat::ffCurrency)
        out.Put(u'-');
    QChar thousands = format == TFloatFormat::ffFixed ? QChar() : fs.ThousandSeparator;
    PutFixed(out, d, digits, thousands, fs.DecimalSeparator);
    // For currency no minus was written above; CurrencyText places it around the finished amount.
    if (format == TFloatFormat::ffCurrency)
        return CurrencyText(out.Text(), negative, fs);
    return out.Text();
}

// One section of a number pattern, read into placeholders and literals.
struct TPatternItem {
    enum Type { Literal, Digit, Point, Exponent } Kind;
    explicit TPatternItem(Type kind, int begin = 0, int end = 0)
        : Kind(kind)
        , Begin(begin)
        , End(end)
    {
    }
    int Begin = 0, End = 0; // Literal: the characters in the pattern
    bool Zero = false; // Digit: "0" (else "#")
    bool PlusSign = false; // Exponent: "E+"
    int MinDigits = 0; // Exponent
    QChar Letter; // Exponent: E or e
};

struct TPatternSection {
    std::vector<TPatternItem> Items;
    // IntDigits and FracDigits count the placeholders, MinInt and MinFrac the digits shown even
    // when they are zero. "#,##0.0#" gives 4, 2, 1 and 1, with Thousands set.
    int IntDigits = 0, FracDigits = 0, MinInt = 0, MinFrac = 0;
    bool Thousands = false, Scientific = false;
};

// Index of the closing quote of the quote at `open`, or `end` when it is missing.
int ClosingQuote(const QString& pattern, int open, int end)
{
    int close = open + 1;
    while (close < end && pattern[close] != pattern[open])
        ++close;
    return close;
}

TPatternSection ReadSection(const QString& pattern, int begin, int end)
{
    TPatternSection s;
    s.Items.reserve(16);
    int firstIntZero = -1, lastFracZero = -1;
    bool afterPoint = false;
    // Literals are kept as ranges of the pattern, not as copies, so they must be written with the
    // same pattern string; empty quotes add no item.
    auto literal = [&s](int from, int to) {
        if (to > from)
            s.Items.emplace_back(TPatternItem::Literal, from, to);
    };
    for (int i = begin; i < end; ++i) {
        QChar c = pattern[i];
        if (c == u'"' || c == u'\'') {
            int close = ClosingQuote(pattern, i, end);
            literal(i + 1, close);
            i = close;
        } else if (s.Scientific) {
            // Behind the exponent all is literal, even "0", "#" and commas; only quotes keep their
            // meaning.
            literal(i, i + 1);
        } else if (c == u'0' || c == u'#') {
            TPatternItem item(TPatternItem::Digit);
            item.Zero = c == u'0';
            s.Items.push_back(item);
            if (afterPoint) {
                if (item.Zero)
                    lastFracZero = s.FracDigits;
                ++s.FracDigits;
            } else {
                if (item.Zero && firstIntZero < 0)
                    firstIntZero = s.IntDigits;
                ++s.IntDigits;
            }
        } else if (c == u'.') {
            // The first point alone becomes an item; later ones vanish from the output.
            if (!afterPoint)
                s.Items.emplace_back(TPatternItem::Point);
            afterPoint = true;
        } else if (c == u',') {
            // A comma anywhere before an exponent switches the separators on; its own position
            // does not matter.
            s.Thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < end
            && (pattern[i + 1] == u'+' || pattern[i + 1] == u'-')) {
            TPatternItem item(TPatternItem::Exponent);
            item.Letter = c;
            item.PlusSign = pattern[i + 1] == u'+';
            i += 2;
            while (i < end && pattern[i] == u'0') {
                ++item.MinDigits;
                ++i;
            }
            // The zero loop stops one past the exponent, and the outer loop steps forward again,
            // so one step back keeps the next character from being lost.
            --i;
            item.MinDigits = std::min(item.MinDigits, 4);
            s.Items.push_back(item);
            s.Scientific = true;
        } else {
            literal(i, i + 1);
        }
    }
    // Each placeholder from the first "0" on is required, even a "#": "0##" shows 5 as "005". In
    // the fraction the same holds for those up to the last "0".
    s.MinInt = firstIntZero < 0 ? 0 : s.IntDigits - firstIntZero;
    s.MinFrac = lastFracZero + 1;
    return s;
}

// The pattern language shared by FormatFloat and FormatCurr. maxDigits: significant digits the
// value carries (15 for doubles, 19 for currency).
QString FormatPattern(const QString& pattern, TDecimalDigits d, int maxDigits, const TFormatSettings& fs)
{
    // Sections: positive;negative;zero. An empty section falls back to the first.
    int starts[3] = { 0, 0, 0 }, ends[3] = { 0, 0, 0 };
    int sections = 0, begin = 0;
    const int size = int(pattern.size());
    // Semicolons inside quotes are skipped. Text behind a third semicolon is ignored.
    for (int i = 0; i < size && sections < 3; ++i) {
        QChar c = pattern[i];
        if (c == u'"' || c == u'\'') {
            i = ClosingQuote(pattern, i, size);
        } else if (c == u';') {
            starts[sections] = begin;
            ends[sections++] = i;
            begin = i + 1;
        }
    }
    // With fewer than three semicolons the last section runs to the end of the pattern, so an
    // empty pattern still yields one section.
    if (sections < 3) {
        starts[sections] = begin;
        ends[sections++] = size;
    }
    auto nonEmpty = [&](int index) { return index < sections && ends[index] > starts[index]; };
    int chosen = 0;
    if (d.IsZero() && nonEmpty(2))
        chosen = 2;
    else if (d.Negative && !d.IsZero() && nonEmpty(1))
        chosen = 1;
    // A separate negative section brings its own marks, such as brackets, so the minus is added
    // only when the first section shows a negative value.
    bool minus = d.Negative && chosen == 0;
    TPatternSection s = ReadSection(pattern, starts[chosen], ends[chosen]);

    TTextOut out;
    auto putLiteral = [&](const TPatternItem& item) {
        for (int i = item.Begin; i < item.End; ++i)
            out.Put(pattern[i]);
    };
    // A section without placeholders shows just its literal text, neither the number nor a minus.
    if (s.IntDigits + s.FracDigits == 0 && !s.Scientific) {
        for (const TPatternItem& item : s.Items)
            if (item.Kind == TPatternItem::Literal)
                putLiteral(item);
        return out.Text();
    }
    // A number too long for fixed layout drops the whole pattern, literals included.
    if (!s.Scientific && d.Exponent > 18)
        return GeneralText(d, maxDigits, 0, fs.DecimalSeparator);

    // The digits to place: integer part (no leading zeros but those the pattern asks for) and
    // fraction (trailing zeros down to the pattern's minimum).
    std::string integer, fraction;
    int exponent = 0;
    if (s.Scientific) {
        d.RoundToSignificant(std::clamp(s.IntDigits + s.FracDigits, 1, maxDigits));
        // Leaves IntDigits digits before the point: 12345 with "00.0E+0" is rounded to 123, the
        // exponent is 5 - 2 = 3 and the text 12.3E+3.
        exponent = d.IsZero() ? 0 : d.Exponent - s.IntDigits;
        for (int i = 0; i < s.IntDigits; ++i)
            integer += DigitAt(d, i);
        for (int j = 0; j < s.FracDigits; ++j)
            fraction += DigitAt(d, s.IntDigits + j);
    } else {
        d.RoundToDecimals(s.FracDigits);
        int given = d.IsZero() ? 0 : std::max(d.Exponent, 0);
        // Fills up to the required digits: 5 with "000" gets two zeros. 0.5 with "#.0" gets none
        // and shows as ".5".
        integer.assign(size_t(std::max(s.MinInt - given, 0)), '0');
        for (int i = 0; i < given; ++i)
            integer += DigitAt(d, i);
        for (int j = 0; j < s.FracDigits; ++j)
            fraction += d.IsZero() ? '0' : DigitAt(d, d.Exponent + j);
    }
    // Zeros at optional places go: 1.5 with "0.0##" has the fraction "500" and keeps "5".
    while (int(fraction.size()) > s.MinFrac && fraction.back() == '0')
        fraction.pop_back();
    // The digits are already rounded, so a value that became zero loses its minus.
    if (minus && !d.IsZero())
        out.Put(u'-');

    bool thousands = s.Thousands && !s.Scientific;
    int length = int(integer.size());
    // 12345 with "00-00" has offset 1: the first placeholder writes "12", the next "3", then the
    // literal and "45" follow, giving "123-45". A negative offset leaves the first placeholders
    // empty.
    int offset = length - s.IntDigits; // digits beyond the placeholders go out at the first one
    auto putInteger = [&](int from, int to) {
        for (int idx = std::max(from, 0); idx < to; ++idx) {
            out.Put(char16_t(integer[size_t(idx)]));
            // Number of integer digits still to come; a separator follows when it is a positive
            // multiple of three, counted across any literals in between.
            int weight = length - 1 - idx;
            if (thousands && weight > 0 && weight % 3 == 0)
                out.Put(fs.ThousandSeparator);
        }
    };
    int intSeen = 0, fracSeen = 0;
    // With no integer placeholder there may still be integer digits, and they have to go out
    // before the point or exponent.
    bool integerDone = s.IntDigits == 0 && length == 0;
    for (const TPatternItem& item : s.Items) {
        switch (item.Kind) {
        case TPatternItem::Literal:
            putLiteral(item);
            break;
        case TPatternItem::Digit:
            if (intSeen < s.IntDigits) {
                int idx = offset + intSeen;
                // The first placeholder starts at 0 to bring along the digits that have no
                // placeholder of their own.
                putInteger(intSeen == 0 ? 0 : idx, idx + 1);
                if (++intSeen == s.IntDigits)
                    integerDone = true;
            } else {
                // Places whose zeros were trimmed write nothing, but fracSeen still advances to
                // keep the count in step.
                if (fracSeen < int(fraction.size()))
                    out.Put(char16_t(fraction[size_t(fracSeen)]));
                ++fracSeen;
            }
            break;
        case TPatternItem::Point:
        case TPatternItem::Exponent:
            // Reached with ".00", for example: 12.5 writes its "12" here and becomes "12.50".
            if (!integerDone) {
                putInteger(0, length);
                integerDone = true;
            }
            if (item.Kind == TPatternItem::Point) {
                // Without fraction digits the separator goes too, so 3 with "0.##" is "3".
                if (!fraction.empty())
                    out.Put(fs.DecimalSeparator);
            } else {
                out.Put(item.Letter);
                out.PutExponent(exponent, item.PlusSign, item.MinDigits);
            }
            break;
        }
    }
    return out.Text();
}

[[noreturn]] void InvalidInteger(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

[[noreturn]] void InvalidFloat(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

// The integer syntax: leading blanks, optional sign, decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X". Hexadecimal fills the bits of the kind (FFFFFFFF is -1 in 32 bits).
bool ScanInteger(const QString& text, int bits, int64_t& value)
{
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    // Blanks are skipped in front only; one at the end makes the text invalid, unlike in
    // ScanNumber.
    while (p < end && (*p == u' ' || *p == u'\t'))
        ++p;
    bool negative = false;
    if (p < end && (*p == u'+' || *p == u'-')) {
        negative = *p == u'-';
        ++p;
    }
    bool hex = false;
    if (p < end && (*p == u'$' || *p == u'x' || *p == u'X')) {
        hex = true;
        ++p;
    } else if (end - p >= 2 && *p == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        hex = true;
        p += 2;
    }
    // Refuses an empty text and a sign or prefix with nothing behind it.
    if (p == end)
        return false;
    uint64_t magnitude = 0;
    if (hex) {
        int digits = 0;
        for (; p < end; ++p) {
            int digit = HexDigitValue(*p);
            if (digit < 0)
                return false;
            // Leading zeros do not count, so "$00000000FF" still fits 32 bits. Stopping at 8 or 16
            // digits also keeps the multiplication from overflowing.
            if (magnitude != 0 || digit != 0)
                ++digits;
            if (digits > bits / 4)
                return false;
            magnitude = magnitude * 16 + uint64_t(digit);
        }
        int64_t signedValue = bits == 32 ? int64_t(int32_t(uint32_t(magnitude))) : int64_t(magnitude);
        value = negative ? int64_t(0 - uint64_t(signedValue)) : signedValue;
        // Negation can leave the 32-bit range: "-$80000000" gives 2147483648, which wraps back to
        // -2147483648.
        if (bits == 32)
            value = int32_t(uint32_t(uint64_t(value)));
        return true;
    }
    // The magnitude may be one higher with a minus: 2147483648 instead of 2147483647 in 32 bits.
    uint64_t limit = (uint64_t(1) << (bits - 1)) - (negative ? 0 : 1);
    for (; p < end; ++p) {
        char16_t c = p->unicode();
        if (c < u'0' || c > u'9')
            return false;
        uint64_t digit = c - u'0';
        // Tests before multiplying, so nothing overflows. After 214748364 a 7 passes, since (limit
        // - 7) / 10 is 214748364; an 8 gives 214748363 and fails.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

} // namespace

// FloatToStr for the common case: a normal double shown in fixed notation. False when the general
// path must decide (ties near the 15th digit, scientific notation, zero, subnormals, NaN, INF).
bool FastFloatToStr(double value, QChar decimalSeparator, QString& text)
{
    double magnitude = std::fabs(value);
    // Written as a negated condition so that NaN, which fails both comparisons, is turned away
    // too.
    if (!(magnitude >= std::numeric_limits<double>::min() && magnitude < 1e15))
        return false;
    char digits[32];
    int count = 0, exponent = 0;
    auto read = [&](const char* end) { // to_chars' scientific text in `digits`
        const char* e = end[-5] == 'e' ? end - 5 : end - 4;
        // The lambda can run twice, so the exponent starts anew.
        exponent = 0;
        for (const char* p = e + 2; p < end; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (e[1] == '-')
            exponent = -exponent;
        // Closes the gap of the point in place; each write lands one behind its read, so no digit
        // is lost.
        count = 1;
        for (const char* p = digits + 2; p < e; ++p)
            digits[count++] = *p;
    };
    read(std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::scientific).ptr);
    if (count > DoublePrecision) {
        // As in DecimalFromDouble: away from the half the shortest digits round like x.
        bool up = digits[DoublePrecision] >= '5';
        if (NearRoundingHalf(digits, count, DoublePrecision)) {
            // to_chars would round an exact tie to even, whereas the general path rounds it away
            // from zero.
            if (count == 16 && digits[15] == '5')
                return false; // maybe an exact tie
            read(std::to_chars(
                digits, digits + sizeof digits, magnitude, std::chars_format::scientific, DoublePrecision - 1)
                     .ptr);
            // to_chars has already rounded to 15 digits; rounding up again would add one too many.
            up = false;
        }
        count = DoublePrecision;
        if (up) {
            int i = count - 1;
            while (i >= 0 && digits[i] == '9')
                --i;
            if (i < 0)
                return false; // 9.99...: the general path carries
            ++digits[i];
            // The nines behind the raised digit became zeros and are cut off.
            count = i + 1;
        }
        while (count > 1 && digits[count - 1] == '0')
            --count;
    }
    int integerDigits = exponent + 1;
    // 0.0001 has integerDigits -3 and is the smallest power of ten handled here.
    if (integerDigits < -3 || integerDigits > DoublePrecision)
        return false;
    char16_t out[40];
    char16_t* p = out;
    if (value < 0)
        *p++ = u'-';
    if (integerDigits <= 0) {
        *p++ = u'0';
        *p++ = decimalSeparator.unicode();
        // One zero for each step below 0: 0.00012 has -3 and gets three behind the separator.
        for (int i = integerDigits; i < 0; ++i)
            *p++ = u'0';
        for (int i = 0; i < count; ++i)
            *p++ = char16_t(digits[i]);
    } else {
        for (int i = 0; i < integerDigits; ++i)
            *p++ = char16_t(i < count ? digits[i] : '0');
        if (count > integerDigits) {
            *p++ = decimalSeparator.unicode();
            for (int i = integerDigits; i < count; ++i)
                *p++ = char16_t(digits[i]);
        }
    }
    text = QString(reinterpret_cast<const QChar*>(out), p - out);
    return true;
}

QString FloatToStr(double value, const TFormatSettings& fs)
{
    QString text;
    if (FastFloatToStr(value, fs.DecimalSeparator, text))
        return text;
    if (!std::isfinite(value))
        return NonFinite(value);
    return GeneralText(DecimalFromDouble(value, DoublePrecision), DoublePrecision, 0, fs.DecimalSeparator);
}

QString CurrToStr(Currency value, const TFormatSettings& fs)
{
    TDecimalDigits d = DecimalFromCurrency(value);
    TTextOut out;
    if (d.Negative && !d.IsZero())
        out.Put(u'-');
    // Asks for exactly the decimals present, so 12.5000 shows as "12.5" and 1500 without a
    // separator. Large amounts do not turn scientific.
    PutFixed(out, d, std::max(0, d.Count - d.Exponent), QChar(), fs.DecimalSeparator);
    return out.Text();
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    // Taken before precision is cut to 15, so a request for 18 still shows long integers in fixed
    // form: 123456789012345678 becomes 123456789012346000.
    int integerLimit = std::clamp(precision, 1, 18);
    precision = std::clamp(precision, 1, DoublePrecision);
    TDecimalDigits d = DecimalFromDouble(value, precision);
    switch (format) {
    case TFloatFormat::ffGeneral:
        // In the general and exponent formats `digits` is the least number of exponent digits; in
        // the others it is the number of decimals.
        return GeneralText(d, precision, std::clamp(digits, 0, 4), fs.DecimalSeparator);
    case TFloatFormat::ffExponent: {
        TTextOut out;
        if (d.Negative && !d.IsZero())
            out.Put(u'-');
        PutScientific(out, d, precision, true, std::clamp(digits, 0, 4), fs.DecimalSeparator);
        return out.Text();
    }
    default:
        return FixedFormat(d, format, integerLimit, std::clamp(digits, 0, 18), fs);
    }
}

QString FormatFloat(const QString& pattern, double value, const TFormatSettings& fs)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    if (pattern.isEmpty())
        return FloatToStr(value, fs);
    return FormatPattern(pattern, DecimalFromDouble(value, DoublePrecision), DoublePrecision, fs);
}

QString FormatCurr(const QString& pattern, Currency value, const TFormatSettings& fs)
{
    if (pattern.isEmpty())
        return CurrToStr(value, fs);
    // Uses the exact digits of the currency value, without a double in between, so all 19 can be
    // shown.
    return FormatPattern(pattern, DecimalFromCurrency(value), 19, fs);
}

int32_t StrToInt(const QString& text)
{
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        InvalidInteger(text);
    return value;
}

int64_t StrToInt64(const QString& text)
{
    int64_t value = 0;
    if (!TryStrToInt64(text, value))
        InvalidInteger(text);
    return value;
}

bool TryStrToInt(const QString& text, int32_t& value)
{
    int64_t wide = 0;
    if (!ScanInteger(text, 32, wide))
        return false;
    // ScanInteger has kept the value within 32 bits, so narrowing loses nothing.
    value = int32_t(wide);
    return true;
}

bool TryStrToInt64(const QString& text, int64_t& value)
{
    return ScanInteger(text, 64, value);
}

int32_t StrToIntDef(const QString& text, int32_t fallback)
{
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : fallback;
}

double StrToFloat(const QString& text, const TFormatSettings& fs)
{
    double value = 0;
    if (!TryStrToFloat(text, value, fs))
        InvalidFloat(text);
    return value;
}

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs)
{
    std::string ascii;
    // from_chars knows only "." and no leading plus; ScanNumber's copy has the separator replaced
    // and the plus dropped.
    if (!ScanNumber(text, fs.DecimalSeparator, &ascii, nullptr))
        return false;
    double result = 0;
    auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow does not read.
        TDecimalDigits d;
        // from_chars reports overflow and underflow alike, so the text is read again for its size:
        // "1e400" has Exponent 401 and fails, "-1e-400" has -399 and gives negative zero.
        ScanNumber(text, fs.DecimalSeparator, nullptr, &d);
        if (d.Exponent > 0)
            return false;
        result = d.Negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != ascii.data() + ascii.size()) {
        return false;
    }
    value = result;
    return true;
}

Currency StrToCurr(const QString& text, const TFormatSettings& fs)
{
    Currency value;
    if (!TryStrToCurr(text, value, fs))
        InvalidFloat(text);
    return value;
}

bool TryStrToCurr(const QString& text, Currency& value, const TFormatSettings& fs)
{
    TDecimalDigits d;
    if (!ScanNumber(text, fs.DecimalSeparator, nullptr, &d))
        return false;
    // Goes from digits straight to currency, so "922337203685477.5807" keeps its last decimal,
    // which a double would lose. On a value out of range `value` is left at zero, while bad syntax
    // leaves it untouched.
    return CurrencyFromDecimal(d, value);
}

QString IntToHex(int64_t value, int digits)
{
    char buffer[24];
    // The unsigned view gives negative values all 16 digits: -1 is FFFFFFFFFFFFFFFF. `digits` only
    // pads with zeros and does not shorten.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, uint64_t(value), 16);
    TTextOut out;
    for (int n = int(result.ptr - buffer); n < std::clamp(digits, 0, 32); ++n)
        out.Put(u'0');
    // to_chars writes a to f in lower case; they are raised here.
    for (const char* p = buffer; p < result.ptr; ++p)
        out.Put(char16_t(*p >= 'a' ? *p - 'a' + 'A' : *p));
    return out.Text();
}

} // namespace Tarquil
