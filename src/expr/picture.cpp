/*
 * Builds a picture from a field format and lays raw text under a picture, one character per
 * position. BuildPicture turns digit counts into runs of placeholders, and FormatPicture walks
 * such a picture outward from the "." and checks along the way whether a significant digit falls
 * away. Neither function keeps state between calls, so a built picture can be used for many
 * values. Only a digit lost under a "#" picture leads to a report, which goes through WriteLog and
 * does not stop the result from being returned.
 */
#include "picture.h"

#include "platform/rtl/exceptions.h"

#include <algorithm>
#include <cstdio>

namespace Tarquil {

namespace {

// Only the ASCII digits count, because BuildPicture subtracts '0' from the character to get its
// value.
bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsNonZeroDigit(QChar c)
{
    return c >= QLatin1Char('1') && c <= QLatin1Char('9');
}

// Calling an empty std::function would throw, so an empty log is tested first and the line goes to
// stderr.
void WriteLog(const TPictureLog& log, const QString& line)
{
    if (log)
        log(line);
    else
        std::fprintf(stderr, "tarquil: %s\n", line.toUtf8().constData());
}

} // namespace

QString BuildPicture(const QString& format, uint8_t mode)
{
    // The test minds letter case, and a ready picture is returned here before digits are counted,
    // so the digits in it stay as literal positions.
    if (format.contains(QLatin1Char('X')) || format.contains(QLatin1Char('#'))) {
        QString picture = format;
        picture.removeIf([](QChar c) {
            return c == QLatin1Char('A') || c == QLatin1Char('C') || c == QLatin1Char('N')
                || c == QLatin1Char('Z');
        });
        return picture;
    }
    const bool commas = format.contains(QLatin1Char('C'));
    const QChar placeholder = mode == pmText ? QLatin1Char('X') : QLatin1Char('#');
    // What goes in front is gathered back to front, so that nothing is inserted.
    QString front, back;
    // Each side counts its own placeholders, so the commas are spaced from the "." outward. "C8.2"
    // in number mode gathers "###,###,##" in front, which is reversed to "##,###,###", and the
    // result is "##,###,###.##".
    int before = 0, after = 0; // placeholders on each side of the "."
    bool dot = false;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        if (format[i] == QLatin1Char('.')) {
            dot = true;
            back += QLatin1Char('.');
            ++i;
            continue;
        }
        if (!IsDigit(format[i])) {
            ++i;
            continue;
        }
        // The count is capped at one above the limit, so a long run of digits cannot overflow the
        // int and still fails the width check below.
        int count = 0;
        for (; i < n && IsDigit(format[i]); ++i)
            count = std::min(count * 10 + (format[i].unicode() - '0'), MaxPictureWidth + 1);
        if (before + after + count > MaxPictureWidth)
            throw EConvertError(
                QStringLiteral("Picture '%1' is wider than %2 characters").arg(format).arg(MaxPictureWidth));
        int& placed = dot ? after : before;
        QString& side = dot ? back : front;
        for (int k = 0; k < count; ++k) {
            // The comma goes in before the 4th, 7th, 10th placeholder of a side, so none ever
            // stands at the outer end of a run.
            ++placed;
            if (commas && placed > 3 && placed % 3 == 1)
                side += QLatin1Char(',');
            side += placeholder;
        }
    }
    std::reverse(front.begin(), front.end());
    if (format.contains(QLatin1Char('N')))
        front.prepend(QLatin1Char('-'));
    return front + back;
}

QString FormatPicture(const QString& value, const QString& picture, const TPictureLog& log)
{
    QString result;
    const qsizetype length = value.size();
    // An "X" anywhere decides the branch, even beside "#". Other picture positions use up the
    // value's character without showing either: "1234" through "XX-XX" gives "124".
    if (picture.contains(QLatin1Char('X'))) {
        for (qsizetype k = 0; k < picture.size(); ++k)
            if (picture[k] == QLatin1Char('X') && k < length)
                result += value[k];
    } else {
        // Example: "-1,234.5" through "#,###.##" takes 4, 3, 2 under "#", the comma under the
        // comma and 1 under "#". The fraction adds ".50" and the sign goes in front, giving
        // "-1234.50".
        bool lost = false;
        // Integer part, right to left: each picture position takes one character of the value.
        const qsizetype valueDot = value.indexOf(QLatin1Char('.'));
        const qsizetype integerEnd = valueDot < 0 ? length : valueDot;
        const qsizetype pictureDot = picture.indexOf(QLatin1Char('.'));
        qsizetype v = integerEnd; // characters of the integer part not yet taken
        QString digits;
        // A digit is significant from the first non-zero digit of the integer part on.
        qsizetype firstSignificant = integerEnd;
        // Leading zeros may fall away unreported. An integer part of zeros alone leaves
        // firstSignificant at integerEnd, so none of its digits counts as lost.
        for (qsizetype i = 0; i < integerEnd; ++i)
            if (IsNonZeroDigit(value[i])) {
                firstSignificant = i;
                break;
            }
        auto dropped = [&](qsizetype i) { return IsDigit(value[i]) && i >= firstSignificant; };
        for (qsizetype k = pictureDot < 0 ? picture.size() : pictureDot; k > 0; --k) {
            // The sign takes no picture position; it is put in front once both parts are done.
            if (v == 0 || value[v - 1] == QLatin1Char('-'))
                break;
            if (picture[k - 1] == QLatin1Char('#'))
                digits += value[v - 1];
            else
                lost = lost || dropped(v - 1);
            --v;
        }
        // Whatever the picture was too short to reach still stands at 0 to v - 1, and a
        // significant digit there is lost too.
        for (qsizetype i = 0; i < v && !lost; ++i)
            lost = dropped(i);
        std::reverse(digits.begin(), digits.end());
        result = digits;
        // Fraction, left to right from the value's "." (its last character when it has none).
        if (pictureDot >= 0) {
            // A value without "." starts at its last character, so that the picture's "." uses up
            // that step and every "#" after it lies past the end: "12" through "##.##" gives
            // "12.00". For an empty value `at` starts at -1, hence the lower bound in the loop.
            qsizetype at = valueDot < 0 ? length - 1 : valueDot;
            for (qsizetype k = pictureDot; k < picture.size(); ++k, ++at) {
                const bool hash = picture[k] == QLatin1Char('#');
                if (at >= 0 && at < length)
                    result += hash ? value[at] : picture[k];
                else
                    result += hash ? QLatin1Char('0') : picture[k];
            }
        }
        // A fraction digit is lost when it or a digit after it is not zero.
        if (valueDot >= 0) {
            // Trailing zeros don't count: "1.500" through "#.#" loses nothing, while "1.505" does.
            // A picture without "." has no place for a fraction, so k is set past its end.
            qsizetype lastSignificant = -1;
            for (qsizetype i = length - 1; i > valueDot; --i)
                if (IsNonZeroDigit(value[i])) {
                    lastSignificant = i;
                    break;
                }
            for (qsizetype i = valueDot + 1; i <= lastSignificant && !lost; ++i) {
                const qsizetype k = pictureDot < 0 ? picture.size() : pictureDot + (i - valueDot);
                lost = IsDigit(value[i]) && (k >= picture.size() || picture[k] != QLatin1Char('#'));
            }
        }
        if (value.contains(QLatin1Char('-')))
            result.prepend(QLatin1Char('-'));
        if (lost)
            WriteLog(
                log, QStringLiteral("Picture '%1' drops significant digits of '%2'").arg(picture, value));
    }
    if (picture.contains(QLatin1Char('#')) && result.size() < picture.size())
        result = result.rightJustified(picture.size());
    return result;
}

} // namespace Tarquil
