/*
 * Converts colours between the integer form, with red in the lowest byte, hexadecimal text with
 * red first, and QColor.
 */
#include "color.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/trim.h"

namespace Tarquil {

namespace {

// "1F" gives 1 * 16 + 15 = 31; a pair cut short by the end of the text is refused like a wrong
// digit.
int HexByte(const QString& text, qsizetype at)
{
    const QString pair = text.mid(at, 2);
    const int high = pair.size() == 2 ? HexDigitValue(pair[0]) : -1;
    const int low = pair.size() == 2 ? HexDigitValue(pair[1]) : -1;
    if (high < 0 || low < 0)
        throw EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(pair));
    return high * 16 + low;
}

} // namespace

QColor ToQColor(TColor color)
{
    if (color < 0 || color > 0xFFFFFF)
        return QColor();
    // 0x0080FF gives red 255, green 128 and blue 0.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor ToTColor(const QColor& color)
{
    if (!color.isValid())
        return -1;
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QColor HexToColor(const QString& text)
{
    QString hex = Trim(text);
    const qsizetype hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        hex.remove(hash, 1);
    // Read left to right, so the error names the first bad pair; characters after the sixth are
    // ignored.
    const int red = HexByte(hex, 0);
    const int green = HexByte(hex, 2);
    const int blue = HexByte(hex, 4);
    return QColor(red, green, blue);
}

} // namespace Tarquil
