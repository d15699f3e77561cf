#pragma once

#include <QChar>
#include <QString>

#include <vector>

namespace Tarquil {

// An edit mask of the platform's language, as a Qt input mask.
//
// The platform's mask has up to three fields separated by ";": the mask itself, "0" when the text
// leaves the literals out (anything else keeps them), and the blank character ("_" when absent).
// Its characters: "0" a required digit, "9" an optional digit, "#" an optional digit or sign, "L"/"l"
// a required/optional letter, "A"/"a" a required/optional letter or digit, "C"/"c" a required/
// optional character, ">" and "<" upper and lower case, "<>" no case change, "\" the next character
// as a literal, ":" and "/" the time and date separators, "_" a blank, "!" optional characters as
// leading blanks (Qt has no such mode: dropped). Anything else is a literal.
struct TQtEditMask {
    // QLineEdit's input mask with its blank character ("0000/00/00;_"); empty for no mask.
    QString InputMask;
    // The text keeps the literals.
    bool SaveLiterals = true;
    QChar Blank = u'_';
    // One entry per position of the edit's display text: true where the mask shows a literal.
    std::vector<bool> Literal;

    bool IsEmpty() const { return InputMask.isEmpty(); }
};

TQtEditMask TranslateEditMask(const QString& mask);

// The text a masked edit gives, from what it displays: blanks as spaces, the literals only when
// SaveLiterals. Without a mask the display text itself.
QString MaskedText(const TQtEditMask& mask, const QString& displayText);

// True when the display text holds no character of the user's: only literals and blanks.
bool IsBlankMaskText(const TQtEditMask& mask, const QString& displayText);

} // namespace Tarquil
