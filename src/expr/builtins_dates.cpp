/*
 * Date and time built-ins on day counts, where the whole part is the day and the fraction the time
 * of day. Handlers that need the present moment read BuiltinNow, so a replaced clock drives them
 * all. Those that take a date read it through DateArg and so accept a number or a text. Calendar
 * and clock parts go back as words.
 */
#include "expr/builtins_clock.h"
#include "expr/builtins_p.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

#include <cmath>

namespace Tarquil::Builtins {

namespace {

// Turns the rtl's count from Sunday = 1 into one from Monday = 1 to Sunday = 7. Sunday: (1 + 5) %
// 7 + 1 = 7; Monday: (2 + 5) % 7 + 1 = 1.
int IsoDayOfWeek(double date)
{
    return (DayOfWeek(date) + 5) % 7 + 1;
}

int Year(double date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return y;
}

int IsoWeek(double date)
{
    // The week belongs to the year of its Thursday.
    const double thursday = std::floor(date) - IsoDayOfWeek(date) + 4;
    // 1 January 2021 is a Friday, so its Thursday is 31 December 2020 and the count starts at 1
    // January 2020. The distance is 365 days, 365 / 7 cuts to 52, and the week is 53.
    const double first = EncodeDate(Year(thursday), 1, 1);
    return int((thursday - first) / 7) + 1;
}

// Decodes once and lets the callback pick the part, so the handlers differ only in the value they
// return.
template <typename Part> Value DatePart(const Value& v, Part part)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(DateArg(v), y, m, d);
    return Word(part(y, m, d));
}

// The milliseconds are decoded but not handed on, so 23.9 seconds read as 23.
template <typename Part> Value TimePart(const Value& v, Part part)
{
    int h = 0, n = 0, s = 0, z = 0;
    DecodeTime(DateArg(v), h, n, s, z);
    return Word(part(h, n, s));
}

Value Today()
{
    // Dropping the fraction leaves midnight of the current day.
    return Value::FromDate(std::floor(BuiltinNow()));
}

} // namespace

void AddDateBuiltins(TBuiltinTable& t)
{
    t.Add("DATE", TStFunction0Param(Today));
    t.Add("TODAY", TStFunction0Param(Today));
    t.Add("NOW", TStFunction0Param([] { return Value::FromDate(BuiltinNow()); }));
    t.Add("TIME", TStFunction0Param([] {
        // The clock is read once, so that both terms of the subtraction belong to the same moment.
        const double now = BuiltinNow();
        return Value::FromDate(now - std::floor(now));
    }));
    t.Add("TDATE", TStFunction0Param([] {
        int y = 0, m = 0, d = 0;
        DecodeDate(BuiltinNow(), y, m, d);
        // The year is written less 1911 and each part has at least two digits: 5 March 2024 gives
        // 113, 03 and 05, joined to "1130305".
        return Value(Format(QStringLiteral("%2.2d%2.2d%2.2d"), { Value(y - 1911), Value(m), Value(d) }));
    }));

    const TStFunction1Param day
        = [](const Value& v) { return DatePart(v, [](int, int, int d) { return d; }); };
    t.Add("DAY", day);
    t.Add("DAYOFMONTH", day);
    t.Add("MONTH",
        TStFunction1Param([](const Value& v) { return DatePart(v, [](int, int m, int) { return m; }); }));
    t.Add("YEAR",
        TStFunction1Param([](const Value& v) { return DatePart(v, [](int y, int, int) { return y; }); }));
    t.Add("HOUR",
        TStFunction1Param([](const Value& v) { return TimePart(v, [](int h, int, int) { return h; }); }));
    t.Add("MINUTE",
        TStFunction1Param([](const Value& v) { return TimePart(v, [](int, int n, int) { return n; }); }));
    t.Add("SECOND",
        TStFunction1Param([](const Value& v) { return TimePart(v, [](int, int, int s) { return s; }); }));
    t.Add("DAYOFWEEK", TStFunction1Param([](const Value& v) {
        const double date = DateArg(v);
        Year(date); // range check
        return Word(IsoDayOfWeek(date));
    }));
    t.Add("DAYOFYEAR", TStFunction1Param([](const Value& v) {
        // The time of day goes first, so the difference is a whole number of days. The 1 added
        // below makes 1 January day 1 and 1 February day 32.
        const double date = std::floor(DateArg(v));
        return Word(int(date - EncodeDate(Year(date), 1, 1)) + 1);
    }));
    t.Add("WEEK", TStFunction1Param([](const Value& v) {
        const double date = DateArg(v);
        // Called for its range check, as in DAYOFWEEK. IsoWeek decodes only the Thursday of the
        // week, which can lie up to three days from the date itself.
        Year(date);
        return Word(IsoWeek(date));
    }));
    t.Add("DaysInAMonth", TStFunction2Param([](const Value& year, const Value& month) {
        const int m = Int(month);
        // The month is checked before the lookup, so that a bad one raises an error that names it.
        if (m < 1 || m > 12)
            throw EConvertError(QStringLiteral("Invalid month %1").arg(Value(m).AsString()));
        return Word(DaysInMonth(Int(year), m));
    }));
    t.Add("IsLeapYear", TStFunction1Param([](const Value& v) { return Value(IsLeapYear(Int(v))); }));

    // Null is tested first because DateArg would raise on it; the date and time formatters below
    // keep the same rule.
    const TStFunction1Param dateTimeToStr
        = [](const Value& v) { return v.IsNull() ? Value() : Value(DateTimeToStr(DateArg(v))); };
    const TStFunction1Param dateToStr
        = [](const Value& v) { return v.IsNull() ? Value() : Value(DateToStr(DateArg(v))); };
    const TStFunction1Param timeToStr
        = [](const Value& v) { return v.IsNull() ? Value() : Value(TimeToStr(DateArg(v))); };
    t.Add("DateTimeToStr", dateTimeToStr);
    t.Add("DateToStr", dateToStr);
    t.Add("DATE2STR", dateToStr);
    t.Add("TimeToStr", timeToStr);
    t.Add("TIME2STR", timeToStr);
    t.Add("MyDate", TStFunction1Param([](const Value& v) {
        return v.IsNull() ? Value() : Value(FormatDateTime(QStringLiteral("yyyy-mm-dd"), DateArg(v)));
    }));
    t.Add("MyDateTime", TStFunction1Param([](const Value& v) {
        return v.IsNull() ? Value()
                          : Value(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:mm:ss"), DateArg(v)));
    }));
    t.Add("FormatDateTime", TStFunction2Param([](const Value& pattern, const Value& v) {
        return v.IsNull() ? Value() : Value(FormatDateTime(Text(pattern), DateArg(v)));
    }));

    // Read as dates but handed back as day counts.
    const TStFunction1Param strToDate = [](const Value& v) { return Value(StrToDate(Text(v))); };
    const TStFunction1Param strToDateTime = [](const Value& v) { return Value(StrToDateTime(Text(v))); };
    // Unlike the two handlers above, this one keeps the date kind for its result.
    const TStFunction1Param strToTime = [](const Value& v) { return Value::FromDate(StrToTime(Text(v))); };
    t.Add("StrToDate", strToDate);
    t.Add("STR2DATE", strToDate);
    t.Add("StrToDateTime", strToDateTime);
    t.Add("STR2DATETIME", strToDateTime);
    t.Add("StrToTime", strToTime);
    t.Add("STR2TIME", strToTime);
}

} // namespace Tarquil::Builtins
