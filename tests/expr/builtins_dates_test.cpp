/*
 * Checks the built-in date functions: clock, date parts, week numbers, calendar rules and
 * conversion between dates and text. A date is a count of days with the time as its fraction, so
 * 41850 is 2014/07/30 and 41850.5 is noon on that day.
 */
#include "builtins_fixture.h"

namespace Tarquil::Test {
namespace {

using TBuiltinsDatesTest = TBuiltinsTest;

TEST_F(TBuiltinsDatesTest, ClockAndParts)
{
    // The results hold only while the fixture's clock stands at 2014/07/30 13:45:10. July 30 is
    // day 181 + 30 = 211 of the year. Weekdays count from Monday as 1, and TDATE starts with 2014
    // - 1911 = 103.
    RunTable({
        { "DATE", "7:2014/07/30" },
        { "TODAY", "7:2014/07/30" },
        { "NOW", "7:2014/07/30 13:45:10" },
        { "HOUR(TIME)", "18:13" },
        { "TIME < 1", "11:True" },
        { "TDATE", "258:1030730" },
        { "DAY(NOW)", "18:30" },
        { "DAYOFMONTH(NOW)", "18:30" },
        { "MONTH(NOW)", "18:7" },
        { "YEAR(NOW)", "18:2014" },
        { "MINUTE(NOW)", "18:45" },
        { "SECOND(NOW)", "18:10" },
        { "DAYOFWEEK(NOW)", "18:3" }, // a Wednesday
        { "DAYOFWEEK(STR2DATE('2014/08/03'))", "18:7" }, // Sunday
        { "DAYOFYEAR(NOW)", "18:211" },
        { "DAYOFYEAR(STR2DATE('2016/12/31'))", "18:366" },
        { "DAY(41850)", "18:30" },
        { "DAY('2014/07/30')", "18:30" },
        { "DAY('x')", "error:Numeric error" },
        { "DAY(NULL)", "error:Numeric error" },
        { "YEAR(POWER(10, 9))", "error:Numeric error" },
    });
}

TEST_F(TBuiltinsDatesTest, IsoWeekAcrossYearEnds)
{
    // An ISO week belongs to the year that contains its Thursday, so the first days of January can
    // fall in week 52 or 53 and the last days of December in week 1. The last row shows that the
    // time of day is ignored.
    RunTable({
        { "WEEK(NOW)", "18:31" },
        { "WEEK(STR2DATE('2021/01/01'))", "18:53" }, // Friday: last week of 2020
        { "WEEK(STR2DATE('2021/01/04'))", "18:1" },
        { "WEEK(STR2DATE('2018/12/31'))", "18:1" }, // Monday: first week of 2019
        { "WEEK(STR2DATE('2015/12/31'))", "18:53" },
        { "WEEK(STR2DATE('2017/01/01'))", "18:52" },
        { "WEEK(STR2DATE('2014/07/30') + 0.99)", "18:31" },
    });
}

TEST_F(TBuiltinsDatesTest, CalendarRules)
{
    // 1900 divides by 100 but not by 400, so it is no leap year, while 2000 is one.
    RunTable({
        { "DaysInAMonth(2024, 2)", "18:29" },
        { "DaysInAMonth(2023, 2)", "18:28" },
        { "DaysInAMonth(1900, 2)", "18:28" },
        { "DaysInAMonth(2023, 12)", "18:31" },
        { "DaysInAMonth(2023, 13)", "error:Numeric error" },
        { "IsLeapYear(2000)", "11:True" },
        { "IsLeapYear(1900)", "11:False" },
        { "IsLeapYear(2024)", "11:True" },
    });
}

TEST_F(TBuiltinsDatesTest, DateText)
{
    // In patterns mm is the month and nn the minute. A null date gives an empty result, but a null
    // pattern is an error.
    RunTable({
        { "DateTimeToStr(NOW)", "258:2014/07/30 13:45:10" },
        { "DateTimeToStr(DATE)", "258:2014/07/30" }, // no time at midnight
        { "DateToStr(NOW)", "258:2014/07/30" },
        { "DATE2STR(NOW)", "258:2014/07/30" },
        { "TimeToStr(NOW)", "258:13:45:10" },
        { "TIME2STR(NOW)", "258:13:45:10" },
        { "DateToStr(NULL)", "<empty>" },
        { "MyDate(STR2DATE('2014/07/30'))", "258:2014-07-30" },
        { "MyDateTime(NOW)", "258:2014-07-30 13:45:10" },
        { "MyDateTime(NULL)", "<empty>" },
        { "FormatDateTime('dd.mm.yy hh:nn', NOW)", "258:30.07.14 13:45" },
        { "FormatDateTime('yyyy', NULL)", "<empty>" },
        { "FormatDateTime(NULL, NOW)", "error:Numeric error" },
        { "STR(DAY(NOW))", "258:30" },
    });
}

TEST_F(TBuiltinsDatesTest, ReadingDatesGivesDayCounts)
{
    // A time alone has day count 0, which is 1899/12/30, so DAY gives 30 and the sum is 12 + 100 *
    // 30 = 3012.
    RunTable({
        { "STR2DATE('2014/07/30')", "5:41850" },
        { "StrToDate('2014/07/30')", "5:41850" },
        { "STR2DATETIME('2014/07/30 12:00:00')", "5:41850.5" },
        { "StrToDateTime('2014/07/30')", "5:41850" },
        { "STR2DATE('30/07/2014')", "error:Numeric error" },
        { "STR2DATE('')", "error:Numeric error" },
        { "HOUR(StrToTime('12:00')) + 100 * DAY(StrToTime('12:00'))", "20:3012" },
        { "TYPE(StrToTime('12:00'))", "<empty>" }, // the date kind
        { "STR2TIME('25:00')", "error:Numeric error" },
    });
}

TEST_F(TBuiltinsDatesTest, DateFormatFromSettings)
{
    // Must be applied before the table runs, since the setting drives both reading and writing.
    // MyDate keeps its own fixed form.
    ApplyDateFormat(QStringLiteral("dd/mm/yyyy"));
    RunTable({
        { "STR2DATE('30/07/2014')", "5:41850" },
        { "DateToStr(NOW)", "258:30/07/2014" },
        { "MyDate(NOW)", "258:2014-07-30" },
    });
}

} // namespace
} // namespace Tarquil::Test
