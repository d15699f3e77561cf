#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

namespace Tarquil {

// The process format settings that every number and date text goes through.
struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QString CurrencyString = QStringLiteral("$");
    int CurrencyFormat = 0; // positive currency: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 0; // negative currency, the platform's 0..15
    int CurrencyDecimals = 2;
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    QString LongDateFormat = QStringLiteral("yyyy/mm/dd");
    QString ShortTimeFormat = QStringLiteral("hh:nn:ss");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString ShortMonthNames[12]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    QString LongMonthNames[12] = { "January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December" };
    QString ShortDayNames[7] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    QString LongDayNames[7]
        = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
    int TwoDigitYearCenturyWindow = 50;
};

// The process-wide settings (the UI thread reads and writes them).
TFormatSettings& FormatSettings();

// Restores the defaults (for tests and start-up).
void ResetFormatSettings();

// The names of days and months and the currency format (sign, place, decimals) of the user's locale:
// the names from the locale `timeLocale`, the currency from `monetaryLocale` (glibc locale names such
// as "zh_TW.UTF-8"). A C or POSIX locale, or one that is not installed, stands for the locale of the
// ANSI code page `codePage` (zh_TW for 950, zh_CN for 936, ja_JP for 932 ...). What no installed
// locale gives stays as fs holds it; the separators and the date and time formats are not touched.
void ApplyLocale(
    TFormatSettings& fs, const QByteArray& timeLocale, const QByteArray& monetaryLocale, int codePage);

// ApplyLocale from the process locale (LC_TIME and LC_MONETARY as setlocale holds them) and the
// system's ANSI code page, into FormatSettings(). The program calls it once, at start.
void ApplyUserLocale();

// The settings key DATEFORMAT: short and long date formats become the value, the date separator
// "/", short and long time formats "hh:nn:ss", the time separator ":", "AM" and "PM".
void ApplyDateFormat(const QString& dateFormat);

} // namespace Tarquil
