#include "platform/rtl/exceptions.h"
#include "platform/ui/color.h"

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

TEST(ColorTest, HexTexts)
{
    EXPECT_EQ(HexToColor(QStringLiteral("#FF8000")), QColor(255, 128, 0));
    EXPECT_EQ(HexToColor(QStringLiteral("  0a0B0c ")), QColor(10, 11, 12));
    EXPECT_EQ(HexToColor(QStringLiteral("\x01#0a0B0c\x1f")), QColor(10, 11, 12)) << "control characters trim";
    EXPECT_EQ(HexToColor(QStringLiteral("00ff00#")), QColor(0, 255, 0)) << "the first # goes wherever it is";
    for (const char* bad : { "", "#", "#FFF", "GG0000", "#-10000", "# F0000" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(HexToColor(QString::fromUtf8(bad)), EConvertError);
    }
}

TEST(ColorTest, TColorRoundTrip)
{
    // Red is the low byte, blue the high one.
    EXPECT_EQ(ToTColor(QColor(0x11, 0x22, 0x33)), 0x332211);
    EXPECT_EQ(ToQColor(0x332211), QColor(0x11, 0x22, 0x33));
    for (const TColor c : { 0, 0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 0x123456 }) {
        SCOPED_TRACE(c);
        EXPECT_EQ(ToTColor(ToQColor(c)), c);
    }
    EXPECT_EQ(ToTColor(QColor(10, 20, 30, 40)), 10 | 20 << 8 | 30 << 16) << "alpha is not part of a TColor";
    // The platform's system colours (high bit set) and the invalid colour map to "no colour".
    EXPECT_FALSE(ToQColor(-16777211).isValid());
    EXPECT_FALSE(ToQColor(0x1000000).isValid());
    EXPECT_EQ(ToTColor(QColor()), -1);
}

} // namespace
