/*
 * Expands a pattern in one left-to-right pass: literal text is copied, and each "%" starts a
 * directive that is parsed, matched with an argument and returned as padded text. The read
 * position and the next argument index are shared by the parsing methods, so a "*" width, a "*"
 * precision and the value itself are taken from the arguments in that order. Every error throws,
 * so a caller gets the whole text or none.
 */
#include "format.h"

#include "exceptions.h"
#include "floattext.h"

#include <cstdint>
#include <optional>

namespace Tarquil {

namespace {

// Widths and precisions beyond this are taken as a broken pattern, not as a request for memory.
constexpr int MaxFieldSize = 32767;

// The kinds that e f g n m accept and s refuses. Integer kinds are not among them, so an integer
// given to "%f" raises the error instead of being converted.
bool IsFloatKind(VarKind kind)
{
    switch (kind) {
    case varSingle:
    case varDouble:
    case varCurrency:
    case varSQLTimeStampOffset:
    case varFMTBcd:
        return true;
    default:
        return false;
    }
}

// Good for one Run, since the position and argument index are not reset. The pattern, arguments
// and settings are held by reference and must outlive it.
class TFormatter {
public:
    TFormatter(const QString& pattern, const QList<Value>& args, const TFormatSettings& fs)
        : FPattern(pattern)
        , FArgs(args)
        , FFs(fs)
    {
    }

    QString Run();

private:
    const QString& FPattern;
    const QList<Value>& FArgs;
    const TFormatSettings& FFs;
    qsizetype FPos = 0;
    int FArgIndex = 0;

    [[noreturn]] void Invalid() const
    {
        throw EConvertError(
            QStringLiteral("Format '%1' invalid or incompatible with argument").arg(FPattern));
    }
    // Past the end this gives the null character, which matches no digit or mark, so the parsing
    // code can look ahead without checking bounds.
    QChar Peek() const { return FPos < FPattern.size() ? FPattern[FPos] : QChar(); }
    const Value& NextArg()
    {
        // An explicit index is not checked against the argument count when parsed; this test
        // catches it.
        if (FArgIndex < 0 || FArgIndex >= FArgs.size())
            throw EConvertError(QStringLiteral("No argument for format '%1'").arg(FPattern));
        return FArgs[FArgIndex++];
    }
    // Digits or "*" (an integer argument); nothing when neither is there.
    std::optional<int> Number()
    {
        if (Peek() == u'*') {
            ++FPos;
            const Value& arg = NextArg();
            if (!IsIntegerKind(arg.Kind()))
                Invalid();
            const int64_t v = arg.RawInt();
            // Tested in 64 bits before narrowing, so a huge argument cannot wrap into an
            // acceptable width.
            if (v > MaxFieldSize || v < -MaxFieldSize)
                Invalid();
            return int(v);
        }
        if (!(Peek() >= u'0' && Peek() <= u'9'))
            return std::nullopt;
        int v = 0;
        while (Peek() >= u'0' && Peek() <= u'9') {
            v = v * 10 + (Peek().unicode() - '0');
            // Checking after each digit keeps v at or below 32767 before the next multiplication,
            // so a long run of digits cannot overflow int.
            if (v > MaxFieldSize)
                Invalid();
            ++FPos;
        }
        return v;
    }
    QString Directive();
};

// The sign is not counted as a digit: "-5" with precision 3 becomes "-005". A precision of -1 adds
// nothing.
QString WithMinDigits(QString digits, int precision)
{
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits.remove(0, 1);
    if (precision > digits.size())
        digits = QString(precision - digits.size(), u'0') + digits;
    return negative ? u'-' + digits : digits;
}

QString TFormatter::Directive()
{
    // "%" [index ":"] ["-"] [width] ["." precision] type
    std::optional<int> first = Number();
    // A leading number is an index or a width, and only the next character tells which: in "%1:5d"
    // the 1 selects the argument and the 5 is read below as width, while in "%5d" the 5 is already
    // the width.
    if (first && Peek() == u':') {
        ++FPos;
        // Possible only when the index came from "*".
        if (*first < 0)
            Invalid();
        FArgIndex = *first;
        first.reset();
    }
    bool left = false;
    int width = 0;
    if (first) {
        width = *first;
    } else {
        if (Peek() == u'-') {
            ++FPos;
            left = true;
        }
        width = Number().value_or(0);
    }
    // A negative width from "*" justifies to the left.
    if (width < 0) {
        left = true;
        width = -width;
    }
    // -1 means no precision was given, while a bare "." means 0. A negative value from "*" has the
    // same effect as none in the cases below.
    int precision = -1;
    if (Peek() == u'.') {
        ++FPos;
        precision = Number().value_or(0);
    }
    // Reached by a pattern that stops early, such as "%" or "%-5".
    if (FPos >= FPattern.size())
        Invalid();
    const QChar type = FPattern[FPos++].toLower();

    QString text;
    switch (type.unicode()) {
    case 'd':
    case 'u':
    case 'x':
    case 'p': {
        const Value& arg = NextArg();
        if (!IsIntegerKind(arg.Kind()))
            Invalid();
        const int64_t v = arg.RawInt();
        // The width matters only for negative values: -1 under "%x" gives eight F digits, or
        // sixteen for varInt64.
        const bool wide = arg.Kind() == varInt64;
        // Negative values read as unsigned of the argument's width.
        const uint64_t bits = wide ? uint64_t(v) : uint64_t(uint32_t(v));
        // Precision is a minimum digit count here: 255 under "%.4x" gives "00FF". The pointer form
        // ignores it and pads to 8 or 16 digits.
        if (type == u'd')
            text = WithMinDigits(QString::number(v), precision);
        else if (type == u'u')
            text = WithMinDigits(QString::number(v < 0 ? bits : uint64_t(v)), precision);
        else if (type == u'x')
            text = WithMinDigits(QString::number(v < 0 ? bits : uint64_t(v), 16).toUpper(), precision);
        else
            text = QString::number(v < 0 ? bits : uint64_t(v), 16)
                       .toUpper()
                       .rightJustified(wide ? 16 : 8, u'0');
        break;
    }
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm': {
        const Value& arg = NextArg();
        if (!IsFloatKind(arg.Kind()))
            Invalid();
        const double v = arg.AsDouble();
        if (type == u'e' || type == u'g') {
            // For e and g, precision counts significant digits, from 1 to 15; the 3 passed on is
            // the minimum number of exponent digits.
            if (precision < 0 || precision > 15)
                precision = 15;
            if (precision == 0)
                precision = 1;
            text = FloatToStrF(
                v, type == u'e' ? TFloatFormat::ffExponent : TFloatFormat::ffGeneral, precision, 3, FFs);
        } else {
            // For f, n and m, precision counts decimals instead, and only m takes its default from
            // the settings.
            if (precision < 0)
                precision = type == u'm' ? FFs.CurrencyDecimals : 2;
            if (precision > 18)
                precision = 18;
            const TFloatFormat f = type == u'f' ? TFloatFormat::ffFixed
                : type == u'n'                  ? TFloatFormat::ffNumber
                                                : TFloatFormat::ffCurrency;
            // The fixed 18 is the limit of integer digits before the general format takes over:
            // "%.2n" of 1234.5 gives "1,234.50" with the default settings.
            text = FloatToStrF(v, f, 18, precision, FFs);
        }
        break;
    }
    case 's': {
        const Value& arg = NextArg();
        if (IsIntegerKind(arg.Kind()) || IsFloatKind(arg.Kind()) || arg.IsArray())
            Invalid();
        text = arg.AsString();
        // For text, precision is a maximum length: "abcdef" under "%.3s" gives "abc".
        if (precision >= 0 && precision < text.size())
            text.truncate(precision);
        break;
    }
    default:
        Invalid();
    }
    // Width only pads and never cuts: 42 under "%-5d" gets three blanks after it, under "%5d"
    // three before.
    if (width > text.size())
        text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
    return text;
}

QString TFormatter::Run()
{
    QString result;
    const qsizetype n = FPattern.size();
    while (FPos < n) {
        const qsizetype next = FPattern.indexOf(u'%', FPos);
        if (next < 0) {
            result += QStringView(FPattern).mid(FPos);
            break;
        }
        result += QStringView(FPattern).mid(FPos, next - FPos);
        FPos = next + 1;
        // Handled before any directive is parsed, so "%%" uses up no argument.
        if (Peek() == u'%') {
            result += u'%';
            ++FPos;
            continue;
        }
        // The position now stands after the type letter. Inserted text is not scanned again, so a
        // "%" inside an argument stays as it is.
        result += Directive();
    }
    return result;
}

} // namespace

QString Format(const QString& pattern, const QList<Value>& args, const TFormatSettings& fs)
{
    // A new formatter per call starts at the first argument; arguments left over are ignored.
    return TFormatter(pattern, args, fs).Run();
}

} // namespace Tarquil
