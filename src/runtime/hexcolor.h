#pragma once

#include <QColor>
#include <QString>

namespace Tarquil {

// "#RRGGBB" or "RRGGBB" (blanks and control characters around ignored; the first "#" is dropped)
// as a colour. EConvertError when one of the three byte pairs is not two hexadecimal digits.
QColor HexToColor(const QString& text);

} // namespace Tarquil
