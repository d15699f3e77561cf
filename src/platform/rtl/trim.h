#pragma once

#include <QString>

namespace Tarquil {

// Blanks and control characters (every code point up to U+0020) off both ends, the front or the end.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);

} // namespace Tarquil
