/*
 * Fixes the exact results of converting doubles, Currency and integers to text and back, mostly
 * through tables of input and expected output. Two rounding rules run side by side: numbers
 * written as text round ties away from zero, while values turned into Currency round ties to even.
 * Currency results are compared as raw integers, so no floating point error can hide in the check.
 * For bad input, the Try functions return false and the others throw. A run over random doubles
 * compares FloatToStr with the standard library's correctly rounded digits.
 */
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "qstringprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

using namespace Tarquil;

namespace {

// Raw counts ten-thousandths, so Cur(15000) is 1.5 and Cur(1) is 0.0001.
Currency Cur(int64_t raw)
{
    return Currency::FromRaw(raw);
}

TEST(FloatToStr, GoldenTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The text has at most 15 significant digits with trailing zeros dropped, so 0.1 + 0.2 gives
    // 0.3. The exponent form starts at 1e15 and below 0.0001: 123456789012345 stays plain while
    // 1e15 becomes 1E15. Negative zero loses its sign.
    struct Row {
        double Value;
        const char* Text;
    } rows[] = {
        { 0, "0" },
        { -0.0, "0" },
        { 1e20, "1E20" },
        { 0.000015, "1.5E-5" },
        { 0.1 + 0.2, "0.3" },
        { 0.0001, "0.0001" },
        { 0.00001, "1E-5" },
        { -1.5, "-1.5" },
        { 100, "100" },
        { 123456789012345.0, "123456789012345" },
        { 1e15, "1E15" },
        { 1.0 / 3, "0.333333333333333" },
        { 2.0 / 3, "0.666666666666667" },
        { 1234567.125, "1234567.125" },
        { 1234567890123.125, "1234567890123.13" }, // an exact tie rounds away from zero
        { -1234567890123.125, "-1234567890123.13" },
        { 9.999999999999999, "10" },
        { std::numeric_limits<double>::max(), "1.79769313486232E308" },
        { 5e-324, "4.94065645841247E-324" },
        { std::nan(""), "NAN" },
        { inf, "INF" },
        { -inf, "-INF" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(FloatToStr(row.Value), QString::fromUtf8(row.Text)) << row.Text;
}

// FloatToStr's 15 digits are x correctly rounded, whichever path the digits took.
TEST(FloatToStr, AgreesWithCorrectRoundingOnRandomDoubles)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(1, 10);
    std::uniform_int_distribution<int> exponent(-8, 17);
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 200000; ++i) {
        // Three values in four have magnitudes from 1e-8 to 1e18, which spans both switches
        // between plain and exponent form. The fourth is built from 64 random bits and can have
        // any exponent, or be infinite or not a number, which the next check skips.
        double x = i % 4 == 3 ? std::bit_cast<double>(bits(random))
                              : mantissa(random) * std::pow(10, exponent(random));
        if (!std::isfinite(x))
            continue;
        if (i % 2)
            x = -x;
        // An exact tie at the 16th digit rounds away from zero: like the next double outwards.
        char exact[64];
        auto exactEnd
            = std::to_chars(exact, exact + sizeof exact, std::fabs(x), std::chars_format::scientific, 40).ptr;
        std::string digits(exact, std::find(exact, exactEnd, 'e'));
        // Removing the point makes the indexes count significant digits: index 14 is the 15th, the
        // last one kept, and index 15 is the first one dropped. A tie is a 5 there with nothing
        // but zeros after it.
        digits.erase(1, 1);
        bool tie = digits[15] == '5' && digits.find_first_not_of('0', 16) == std::string::npos;
        // The target x * 2 lies farther from zero on the same side, so this steps outwards for
        // either sign. One step past the tie is enough for to_chars to round the way FloatToStr
        // does.
        double rounded = tie ? std::nextafter(x, x * 2) : x;
        char buffer[40];
        // Precision 14 counts digits after the point, which makes 15 significant digits with the
        // one before it.
        auto end
            = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::scientific, 14).ptr;
        double expected = 0;
        std::from_chars(buffer, end, expected);
        QString text = FloatToStr(x);
        // The two are compared as numbers because FloatToStr may write plainly what to_chars
        // writes with an exponent.
        ASSERT_EQ(StrToFloat(text), expected) << std::string(buffer, end) << " " << text.toStdString();
    }
}

TEST(FloatToStr, UsesTheDecimalSeparator)
{
    TFormatSettings fs;
    // Only the decimal separator changes. The result has no thousands separator, since FloatToStr
    // does not group digits.
    fs.DecimalSeparator = u',';
    EXPECT_EQ(FloatToStr(1234.5, fs), QStringLiteral("1234,5"));
    EXPECT_EQ(FloatToStr(1.5e-7, fs), QStringLiteral("1,5E-7"));
}

TEST(FloatToStrF, Formats)
{
    // Fixed and number formats fall back to the exponent form when the integer part needs more
    // digits than Precision: 1e16 has 17, so it is written out at 18 but becomes 1E16 at 15. A
    // negative value that rounds to zero loses its sign, and currency puts negatives in
    // parentheses.
    struct Row {
        double Value;
        TFloatFormat Format;
        // Precision is the number of significant digits and is applied first: 1.23456789 at 4
        // becomes 1.235, and 6 Digits then pad it to 1.235000. This also makes 2.675 round to
        // 2.68, although the double lies just below it. In the exponent forms, Digits is the least
        // number of exponent digits.
        int Precision, Digits;
        const char* Text;
    } rows[] = {
        { 1234.5, TFloatFormat::ffFixed, 15, 2, "1234.50" },
        { 1234.5, TFloatFormat::ffNumber, 15, 2, "1,234.50" },
        { 1234567.891, TFloatFormat::ffNumber, 15, 0, "1,234,568" },
        { 1234.5, TFloatFormat::ffExponent, 4, 2, "1.235E+03" },
        { -0.00012, TFloatFormat::ffExponent, 3, 0, "-1.20E-4" },
        { 0, TFloatFormat::ffExponent, 3, 2, "0.00E+00" },
        { 1234.5678, TFloatFormat::ffGeneral, 6, 0, "1234.57" },
        { 0.125, TFloatFormat::ffGeneral, 2, 0, "0.13" }, // an exact tie
        { 0.0625, TFloatFormat::ffFixed, 15, 3, "0.063" },
        { 1234567, TFloatFormat::ffGeneral, 4, 2, "1.235E06" },
        { 2.675, TFloatFormat::ffFixed, 15, 2, "2.68" },
        { -0.001, TFloatFormat::ffFixed, 15, 2, "0.00" },
        { 1.23456789, TFloatFormat::ffFixed, 4, 6, "1.235000" },
        { 1e20, TFloatFormat::ffFixed, 15, 2, "1E20" },
        { 1e16, TFloatFormat::ffFixed, 18, 2, "10000000000000000.00" },
        { 1e16, TFloatFormat::ffFixed, 15, 2, "1E16" },
        { 1234.5, TFloatFormat::ffCurrency, 15, 2, "$1,234.50" },
        { -1234.5, TFloatFormat::ffCurrency, 15, 2, "($1,234.50)" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(FloatToStrF(row.Value, row.Format, row.Precision, row.Digits), QString::fromUtf8(row.Text))
            << row.Text;
}

TEST(FormatFloat, GoldenTexts)
{
    // A 0 prints a digit even where the value has none, while a # prints nothing, so 0 under
    // "#.##" gives an empty text. With E+ the exponent's sign is always written, with E- only when
    // negative. Two zeros before the point take two digits: 1234 under "00.0e+0" is 12.3e+2. An
    // empty pattern, or a value as large as 1e20, gives the general text instead.
    struct Row {
        // Semicolons separate the sections for positive, negative and zero values. An empty
        // section falls back to the first, and the minus sign is then added: -1234 under
        // "#,##0.00;;Zero" gives -1,234.00. Quoted text is copied as it is, semicolons included,
        // and an unclosed quote runs to the end.
        const char* Pattern;
        double Value;
        const char* Text;
    } rows[] = {
        { "#,##0.00", 1234.5, "1,234.50" },
        { "0", 1234, "1234" },
        { "0", -1234, "-1234" },
        { "0", 0.5, "1" },
        { "0", 0, "0" },
        { "0.00", 0.5, "0.50" },
        { "#.##", 1234, "1234" },
        { "#.##", 0.5, ".5" },
        { "#.##", 0, "" },
        { "#,##0.00", 0, "0.00" },
        { "#,##0.00;(#,##0.00)", -1234, "(1,234.00)" },
        { "#,##0.00;;Zero", -1234, "-1,234.00" },
        { "#,##0.00;;Zero", 0, "Zero" },
        { "0.000E+00", 1234, "1.234E+03" },
        { "0.000E+00", -1234, "-1.234E+03" },
        { "0.000E+00", 0.5, "5.000E-01" },
        { "0.000E+00", 0, "0.000E+00" },
        { "#.###E-0", 1234, "1.234E3" },
        { "#.###E-0", 0.5, "5E-1" },
        { "#.###E-0", 0, "0E0" },
        { "00.0e+0", 1234, "12.3e+2" },
        { "00000", 12, "00012" },
        { "0,000", 5, "0,005" },
        { "#,##0", 1234567, "1,234,567" },
        { "#,##0", -1234567, "-1,234,567" },
        { "0.##", 1, "1" },
        { "0.##", 1.5, "1.5" },
        { ".00", 12.5, "12.50" },
        { "00-00", 1234, "12-34" },
        { "\"$\"#,##0.00", 1234.5, "$1,234.50" },
        { "'a;b' 0", 7, "a;b 7" },
        { "#,###\" KB\"", 2096628, "2,096,628 KB" },
        { "0 'open", 5, "5 open" },
        { "0.00", 2.675, "2.68" },
        { "0.00", -0.001, "0.00" },
        { "0.00", 0.125, "0.13" },
        { "0.00", -0.125, "-0.13" },
        { "0.0000000000", 0.1 + 0.2, "0.3000000000" },
        { "#,##0.00", 1e20, "1E20" },
        { "", 1.5, "1.5" },
        { "'fixed'", 5, "fixed" },
        { "0;-0;", 0, "0" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(row.Pattern), row.Value), QString::fromUtf8(row.Text))
            << row.Pattern << " " << row.Value;
}

TEST(FormatFloat, UsesTheSeparatorsOfTheSettings)
{
    TFormatSettings fs;
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u'.';
    // In the pattern the comma and the point keep their fixed roles. The settings only choose the
    // characters written in the result.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234567.891, fs), QStringLiteral("1.234.567,89"));
}

TEST(CurrencyText, CurrToStrAndFormatCurrAreExact)
{
    EXPECT_EQ(CurrToStr(Cur(15000)), QStringLiteral("1.5"));
    EXPECT_EQ(CurrToStr(Cur(-30000)), QStringLiteral("-3"));
    EXPECT_EQ(CurrToStr(Cur(1)), QStringLiteral("0.0001"));
    EXPECT_EQ(CurrToStr(Cur(0)), QStringLiteral("0"));
    // The 19 digits at both ends of the range are more than a double can hold, so a detour through
    // double would change the last ones. The lowest value also has no positive counterpart in 64
    // bits.
    EXPECT_EQ(CurrToStr(Cur(INT64_MIN)), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(
        FormatCurr(QStringLiteral("#,##0.0000"), Cur(INT64_MAX)), QStringLiteral("922,337,203,685,477.5807"));
    // 1.005 is an exact tie here and goes away from zero, to 1.01, unlike the rounding into
    // Currency tested below.
    EXPECT_EQ(FormatCurr(QStringLiteral("0.00"), Cur(10050)), QStringLiteral("1.01"));
    EXPECT_EQ(FormatCurr(QStringLiteral("0.00;(0.00)"), Cur(-10050)), QStringLiteral("(1.01)"));
    EXPECT_EQ(FormatCurr(QString(), Cur(12345)), QStringLiteral("1.2345"));
}

TEST(StrToInt, ReadsThePlatformSyntax)
{
    // Leading spaces are accepted but trailing ones are not. Hexadecimal digits may fill all 32
    // bits and are then read as a bit pattern, so $FFFFFFFF is -1, while the decimal 2147483648 is
    // out of range.
    struct Row {
        const char* Text;
        int32_t Value;
    } valid[] = {
        { "12", 12 },
        { "  -7", -7 },
        { "+3", 3 },
        { "$FF", 255 },
        { "0x1f", 31 },
        { "xA", 10 },
        { "-$10", -16 },
        { "$FFFFFFFF", -1 },
        { "2147483647", INT32_MAX },
        { "-2147483648", INT32_MIN },
        { "007", 7 },
    };
    for (const Row& row : valid) {
        int32_t value = 0;
        EXPECT_TRUE(TryStrToInt(QString::fromUtf8(row.Text), value)) << row.Text;
        EXPECT_EQ(value, row.Value) << row.Text;
    }
    for (const char* text : { "", " ", "12 ", "1.5", "2147483648", "-2147483649", "abc", "$", "0x",
             "$123456789", "1e3", "--1", "12a" }) {
        int32_t value = 0;
        EXPECT_FALSE(TryStrToInt(QString::fromUtf8(text), value)) << text;
    }
    try {
        StrToInt(QStringLiteral("abc"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid integer value"));
    }
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 9), 9);
}

TEST(StrToInt, SixtyFourBits)
{
    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), INT64_MAX);
    EXPECT_EQ(StrToInt64(QStringLiteral("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(StrToInt64(QStringLiteral("$FFFFFFFFFFFFFFFF")), -1);
    // The same text gives -1 as a 32-bit integer. Here it leaves the upper half clear and stays
    // positive.
    EXPECT_EQ(StrToInt64(QStringLiteral("$FFFFFFFF")), 4294967295LL);
    // One above the maximum still fits an unsigned 64-bit number, so this tests the signed limit,
    // and the next two lines test overflow of the 64 bits themselves.
    EXPECT_THROW(StrToInt64(QStringLiteral("9223372036854775808")), EConvertError);
    EXPECT_THROW(StrToInt64(QStringLiteral("20000000000000000000")), EConvertError); // past 64 bits
    EXPECT_THROW(StrToInt64(QStringLiteral("$1FFFFFFFFFFFFFFFF")), EConvertError);
}

TEST(StrToFloat, ReadsTheNumberSyntax)
{
    // Unlike integers, floats may have blanks on both sides. A number too small for a double is
    // read as 0, but one too large, such as 1e400, is refused.
    struct Row {
        const char* Text;
        double Value;
    } valid[] = {
        { " 1.5 ", 1.5 },
        { "-2e3", -2000 },
        { "+.5", 0.5 },
        { "1.", 1 },
        { "1E-400", 0 },
        { "0.1", 0.1 },
        { "1.7976931348623157e308", std::numeric_limits<double>::max() },
        { "\t3\t", 3 },
    };
    for (const Row& row : valid) {
        // Starting from -1 keeps the row that expects 0 from passing on a value that was never
        // written.
        double value = -1;
        EXPECT_TRUE(TryStrToFloat(QString::fromUtf8(row.Text), value)) << row.Text;
        EXPECT_EQ(value, row.Value) << row.Text;
    }
    // INF and NAN are refused although FloatToStr writes them, so those texts do not read back.
    // Thousands separators are refused too.
    for (const char* text : { "", " ", ".", "1,000", "1e", "1e+", "abc", "1.2.3", "1e400", "--1", "INF",
             "NAN", "1 2", "$10", "0x10" }) {
        double value = 0;
        EXPECT_FALSE(TryStrToFloat(QString::fromUtf8(text), value)) << text;
    }
    try {
        StrToFloat(QStringLiteral("abc"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid floating point value"));
    }
    TFormatSettings fs;
    fs.DecimalSeparator = u',';
    EXPECT_EQ(StrToFloat(QStringLiteral("1,5"), fs), 1.5);
    // The separator is replaced, not added to: with a comma set, the point is no longer accepted.
    EXPECT_THROW(StrToFloat(QStringLiteral("1.5"), fs), EConvertError);
}

TEST(StrToCurr, ReadsExactlyAndRoundsHalfToEven)
{
    // The fifth decimal decides the rounding. 0.00015 is 1.5 raw units and goes to 2, and 0.000250
    // is 2.5 and also goes to 2. In 0.000250001 the last digit breaks the tie and gives 3, so
    // digits far behind must not be dropped early.
    struct Row {
        const char* Text;
        int64_t Raw;
    } rows[] = {
        { "0.00005", 0 },
        { "0.00015", 2 },
        { "0.000250", 2 },
        { "0.000250001", 3 },
        { "-0.00015", -2 },
        { "1.23445", 12344 },
        { "1.23455", 12346 },
        { "922337203685477.5807", INT64_MAX },
        { "-922337203685477.5808", INT64_MIN },
        { "1e4", 100000000 },
        { "12.5E-2", 1250 },
        { " 7 ", 70000 },
        { "0.1", 1000 },
        { "1e-30", 0 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(StrToCurr(QString::fromUtf8(row.Text)).Raw, row.Raw) << row.Text;
    // The first text is one raw unit above the maximum, though its negative is valid above. 1e16
    // would need a raw value of 1e20.
    for (const char* text : { "922337203685477.5808", "1e16", "abc", "", "1,5" }) {
        Currency value;
        EXPECT_FALSE(TryStrToCurr(QString::fromUtf8(text), value)) << text;
    }
}

TEST(Currency, FromDoubleRoundsHalfToEven)
{
    // Ties are judged by the decimal value, even where the double is slightly off it: 1.00005 is
    // 10000.5 raw units and goes to the even 10000, while 1.00015 is 10001.5 and goes to 10002.
    struct Row {
        double Value;
        int64_t Raw;
    } rows[] = {
        { 0.00005, 0 },
        { 0.00015, 2 },
        { 0.00025, 2 },
        { -0.00015, -2 },
        { 1.23445, 12344 },
        { 1.23455, 12346 },
        { 0.1 + 0.2, 3000 },
        { -1.00005, -10000 },
        { 1.00005, 10000 },
        { 1.00015, 10002 },
        { 19.99, 199900 },
        { 0.123449, 1234 },
        { 922337203685477.0, INT64_C(9223372036854770000) },
        { -2.3, -23000 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(Currency::FromDouble(row.Value).Raw, row.Raw) << row.Value;
    // 1e15 would be 1e19 raw units, above the 64-bit limit of about 9.2e18. Values that are not
    // finite raise the same error.
    EXPECT_THROW(Currency::FromDouble(1e15), EOverflow);
    EXPECT_THROW(Currency::FromDouble(std::nan("")), EOverflow);
    EXPECT_THROW(Currency::FromDouble(-std::numeric_limits<double>::infinity()), EOverflow);
}

TEST(Currency, ArithmeticIsExact)
{
    EXPECT_EQ((Cur(1000) + Cur(2000)).Raw, 3000);
    // The product of two raw values is divided by 10000 to get back to scale: 1 * 5000 gives 0.5
    // and rounds to 0, and 3 * 5000 gives 1.5 and rounds to 2.
    EXPECT_EQ((Cur(1) * Cur(5000)).Raw, 0); // 0.00005 rounds to even
    EXPECT_EQ((Cur(3) * Cur(5000)).Raw, 2); // 0.00015
    EXPECT_EQ((Cur(-3) * Cur(5000)).Raw, -2);
    // Division scales the dividend by 10000 first: 10000 * 10000 / 30000 is 3333.33, which rounds
    // to 3333.
    EXPECT_EQ((Currency::FromInt(1) / Currency::FromInt(3)).Raw, 3333);
    EXPECT_EQ((Currency::FromInt(2) / Currency::FromInt(3)).Raw, 6667);
    EXPECT_EQ((Currency::FromInt(-2) / Currency::FromInt(3)).Raw, -6667);
    EXPECT_EQ((Cur(1) / Currency::FromInt(2)).Raw, 0); // 0.00005 rounds to even
    EXPECT_EQ((Cur(3) / Currency::FromInt(2)).Raw, 2);
    EXPECT_THROW(Cur(INT64_MAX) + Cur(1), EOverflow);
    EXPECT_THROW(-Cur(INT64_MIN), EOverflow);
    // Each factor fits, with a raw value of 1e13, but the result would need 1e22.
    EXPECT_THROW(Currency::FromInt(1000000000) * Currency::FromInt(1000000000), EOverflow);
    EXPECT_THROW(Currency::FromInt(1) / Cur(0), EZeroDivide);
}

TEST(IntToHex, PadsAndUsesTwosComplement)
{
    // The second argument is a least width, so longer numbers are not cut. Widths of 0 and below
    // still give one digit, a width over 32 is limited to 32, and -1 is written with all 64 bits.
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
    EXPECT_EQ(IntToHex(0x1A, 1), QStringLiteral("1A"));
    EXPECT_EQ(IntToHex(0, 0), QStringLiteral("0"));
    EXPECT_EQ(IntToHex(-1, 0), QStringLiteral("FFFFFFFFFFFFFFFF"));
    EXPECT_EQ(IntToHex(1, 1000000).size(), 32);
    EXPECT_EQ(IntToHex(1, -5), QStringLiteral("1"));
}

} // namespace
