#include "expr/picture.h"
#include "platform/rtl/exceptions.h"
#include "qstringprint.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace Tarquil::Test {
namespace {

TEST(PictureFormatTest, BuildPictureFromFormats)
{
    const struct {
        const char* Format;
        uint8_t Mode;
        const char* Picture;
    } rows[] = {
        { "8", pmNumber, "########" },
        { "5.2", pmNumber, "#####.##" },
        { "C7.2", pmNumber, "#,###,###.##" },
        { "N3", pmNumber, "-###" },
        { "ABC", pmNumber, "" },
        { "10", pmText, "XXXXXXXXXX" },
        { "", pmNumber, "" },
        // Flags anywhere, other letters skipped, zero widths, runs that add up on each side.
        { "8.2CN", pmNumber, "-##,###,###.##" },
        { "C3", pmNumber, "###" },
        { "C4", pmText, "X,XXX" },
        { "2 3", pmNumber, "#####" },
        { "C2.2 3", pmNumber, "##.###,##" },
        { "0.0", pmNumber, "." },
        { "007", pmNumber, "#######" },
        // A ready picture loses its flags and gets no sign.
        { "NXX-XX", pmNumber, "XX-XX" },
        { "CZ##,###.#A", pmText, "##,###.#" },
        { "#", pmText, "#" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(BuildPicture(QString::fromUtf8(row.Format), row.Mode), QString::fromUtf8(row.Picture))
            << row.Format << " in mode " << int(row.Mode);
}

TEST(PictureFormatTest, BuildPictureRefusesWidthsBeyondALine)
{
    EXPECT_EQ(BuildPicture(QStringLiteral("1024"), pmText).size(), MaxPictureWidth);
    EXPECT_EQ(BuildPicture(QStringLiteral("1000.24"), pmNumber).size(), MaxPictureWidth + 1);
    for (const char* format : { "1025", "1000.25", "99999999999999999999", "C2147483648" }) {
        try {
            BuildPicture(QString::fromUtf8(format), pmNumber);
            ADD_FAILURE() << format << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Picture '%1' is wider than 1024 characters").arg(format));
        }
    }
}

TEST(PictureFormatTest, FormatPictureReshapesTheValue)
{
    const struct {
        const char* Value;
        const char* Picture;
        const char* Result;
        bool Lost; // a significant digit is dropped and reported
    } rows[] = {
        { "1234", "######", "  1234", false },
        { "12", "##.##", "12.00", false },
        { "12.5", "###.##", " 12.50", false },
        { "-7", "###", " -7", false },
        { "ABCDE", "XX-XX", "ABDE", false },
        { "1234", "#,###", "  234", true },
        { "1,234", "#####", "1,234", false },
        // A separator in the value falls under the picture's "," and goes.
        { "1,234", "#,###", " 1234", false },
        { "1,234,567.89", "#,###,###.##", "  1234567.89", false },
        // The commas of a number picture only swallow digits.
        { "1234567", "#,###,###", "   123567", true },
        // High-order digits beyond the picture: zeros and blanks carry nothing.
        { "12345", "####", "2345", true },
        { "001234", "####", "1234", false },
        { "  1234", "####", "1234", false },
        { "10234", "##,###", "  1234", true },
        // Fractions are cut, never rounded; trailing zeros carry nothing.
        { "12.345", "##.##", "12.34", true },
        { "12.50", "##.#", "12.5", false },
        { "12.5", "###", " 12", true },
        { "12.0", "###", " 12", false },
        { "1.23456", "#.###,##", "1.234,60", true },
        { ".5", "#.##", " .50", false },
        { "", "##.##", "  .00", false },
        { "", "###", "   ", false },
        // A trailing sign stops the integer part at once.
        { "123-", "####", "   -", true },
        { "-12", "#", "-2", true },
        // Text pictures: no padding, no sign, positions past the value give nothing.
        { "AB", "XXXX", "AB", false },
        { "A-1", "X-X", "A1", false },
        { "12345", "XX", "12", false },
        { "中文字", "XX", "中文", false },
        { "AB", "X#X", "  A", false },
    };
    for (const auto& row : rows) {
        QStringList lines;
        const QString result = FormatPicture(QString::fromUtf8(row.Value), QString::fromUtf8(row.Picture),
            [&](const QString& line) { lines << line; });
        EXPECT_EQ(result, QString::fromUtf8(row.Result)) << row.Value << " through " << row.Picture;
        EXPECT_EQ(lines.size(), row.Lost ? 1 : 0) << row.Value << " through " << row.Picture;
    }
}

TEST(PictureFormatTest, FormatPictureNamesThePictureAndTheValueItLoses)
{
    QStringList lines;
    const auto into = [&](const QString& line) { lines << line; };
    EXPECT_EQ(FormatPicture(QStringLiteral("1,234"), BuildPicture(QStringLiteral("C4"), pmNumber), into),
        QStringLiteral(" 1234"));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(FormatPicture(QStringLiteral("1234"), QStringLiteral("#,###"), into), QStringLiteral("  234"));
    EXPECT_EQ(lines, QStringList { QStringLiteral("Picture '#,###' drops significant digits of '1234'") });
    // Without a log the line goes to stderr; the result is the same.
    testing::internal::CaptureStderr();
    EXPECT_EQ(FormatPicture(QStringLiteral("1234"), QStringLiteral("#,###")), QStringLiteral("  234"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "tarquil: Picture '#,###' drops significant digits of '1234'\n");
}

} // namespace
} // namespace Tarquil::Test
