/*
 * Keeps the single process-wide settings object, built with its defaults on first use and changed
 * in place, so references taken earlier see every update.
 */
#include "formatsettings.h"

namespace Tarquil {

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

void ResetFormatSettings()
{
    FormatSettings() = TFormatSettings();
}

void ApplyDateFormat(const QString& dateFormat)
{
    TFormatSettings& fs = FormatSettings();
    // Number, currency and day or month name settings keep their current values.
    fs.ShortDateFormat = dateFormat;
    fs.LongDateFormat = dateFormat;
    fs.DateSeparator = u'/';
    fs.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.TimeSeparator = u':';
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
}

} // namespace Tarquil
