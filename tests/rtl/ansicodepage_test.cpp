#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/exceptions.h"

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(AnsiCodePage, Cp950RoundTripsTraditionalChinese)
{
    const AnsiCodePage cp(QStringLiteral("windows-950"));
    const QString text = QStringLiteral("帳號錯誤");
    EXPECT_EQ(cp.Encode(text), Bytes("b162b8b9bff9bb7e"));
    EXPECT_EQ(cp.Decode(Bytes("b162b8b9bff9bb7e")), text);
    EXPECT_EQ(cp.ByteLength(text), 8);
    EXPECT_EQ(cp.ByteLength(QStringLiteral("ab中文")), 6);
    EXPECT_EQ(cp.Number(), 950);
    EXPECT_TRUE(cp.FarEast());
    // A lead byte cut off at the end is not lost.
    EXPECT_EQ(cp.Decode(Bytes("61b3")), QStringLiteral("a\uFFFD"));
    EXPECT_EQ(cp.Decode(Bytes("b35cb3")), QStringLiteral("許\uFFFD"));
    // The vendor's table, whatever the spelling: the euro sign is A3 E1 there.
    for (const char* name : { "950", "cp950", "CP950", "Big5", "windows-950" }) {
        const AnsiCodePage alias(QString::fromLatin1(name));
        EXPECT_EQ(alias.Encode(QStringLiteral("許€")), Bytes("b35ca3e1")) << name;
        EXPECT_EQ(alias.Number(), 950) << name;
    }
}

TEST(AnsiCodePage, UnmappableCharactersBecomeQuestionMarks)
{
    const AnsiCodePage cp950(QStringLiteral("950"));
    EXPECT_EQ(cp950.Encode(QStringLiteral("a\u00E9\U0001F600b\u001A")), QByteArray("a??b\x1A"));
    const AnsiCodePage cp1252(QStringLiteral("1252"));
    EXPECT_EQ(cp1252.Encode(QStringLiteral("a中€\u001A")), QByteArray("a?\x80\x1A"));
    const AnsiCodePage cp932(QStringLiteral("cp932"));
    EXPECT_EQ(cp932.Encode(QStringLiteral("\u00E9x")), QByteArray("?x"));
}

TEST(AnsiCodePage, LeadBytesByCodePage)
{
    const AnsiCodePage cp950(QStringLiteral("950"));
    EXPECT_FALSE(cp950.IsLeadByte(0x80));
    EXPECT_TRUE(cp950.IsLeadByte(0x81));
    EXPECT_TRUE(cp950.IsLeadByte(0xB3));
    EXPECT_TRUE(cp950.IsLeadByte(0xFE));
    EXPECT_FALSE(cp950.IsLeadByte(0xFF));
    EXPECT_FALSE(cp950.IsLeadByte('\\'));

    const AnsiCodePage cp932(QStringLiteral("932"));
    EXPECT_TRUE(cp932.FarEast());
    EXPECT_TRUE(cp932.IsLeadByte(0x9F));
    EXPECT_FALSE(cp932.IsLeadByte(0xA5)); // half-width katakana are single bytes
    EXPECT_TRUE(cp932.IsLeadByte(0xE0));

    const AnsiCodePage cp1252(QStringLiteral("windows-1252"));
    EXPECT_FALSE(cp1252.FarEast());
    EXPECT_EQ(cp1252.Number(), 1252);
    for (int b = 0; b < 256; ++b)
        EXPECT_FALSE(cp1252.IsLeadByte(uchar(b))) << b;
    EXPECT_EQ(cp1252.ByteLength(QStringLiteral("café")), 4);
    EXPECT_EQ(cp1252.Decode(QByteArray("caf\xE9")), QStringLiteral("café"));
}

TEST(AnsiCodePage, BytePosNeverMatchesAtATrailByte)
{
    const AnsiCodePage cp(QStringLiteral("950"));
    const QByteArray xu = cp.Encode(QStringLiteral("許")); // B3 5C: the trail byte is a backslash
    ASSERT_EQ(xu, Bytes("b35c"));
    EXPECT_TRUE(cp.IsTrailByteAt(xu, 1));
    EXPECT_FALSE(cp.IsTrailByteAt(xu, 0));
    EXPECT_EQ(cp.BytePos("\\", xu), 0);
    EXPECT_EQ(cp.BytePos("\\", cp.Encode(QStringLiteral("許\\"))), 3);
    EXPECT_EQ(cp.BytePos(xu, cp.Encode(QStringLiteral("a許"))), 2);
    // 5C B3 spans the middle of two characters.
    EXPECT_EQ(cp.BytePos(Bytes("5cb3"), cp.Encode(QStringLiteral("許許"))), 0);
    EXPECT_EQ(cp.BytePos("a", "aXa", 2), 3);
    EXPECT_EQ(cp.BytePos("a", "aXa", 4), 0);
    // A start inside a character moves on to the next one.
    EXPECT_EQ(cp.BytePos("\\", cp.Encode(QStringLiteral("許\\")), 2), 3);
    EXPECT_EQ(cp.BytePos("", "abc"), 0);
    EXPECT_EQ(cp.BytePos("a", ""), 0);

    // Without lead bytes a backslash is found anywhere.
    const AnsiCodePage cp1252(QStringLiteral("1252"));
    EXPECT_EQ(cp1252.BytePos("\\", xu), 2);
}

TEST(AnsiCodePage, ByteCopyKeepsPairsTogether)
{
    const AnsiCodePage cp(QStringLiteral("950"));
    const QByteArray bytes = cp.Encode(QStringLiteral("a許b")); // 61 B3 5C 62
    struct Case {
        int Start, Count;
        const char* Expected;
    };
    const Case cases[] = {
        { 1, 1, "61" },
        { 1, 2, "61b35c" }, // ends on a lead byte: the trail comes along
        { 2, 1, "b35c" },
        { 3, 1, "b35c" }, // starts on a trail byte: back to its lead
        { 3, 2, "b35c62" },
        { 4, 9, "62" },
        { 1, 100, "61b35c62" },
        { 5, 1, "" },
        { 2, 0, "" },
        { 0, 1, "61" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp.ByteCopy(bytes, c.Start, c.Count).toHex(), QByteArray(c.Expected))
            << c.Start << "," << c.Count;

    // A lone lead byte at the end is copied as it is.
    EXPECT_EQ(cp.ByteCopy(Bytes("61b3"), 2, 1), Bytes("b3"));
}

TEST(AnsiCodePage, UnknownNamesAreRefused)
{
    EXPECT_THROW(AnsiCodePage(QStringLiteral("no-such-page")), EConvertError);
    EXPECT_THROW(AnsiCodePage(QStringLiteral("99999")), EConvertError);
    if (qEnvironmentVariableIsEmpty("TARQUIL_CODEPAGE")) {
        EXPECT_EQ(AnsiCodePage::System().Number(), 950);
        EXPECT_TRUE(AnsiCodePage::System().FarEast());
    }
}
