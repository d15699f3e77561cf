#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace Tarquil {

// The fonts of printed pages. Qt's PDF writer maps the glyphs of OpenType/CFF fonts (Noto CJK among
// them) through a ToUnicode table built from the font's character map in code point order, so
// 龍 comes out as the Kangxi radical U+2F93 and copied or searched text is wrong. Printed text
// therefore uses TrueType outlines only: a family whose font has CFF outlines is replaced by the
// print CJK font, and that font is the last fallback of every family list, ahead of the system's
// own fallback (which would pick Noto CJK again). The preview draws the same fonts, so that it
// shows the pages as they print.

// The installed TrueType CJK font used for printing; empty when none is installed (the families
// are then left as they are).
QString PrintCjkFamily();

// `families` as printed. An empty list stands for `base`'s family.
QStringList PrintFamilies(const QStringList& families, const QFont& base);

// `font` with its families as printed.
QFont PrintFont(const QFont& font);

} // namespace Tarquil
