/*
 * Checks the conversion between calendar parts, day serials held in a double, and text, in both
 * directions. The whole part of a serial counts days from 1899-12-30 and the fraction is the time
 * of day, also on the negative side. Encoding is tested first and then supplies the expected
 * values of the parsing tests. Most calls use the process-wide settings and some pass a
 * TFormatSettings of their own. One test changes the process-wide settings and has to reset them
 * before it ends, because the other tests count on the defaults.
 */
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/exceptions.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarquil;

namespace {

// 2014-07-30 (a Wednesday) 15:04:05.007
const double Sample = 41850.0 + (((15 * 60 + 4) * 60 + 5) * 1000 + 7) / 86400000.0;

} // namespace

TEST(DateTimeText, EncodeAndDecodeAgreeAcrossTheRange)
{
    struct Case {
        int Y, M, D;
        double Serial;
    };
    // Day 2 is 1900-01-01 because 1899-12-31 is day 1. The 2000 and 1600 rows sit on and just
    // after the leap day of a century year divisible by 400.
    const Case cases[] = {
        { 1899, 12, 30, 0 },
        { 1900, 1, 1, 2 },
        { 2014, 7, 30, 41850 },
        { 2000, 2, 29, 36585 },
        { 1, 1, 1, -693593 },
        { 9999, 12, 31, 2958465 },
        { 1600, 3, 1, -109511 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Serial) << c.Y << "-" << c.M << "-" << c.D;
        // For 0001-01-01 the argument is -693593.75 and the day must still be -693593. Rounding
        // down would give -693594, which is the day before.
        int y = 0, m = 0, d = 0;
        // Away from day zero: on the negative side the fraction is the time too.
        DecodeDate(c.Serial < 0 ? c.Serial - 0.75 : c.Serial + 0.75, y, m, d);
        // Packing the parts into one number lets a single comparison cover all three: 2014-07-30
        // becomes 20140730.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.Y * 10000 + c.M * 100 + c.D) << c.Serial;
    }
    int h = 0, n = 0, s = 0, ms = 0;
    // Near 41850 a double resolves about 7e-12 of a day, far finer than a millisecond (about
    // 1.2e-8), so rounding recovers the 7 ms. Cutting off instead could yield 6.
    DecodeTime(Sample, h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 150405007);
    EXPECT_NEAR(EncodeTime(15, 4, 5, 7), Sample - 41850.0, 1e-12);
}

TEST(DateTimeText, NegativeDatesKeepTheTimeForward)
{
    // -1.5 is 1899-12-29 at noon, not at midnight of the 28th.
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(-1.5, y, m, d);
    DecodeTime(-1.5, h, n, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), -1.5), QStringLiteral("1899/12/29 12:00"));
    // The date part gives -1 and the half day has to be subtracted from it. Adding it would give
    // -0.5, which is noon of 1899-12-30.
    EXPECT_EQ(StrToDateTime(QStringLiteral("1899/12/29 12:00")), -1.5);
    // The last millisecond of a day rounds into the next day, not to 24:00.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), 41850.9999999999),
        QStringLiteral("2014/07/31 00:00:00"));
}

TEST(DateTimeText, DayOfWeekAndCalendarRules)
{
    // Days are numbered from Sunday as 1 to Saturday as 7.
    EXPECT_EQ(DayOfWeek(41850), 4); // Wednesday
    EXPECT_EQ(DayOfWeek(0), 7); // Saturday
    // The day here is -1, the Friday before day zero. A C++ remainder of a negative number is
    // negative or zero, so the result has to be wrapped back into 1 to 7.
    EXPECT_EQ(DayOfWeek(-1.5), 6); // Friday
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    // A month outside 1 to 12 yields 0 days instead of an exception.
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(DateTimeText, InvalidPartsAndValuesRaise)
{
    double v = 0;
    EXPECT_FALSE(TryEncodeDate(2014, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    EXPECT_THROW(EncodeDate(2014, 13, 1), EConvertError);
    EXPECT_THROW(EncodeTime(1, 2, 3, 1000), EConvertError);
    int y = 0, m = 0, d = 0;
    // NaN and 1e300 have no integer day number, and converting them to an integer type is
    // undefined in C++, so they must be refused before that step.
    EXPECT_THROW(DecodeDate(std::numeric_limits<double>::quiet_NaN(), y, m, d), EConvertError);
    EXPECT_THROW(DecodeDate(1e300, y, m, d), EConvertError);
    EXPECT_THROW(FormatDateTime(QStringLiteral("yyyy"), -1e9), EConvertError);
    // Patterns without date or time parts do not look at the value.
    EXPECT_EQ(
        FormatDateTime(QStringLiteral("'x'"), std::numeric_limits<double>::infinity()), QStringLiteral("x"));
}

TEST(DateTimeText, FormatDateTimeGoldenStrings)
{
    const double morning = 41850.0 + 9.0 / 24 + 5.0 / 1440;
    // The texts are UTF-8 bytes. A hex escape swallows all hex digits after it, so the expected
    // text with the year sign is split in two before its 7; joined, the escape would take in that
    // digit.
    struct Case {
        const char* Pattern;
        double Value;
        const char* Expected;
    };
    // An am/pm marker switches the hour to the 12-hour clock even though it comes after the hour,
    // so the formatter has to know about it before it writes the hour: 15:04 gives "3:04 pm" and
    // midnight gives "12 am". The literal markers keep the case of the pattern, while ampm takes
    // its text from the settings. A quote left open runs to the end of the pattern.
    const Case cases[] = {
        { "yyyy/mm/dd hh:nn:ss.zzz", Sample, "2014/07/30 15:04:05.007" },
        { "hh:mm", Sample, "15:04" }, // m after h: minutes
        { "h:m", Sample, "15:4" },
        { "hh:mm:ss mm", Sample, "15:04:05 07" }, // only right after h
        { "mm/dd hh 'at' mm", Sample, "07/30 15 at 04" },
        { "d/m/yy", Sample, "30/7/14" },
        { "y yyy", Sample, "14 2014" },
        { "ddd dddd mmm mmmm", Sample, "Wed Wednesday Jul July" },
        { "DDDD MMMM YYYY", Sample, "Wednesday July 2014" },
        { "z zzz", Sample, "7 007" },
        { "h:nn am/pm", Sample, "3:04 pm" },
        { "h:nn AM/PM", morning, "9:05 AM" },
        { "hh a/p", Sample, "03 p" },
        { "hh ampm", Sample, "03 PM" },
        { "h am/pm", 41850.0, "12 am" },
        { "hh", Sample, "15" }, // no marker: 24-hour clock
        { "'yyyy' \"mm\" yyyy", Sample, "yyyy mm 2014" },
        { "yyyy 'open", Sample, "2014 open" },
        { "c", Sample, "2014/07/30 15:04:05" },
        { "c", 41850.0, "2014/07/30" },
        { "", Sample, "2014/07/30 15:04:05" },
        { "ddddd t", Sample, "2014/07/30 15:04:05" },
        { "dddddd tt", Sample, "2014/07/30 15:04:05" },
        { "yyyy\xE5\xB9\xB4m\xE6\x9C\x88", Sample,
            "2014\xE5\xB9\xB4"
            "7\xE6\x9C\x88" },
        { "[#]", Sample, "[#]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Pattern), c.Value), QString::fromUtf8(c.Expected))
            << c.Pattern;
}

TEST(DateTimeText, FormatDateTimeFollowsTheSettings)
{
    TFormatSettings fs;
    fs.DateSeparator = u'-';
    fs.TimeSeparator = u'.';
    fs.TimeAMString = QStringLiteral("a.m.");
    fs.TimePMString = QStringLiteral("p.m.");
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongTimeFormat = QStringLiteral("hh:nn");
    // The "/" and ":" of a pattern stand for the separators of the settings and are not copied
    // literally.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn ampm"), Sample, fs),
        QStringLiteral("2014-07-30 03.04 p.m."));
    EXPECT_EQ(DateTimeToStr(Sample, fs), QStringLiteral("30-07-2014 15.04"));
    EXPECT_EQ(DateToStr(Sample, fs), QStringLiteral("30-07-2014"));
    EXPECT_EQ(TimeToStr(Sample, fs), QStringLiteral("15.04"));

    // A format that names itself stops after two levels instead of recursing.
    fs.ShortDateFormat = QStringLiteral("ddddd|c");
    // The outer ddddd brings in "ddddd|c". Inside it both ddddd and c write nothing, so only the
    // bar is left.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), 41850, fs), QStringLiteral("|"));
}

TEST(DateTimeText, DateTimeToStrLeavesOutMidnight)
{
    EXPECT_EQ(DateTimeToStr(41850), QStringLiteral("2014/07/30"));
    EXPECT_EQ(DateTimeToStr(Sample), QStringLiteral("2014/07/30 15:04:05"));
    // One millisecond past midnight still prints a time, though it reads 00:00:00: the value
    // decides, not the text shown.
    EXPECT_EQ(DateTimeToStr(41850 + 1 / 86400000.0), QStringLiteral("2014/07/30 00:00:00"));
    EXPECT_EQ(DateToStr(Sample), QStringLiteral("2014/07/30"));
    EXPECT_EQ(TimeToStr(41850), QStringLiteral("00:00:00"));
    EXPECT_EQ(TimeToStr(0.5), QStringLiteral("12:00:00"));
}

TEST(DateTimeText, StrToDateByTheShortFormatsOrder)
{
    // Texts without a year take the current one, so those expected serials cannot be constants.
    const int year = QDate::currentDate().year();
    struct Case {
        const char* Format;
        const char* Text;
        double Expected;
    };
    // The number of digits typed decides about the century: "14" becomes 2014 and "99" becomes
    // 1999, but "0014" stays year 14. Blanks around the parts and one closing separator are
    // accepted.
    const Case cases[] = {
        { "yyyy/mm/dd", "2014/07/30", 41850 },
        { "yyyy/mm/dd", " 2014 / 7 / 30 ", 41850 },
        { "yyyy/mm/dd", "2014/7/30/", 41850 },
        { "yyyy/mm/dd", "14/07/30", 41850 }, // two-digit year in the window
        { "yyyy/mm/dd", "0014/07/30", EncodeDate(14, 7, 30) },
        { "yyyy/mm/dd", "07/30", EncodeDate(year, 7, 30) },
        { "dd/mm/yyyy", "30/07/2014", 41850 },
        { "dd/mm/yyyy", "30/07", EncodeDate(year, 7, 30) },
        { "mm/dd/yyyy", "07/30/2014", 41850 },
        { "mm/dd/yyyy", "7/30/99", EncodeDate(1999, 7, 30) },
    };
    for (const Case& c : cases) {
        TFormatSettings fs;
        fs.ShortDateFormat = QString::fromLatin1(c.Format);
        EXPECT_EQ(StrToDate(QString::fromLatin1(c.Text), fs), c.Expected) << c.Format << " " << c.Text;
    }

    const char* bad[] = { "", "abc", "2014/13/01", "2014/02/29", "2014-07-30", "2014/07/30x", "20140/07/30",
        "2014/07/30 10:00", "2014//30" };
    for (const char* text : bad) {
        // The odd start value proves that a failed parse leaves the output variable untouched.
        double v = 123;
        EXPECT_FALSE(TryStrToDate(QString::fromLatin1(text), v)) << text;
        EXPECT_EQ(v, 123) << text;
    }
    try {
        StrToDate(QStringLiteral("abc"));
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid date"));
    }
}

TEST(DateTimeText, StrToTimeWithSeparatorsAndAmPm)
{
    struct Case {
        const char* Text;
        int H, N, S, Ms;
    };
    // A lone number is the hour. With a marker, 12 AM is hour 0 and 12 PM stays 12, while other PM
    // hours gain 12.
    const Case cases[] = {
        { "15:04:05", 15, 4, 5, 0 },
        { "15:04", 15, 4, 0, 0 },
        { "7", 7, 0, 0, 0 },
        { "3:04 PM", 15, 4, 0, 0 },
        { "PM 3:04", 15, 4, 0, 0 },
        { "3:04 pm", 15, 4, 0, 0 },
        { "12:00 AM", 0, 0, 0, 0 },
        { "12 PM", 12, 0, 0, 0 },
        { " 10:30:15.250 ", 10, 30, 15, 250 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StrToTime(QString::fromLatin1(c.Text)), EncodeTime(c.H, c.N, c.S, c.Ms)) << c.Text;

    // A marker limits the hour to 1 to 12, so "13:00 PM" and "0 AM" fail. A separator with nothing
    // after it fails too.
    const char* bad[] = { "", "25:00", "13:00 PM", "0 AM", "10:", "10:30:", "ten", "10:30 xx", "10-30" };
    for (const char* text : bad) {
        double v = 0;
        EXPECT_FALSE(TryStrToTime(QString::fromLatin1(text), v)) << text;
    }
    EXPECT_THROW(StrToTime(QStringLiteral("25:00")), EConvertError);

    TFormatSettings fs;
    fs.TimeSeparator = u'.';
    fs.TimePMString = QStringLiteral("\u4E0B\u5348");
    // The dot is the time separator here, so "3.04" means 3 hours 4 minutes, and the marker may
    // stand in front.
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("\u4E0B\u5348 3.04"), fs), EncodeTime(15, 4, 0, 0));
}

TEST(DateTimeText, StrToDateTimeTakesDateTimeOrTimeAlone)
{
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("2014/07/30 15:04:05")), 41850 + EncodeTime(15, 4, 5, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("2014/07/30 3:04 PM")), 41850 + EncodeTime(15, 4, 0, 0));
    EXPECT_EQ(StrToDateTime(QStringLiteral("2014/07/30")), 41850);
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("15:04")), EncodeTime(15, 4, 0, 0));
    // What DateTimeToStr writes reads back.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(Sample)), 41850 + EncodeTime(15, 4, 5, 0));

    double v = 0;
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("2014/07/30 xx"), v));
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("2014/07/30 25:00"), v));
    try {
        StrToDateTime(QStringLiteral("soon"));
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'soon' is not a valid date and time"));
    }
}

TEST(DateTimeText, ProcessSettingsFollowTheDateFormatKey)
{
    ApplyDateFormat(QStringLiteral("dd/mm/yyyy"));
    // Both results are taken while the day-first format is in force; they are compared after the
    // reset.
    const double date = StrToDate(QStringLiteral("30/07/2014"));
    const QString text = DateTimeToStr(Sample);
    ResetFormatSettings();
    EXPECT_EQ(date, 41850);
    EXPECT_EQ(text, QStringLiteral("30/07/2014 15:04:05"));
}

TEST(DateTimeText, ClockIsCoherent)
{
    // The order of the three readings matters. If midnight passes between them, now may belong to
    // the next day, and the bound from the later Date() call still holds.
    const double before = Date();
    const double now = Now();
    const double after = Date();
    EXPECT_EQ(before, std::floor(before));
    EXPECT_GE(now, before);
    EXPECT_LT(now, after + 1.0);
    EXPECT_GE(Time(), 0.0);
    EXPECT_LT(Time(), 1.0);
}
