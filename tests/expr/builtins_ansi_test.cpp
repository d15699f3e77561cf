/*
 * Checks the built-in text functions that count in bytes of the Windows code page 950, where a
 * Chinese character takes two bytes. Each table row pairs an expression with its expected result,
 * and positions count from 1.
 */
#include "builtins_fixture.h"
#include "platform/rtl/ansicodepage.h"

namespace Tarquil::Test {
namespace {

class TBuiltinsAnsiTest : public TBuiltinsTest {
protected:
    void SetUp() override
    {
        // The expected byte counts hold only for this code page. The skip returns at once, so the
        // base SetUp does not run.
        if (AnsiCodePage::System().Number() != 950)
            GTEST_SKIP() << "needs the windows-950 code page";
        TBuiltinsTest::SetUp();
    }
};

// In CP950 "許" is B3 5C: its trail byte is a backslash. "中" is A4 A4, "文" A4 E5.
TEST_F(TBuiltinsAnsiTest, BytesOfTheCodePage)
{
    RunTable({
        { "ANSI('a中')", "256:a中" },
        { "ANSI('😀')", "256:?" },
        { "LENB('中文')", "3:4" },
        { "AnsiLength('a許\\')", "3:4" },
        { "LENB('')", "3:0" },
        { "ASC('A')", "17:65" },
        { "ASC('中')", "17:164" },
        { "ASC('')", "error:Numeric error" },
        { "ASC(NULL)", "error:Numeric error" },
    });
}

TEST_F(TBuiltinsAnsiTest, FindNeverMatchesATrailByte)
{
    // A plain byte search would find the backslash at byte 2, inside "許". The correct match is the
    // separate backslash at byte 3.
    RunTable({
        { "FINDB('\\', '許\\')", "3:3" },
        { "FINDB('\\', '許')", "17:0" },
        { "AnsiPos('文', 'a中文')", "3:4" },
        { "FINDB('b', 'abc')", "3:2" },
        { "FINDB('B', 'abc')", "17:0" },
        { "FINDB('', 'abc')", "17:0" },
        { "FINDB('a', '')", "17:0" },
    });
}

TEST_F(TBuiltinsAnsiTest, PairsStayWhole)
{
    // In "a中文" the bytes are 1 for "a", 2 to 3 for "中" and 4 to 5 for "文". Three bytes from
    // position 2 end inside "文", so that character is dropped whole.
    RunTable({
        { "MIDB('a中文', 2, 2)", "256:中" },
        { "MIDB('a中文', 2, 3)", "256:中" }, // the second pair would cross the end
        { "AnsiMid('a中文', 1, 2)", "256:a" },
        { "MIDB('a中文', 1, 5)", "256:a中文" },
        { "MIDB('a許\\b', 2, 3)", "256:許\\" },
        { "MIDB('abc', 2, 0)", "256:" },
        { "MIDB('abc', 9, 1)", "256:" },
        { "DELB('a中b', 2, 2)", "256:ab" },
        { "AnsiDelete('abc', 9, 1)", "256:abc" },
        { "INSB('X', 'a中', 2)", "256:aX中" },
        { "AnsiInsert('X', 'ab', 99)", "256:abX" },
    });
}

} // namespace
} // namespace Tarquil::Test
