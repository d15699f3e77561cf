#pragma once

#include <QColor>
#include <QString>

namespace Tarquil {

// A colour as documents and published properties carry it: red + green × 256 + blue × 65536.
using TColor = int;

// The colour of a TColor; an invalid QColor for values outside 0..0xFFFFFF (the platform's system
// colours), which leave a control's own colour in place.
QColor ToQColor(TColor color);
// The TColor of a valid colour (its alpha ignored); -1 for an invalid one.
TColor ToTColor(const QColor& color);

// "#RRGGBB" or "RRGGBB" (blanks and control characters around ignored; the first "#" is dropped)
// as a colour. EConvertError when one of the three byte pairs is not two hexadecimal digits.
QColor HexToColor(const QString& text);

} // namespace Tarquil
