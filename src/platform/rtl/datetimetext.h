#pragma once

#include "formatsettings.h"

#include <QString>

namespace Tarquil {

// Date-times are doubles counting days from 1899-12-30; the fraction is the time of day.

// EConvertError when the parts do not make a date or time (years 1 to 9999), and when a value to
// decode lies outside those years or is not finite. A negative value's fraction is still the time
// after midnight: -1.5 is 1899-12-29 12:00.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, double& date);
bool TryEncodeTime(int hour, int minute, int second, int msec, double& time);
void DecodeDate(double date, int& year, int& month, int& day);
void DecodeTime(double date, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(double date); // 1 Sunday .. 7 Saturday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
double Now();
double Date();
double Time();

// The platform's date-time pattern language: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz am/pm ampm a/p c t tt "/" ":" and quoted text; "m" right after "h"/"hh"
// means minutes. Letters are matched without regard to case.
QString FormatDateTime(const QString& pattern, double dateTime, const TFormatSettings& fs = FormatSettings());
// "c": the short date format, then a blank and the long time format unless the time is exactly
// midnight.
QString DateTimeToStr(double dateTime, const TFormatSettings& fs = FormatSettings());
// A date value as text (the conversion of Value::AsString): as DateTimeToStr, but a time on day 0
// (1899-12-30) leaves the date out, so that a time alone reads "13:45:10" (and 0 "00:00:00").
QString VarDateToStr(double dateTime, const TFormatSettings& fs = FormatSettings());
QString DateToStr(double dateTime, const TFormatSettings& fs = FormatSettings()); // short date format
QString TimeToStr(double dateTime, const TFormatSettings& fs = FormatSettings()); // long time format

// Texts by the order of the short date format (the first of its letters y, m, d decides) and the
// separators of fs; blanks are allowed around every part. Two numbers are month and day (day and
// month for day-first formats) of the current year; years of one or two digits fall in the window of
// TwoDigitYearCenturyWindow years before the current one. A time is hours [":" minutes [":" seconds
// ["." milliseconds]]] with the AM/PM strings (or "AM"/"PM") before or after. StrToDateTime takes a
// date with an optional time, else a time alone; the whole text must be read.
// EConvertError "'X' is not a valid date" / "... valid time" / "... valid date and time".
double StrToDate(const QString& text, const TFormatSettings& fs = FormatSettings());
double StrToTime(const QString& text, const TFormatSettings& fs = FormatSettings());
double StrToDateTime(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(const QString& text, double& value, const TFormatSettings& fs = FormatSettings());

} // namespace Tarquil
