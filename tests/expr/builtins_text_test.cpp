/*
 * Checks the text built-ins through tables of expressions and outcomes: trimming, editing,
 * searching, comparing, HTML lines and the longest common run. Each outcome holds the value's kind
 * and text, so an empty string ("258:"), an "<empty>" value and an error stay distinct. The last
 * test depends on the system's ANSI code page and is skipped on others.
 */
#include "builtins_fixture.h"
#include "platform/rtl/ansicodepage.h"

namespace Tarquil::Test {
namespace {

using TBuiltinsTextTest = TBuiltinsTest;

// UPPER and LOWER change ASCII letters and leave é alone; the Ansi pair changes both. TRIM strips
// the control characters 9 and 13 but keeps CHR(160). In that row the expected literal is split
// because a hex escape takes in every hex digit after it, and "a" is one.
TEST_F(TBuiltinsTextTest, LengthCaseAndTrim)
{
    // A default-constructed value is not NULL: LEN(e) is 0 where LEN(NULL) is an error.
    P.SetVar(QStringLiteral("e"), Value());
    RunTable({
        { "LEN('abc')", "3:3" },
        { "LENGTH('中文')", "3:2" },
        { "LEN('')", "3:0" },
        { "LEN(e)", "3:0" },
        { "LEN(NULL)", "error:Numeric error" },
        { "LEN(12.5)", "3:4" },
        { "UPPER('abcé')", "258:ABCé" },
        { "LOWER('ABCÉ')", "258:abcÉ" },
        { "AnsiUpperCase('abcé')", "258:ABCÉ" },
        { "AnsiLowerCase('ABCÉ')", "258:abcé" },
        { "TRIM(CHR(9) + ' a b ' + CHR(13))", "258:a b" },
        { "LTRIM('  a ')", "258:a " },
        { "RTRIM('  a ')", "258:  a" },
        { "TRIM(CHR(160) + 'a')",
            "258:\xC2\xA0"
            "a" },
    });
}

// Positions count from 1, but out-of-range ones are treated differently: DELETE at 0 changes
// nothing, INSERT at -3 goes to the front and at 9 to the end, and MID from 0 reads as from 1. POS
// and FIND take the sought text first, INSTR takes it second, and a NULL there gives 0 for POS but
// an error for INSTR. An empty sought text is never found, so REPLACE returns its input.
TEST_F(TBuiltinsTextTest, EditingAndPositions)
{
    RunTable({
        { "DELETE('abcdef', 2, 3)", "258:aef" },
        { "DEL('abcdef', 5, 10)", "258:abcd" },
        { "DELETE('abc', 5, 1)", "258:abc" },
        { "DELETE('abc', 0, 1)", "258:abc" },
        { "DELETE('abc', 1, -1)", "258:abc" },
        { "INSERT('X', 'abc', 2)", "258:aXbc" },
        { "INS('X', 'abc', 9)", "258:abcX" },
        { "INSERT('X', 'abc', -3)", "258:Xabc" },
        { "MID('abcdef', 2, 3)", "258:bcd" },
        { "MID('abcdef', 2, 0)", "258:" },
        { "MID('abc', 5, 2)", "258:" },
        { "MID('abc', 2, 99)", "258:bc" },
        { "MID('abc', 0, 2)", "258:ab" },
        { "MID('中文字', 2, 1)", "258:文" },
        { "POS('b', 'abc')", "3:2" },
        { "FIND('b', 'abc')", "3:2" },
        { "INSTR('abc', 'b')", "3:2" },
        { "POS('x', 'abc')", "3:0" },
        { "POS('', 'abc')", "3:0" },
        { "POS(NULL, 'abc')", "17:0" },
        { "POS('a', NULL)", "17:0" },
        { "INSTR(NULL, 'a')", "error:Numeric error" },
        { "REPLACE('a-b-c', '-', '+')", "258:a+b+c" },
        { "REPLACEB('aAa', 'a', 'x')", "258:xAx" },
        { "REPLACE('abc', '', 'x')", "258:abc" },
        { "CHR(65) + CHAR(20013)", "258:A中" },
        { "Ord('A')", "18:65" },
        { "Ord('')", "17:0" },
        { "Ord(5.5)", "3:6" },
    });
}

// For CompareStr just the sign is checked, so its magnitude is free to change; AnsiCompareStr must
// give exactly -1, 0 or 1.
TEST_F(TBuiltinsTextTest, Comparisons)
{
    RunTable({
        { "CompareStr('a', 'b') < 0", "11:True" },
        { "CompareStr('b', 'a') > 0", "11:True" },
        { "CompareStr('a', 'A') > 0", "11:True" },
        { "CompareStr('ab', 'a') > 0", "11:True" },
        { "CompareText('ABC', 'abc')", "3:0" },
        { "CompareText('ABC', 'abd') < 0", "11:True" },
        { "AnsiCompareStr('a', 'b')", "3:-1" },
        { "AnsiCompareStr('b', 'a')", "3:1" },
        { "AnsiCompareStr('a', 'a')", "3:0" },
        { "AnsiCompareText('abc', 'ABC')", "3:0" },
        { "AnsiCompareStr('a', 'A') = 0", "11:False" },
        // Collation, not code order: "é" sorts between "e" and "f".
        { "AnsiCompareStr('é', 'f')", "3:-1" },
    });
}

// HTML ends each line with one break, whether or not the text ends in a line end: 'a' with or
// without a final CHR(10) has one line, and CR LF counts once. ISNUMBER accepts what fits a 32-bit
// integer, so '1.5' and '99999999999' are False although the first is a number to VALUE.
TEST_F(TBuiltinsTextTest, HtmlLinesAndValues)
{
    P.SetVar(QStringLiteral("e"), Value());
    RunTable({
        { "HTML('a' + CHR(13) + CHR(10) + 'b' + CHR(10) + 'c' + CHR(13) + 'd')",
            "258:a<br/>b<br/>c<br/>d<br/>" },
        { "HTML('a' + CHR(10))", "258:a<br/>" },
        { "HTML(CHR(10) + CHR(10))", "258:<br/><br/>" },
        { "HTML('')", "258:" },
        { "VarToStr(NULL)", "258:" },
        { "VarToStr(12)", "258:12" },
        // A time alone is written without the date of day 0, a date alone without midnight.
        { "VarToStr(TIME)", "258:13:45:10" },
        { "VarToStr(DATE)", "258:2014/07/30" },
        { "VarToStr(NOW)", "258:2014/07/30 13:45:10" },
        { "LEN(TIME)", "3:8" },
        { "'13:45:10' = TIME", "11:True" },
        { "STR(12)", "258:12" },
        { "STR(1.5)", "258:1.5" },
        { "STR(1/3)", "258:0.333333333333333" },
        { "STR('a')", "258:a" },
        { "STR(ANSI('a'))", "256:a" },
        { "STR(TRUE)", "<empty>" },
        { "STR(NOW)", "<empty>" },
        { "STR(NULL)", "<empty>" },
        { "STR(Ord('A'))", "258:65" },
        { "VAL('')", "16:-1" },
        { "VAL(e)", "16:-1" },
        { "VAL('12')", "3:12" },
        { "VALUE('1.5')", "5:1.5" },
        { "VAL('x')", "error:Numeric error" },
        { "VAL(5)", "error:Numeric error" },
        { "VAL(NULL)", "error:Numeric error" },
        { "ISNUMBER('12')", "11:True" },
        { "ISNUMBER(' -12')", "11:True" },
        { "ISNUMBER('$1F')", "11:True" },
        { "ISNUMBER('1.5')", "11:False" },
        { "ISNUMBER('')", "11:False" },
        { "ISNUMBER('99999999999')", "11:False" },
    });
}

// When runs tie in length, the order in the first text decides: in 'abcxyz' the run abc comes
// before xyz, although the second text has them the other way round.
TEST_F(TBuiltinsTextTest, LongestCommonRun)
{
    RunTable({
        { "LIKE('hello world', 'say hello')", "258:hello" },
        { "LIKE('abcxyz', 'xyzabc')", "258:abc" }, // the first of equal length
        { "LIKE('abc', 'def')", "258:" },
        { "LIKE('a b', 'a b')", "258:a" }, // a blank ends a run
        { "LIKE(NULL, 'a')", "258:" },
        { "LIKE('a', NULL)", "258:" },
        { "LIKE('', 'a')", "258:" },
        { "LIKE('中文字', '的中文')", "258:中文" },
    });
}

// é is 0xE9 and ü is 0xFC, both in the lead range, so "éb" and "üb" match as pairs; the result
// "aüb" shows that the run is copied from the second text. 中 lies above 255 and is no lead here.
TEST_F(TBuiltinsTextTest, LeadCharactersOfTheCodePage)
{
    // The set of lead bytes comes from the system code page, so the rows hold for this one alone.
    // The skip leaves the test before the table runs.
    if (AnsiCodePage::System().Number() != 950)
        GTEST_SKIP() << "needs the windows-950 code page";
    // Characters below 256 whose code is a lead byte of CP950 (0x81..0xFE) count as double width.
    RunTable({
        { "LEADBYTE('aé', 2)", "11:True" },
        { "LEADBYTE('aé', 1)", "11:False" },
        { "LEADBYTE('中', 1)", "11:False" },
        { "LEADBYTE('a', 0)", "11:False" },
        { "LEADBYTE('a', 5)", "11:False" },
        { "MID('aébc', 2, 2)", "258:éb" },
        { "MID('aébc', 2, 1)", "258:" }, // the pair would cross the end
        { "MID('abé', 3, 5)", "258:é" },
        // A pair needs lead characters on both sides, equal or not, and equal second halves.
        { "LIKE('aéb', 'aüb')", "258:aüb" },
        { "LIKE('éa', 'éb')", "258:" },
        { "LIKE('xéa', 'xa')", "258:x" },
    });
}

} // namespace
} // namespace Tarquil::Test
