#pragma once

// Pictures of fixed-position text fields: a field's format ("8.2", "C8.2", "N5", or
// a ready picture such as "XX-XX") becomes a picture of placeholders, through which the raw text
// cut from a line is reshaped. Both work on texts only.

#include <QString>

#include <cstdint>
#include <functional>

namespace Tarquil {

// The placeholder of built pictures: "X" for text fields, "#" for all others.
enum TPictureMode : uint8_t { pmText = 1, pmNumber = 3 };

// A format holding "X" or "#" already is a picture: it comes back without its "A", "C", "N"
// and "Z". Otherwise each run of digits n adds n placeholders, at the front before the first "."
// and at the end after it; "C" anywhere puts "," before every third placeholder counted from the
// "." outward, "N" anywhere puts "-" in front; other characters are skipped ("ABC" gives "").
// A built picture holds at most MaxPictureWidth placeholders: EConvertError beyond.
QString BuildPicture(const QString& format, uint8_t mode);
constexpr int MaxPictureWidth = 1024;

// Receives the line that reports a dropped digit.
using TPictureLog = std::function<void(const QString&)>;

// A picture holding "X" keeps the value's characters at its "X" positions. Otherwise the value's
// integer part is laid right to left under the picture (every position takes one character, only
// "#" keeps it), the fraction left to right from the "." (past the value's end "#" gives "0"),
// and a "-" anywhere in the value goes in front. A picture holding "#" pads the result with
// blanks at the front to its length. Files are laid out to these rules, so a digit that falls
// under a "," or outside the picture is lost ("1234" through "#,###" gives "  234"): each result
// that loses a significant digit is reported through `log` (stderr when it is empty).
QString FormatPicture(const QString& value, const QString& picture, const TPictureLog& log = {});

} // namespace Tarquil
