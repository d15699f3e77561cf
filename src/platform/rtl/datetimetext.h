#pragma once

#include "formatsettings.h"

#include <QString>

namespace Tarquil {

// Date-times are doubles counting days from 1899-12-30; the fraction is the time of day.

// EConvertError when the parts do not make a date or time.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, double& date);
bool TryEncodeTime(int hour, int minute, int second, int msec, double& time);
void DecodeDate(double date, int& year, int& month, int& day);
void DecodeTime(double date, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(double date);  // 1 Sunday .. 7 Saturday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
double Now();
double Date();
double Time();

// The platform's date-time pattern language: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz am/pm ampm a/p c t tt "/" ":" and quoted text; "m" right after "h"/"hh"
// means minutes. Letters are matched without regard to case.
QString FormatDateTime(const QString& pattern, double dateTime, const TFormatSettings& fs = FormatSettings());
// Date and time by the short formats; the time is left out at midnight.
QString DateTimeToStr(double dateTime, const TFormatSettings& fs = FormatSettings());
QString DateToStr(double dateTime, const TFormatSettings& fs = FormatSettings());
QString TimeToStr(double dateTime, const TFormatSettings& fs = FormatSettings());

// Texts by the order of the short date format and the separators of fs.
// EConvertError "'X' is not a valid date" / "... valid time" / "... valid date and time".
double StrToDate(const QString& text, const TFormatSettings& fs = FormatSettings());
double StrToTime(const QString& text, const TFormatSettings& fs = FormatSettings());
double StrToDateTime(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());

} // namespace Tarquil
