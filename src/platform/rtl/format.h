#pragma once

#include "formatsettings.h"
#include "value.h"

#include <QList>
#include <QString>

namespace Tarquil {

// The platform's Format: directives "%" [index ":"] ["-"] [width] ["." precision] type, with
// type one of d u e f g n m p s x, "*" for width or precision from the arguments, "%%" for "%".
// Each argument is checked against its directive: an integer for d u x, a number for e f g n m,
// a text for s (any other kind: EConvertError "Format 'P' invalid or incompatible with argument");
// a missing argument raises EConvertError too.
QString Format(const QString& pattern, const QList<Value>& args, const TFormatSettings& fs = FormatSettings());

} // namespace Tarquil
