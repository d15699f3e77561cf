#pragma once

#include "formatsettings.h"
#include "value.h"

#include <QList>
#include <QString>

namespace Tarquil {

// The platform's Format: directives "%" [index ":"] ["-"] [width] ["." precision] type, with
// type one of d u e f g n m p s x, "*" for width or precision from the arguments, "%%" for "%".
// The index counts from 0; the directives after it go on from there. Each argument is checked
// against its directive: an integer kind for d u x p and "*", a floating kind (single, double,
// currency, time stamp with offset, BCD) for e f g n m, any other value for s (written as its text);
// otherwise, and for a broken directive, EConvertError "Format 'P' invalid or incompatible with
// argument". A missing argument raises EConvertError "No argument for format 'P'".
QString Format(
    const QString& pattern, const QList<Value>& args, const TFormatSettings& fs = FormatSettings());

} // namespace Tarquil
