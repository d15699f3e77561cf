/*
 * Feeds conversion and formatting expressions to the evaluator in tables, each row pairing an
 * expression with the outcome it must end with. An outcome is the kind number and text of the
 * value, "<empty>", or "error:" with the message. The kind is compared as well as the text, so a
 * result of the right digits but another integer kind fails its row.
 */
#include "builtins_fixture.h"

namespace Tarquil::Test {
namespace {

using TBuiltinsConversionsTest = TBuiltinsTest;

// The digit count of the hex functions is a minimum: 255 pads to 00FF at 4 and stays FF at 1,
// while -1 takes its full 64 bits. Reading hex skips characters that are no digits, so 'ff ff' is
// FFFF, 65535.
TEST_F(TBuiltinsConversionsTest, NumbersAndText)
{
    RunTable({
        { "IntToStr(12)", "258:12" },
        { "IntToStr('-9000000000')", "258:-9000000000" },
        { "IntToStr('x')", "error:Numeric error" },
        { "FloatToStr(0.1 + 0.2)", "258:0.3" },
        { "FloatToStr(POWER(10, 20))", "258:1E20" },
        { "StrToInt(' 42')", "3:42" },
        { "StrToInt('$FF')", "3:255" },
        { "StrToInt('x')", "error:Numeric error" },
        { "StrToInt('1.5')", "error:Numeric error" },
        { "StrToFloat('1.5')", "5:1.5" },
        { "StrToFloat('1,5')", "error:Numeric error" },
        { "HEX(255, 4)", "258:00FF" },
        { "DEC2HEX(255, 1)", "258:FF" },
        { "IntToHex(-1, 2)", "258:FFFFFFFFFFFFFFFF" },
        { "HEX2DEC('1F')", "3:31" },
        { "HextToInt('g1')", "3:1" },
        { "HEX2DEC('')", "17:0" },
        { "HEX2DEC('ff ff')", "3:65535" },
        { "HEX2DEC(NULL)", "error:Numeric error" },
    });
}

// The nearest double to 2.675 lies just below it, so rounding its exact binary value would give
// 2.67; the row expects 2.68. Where FormatFloat ends with an error or "<empty>", TEXT answers an
// empty string. The date rows rely on a fixed clock.
TEST_F(TBuiltinsConversionsTest, PatternsOfDocuments)
{
    RunTable({
        { "FormatFloat('#,##0.00', 1234.5)", "258:1,234.50" },
        { "FormatFloat('0.00', 2.675)", "258:2.68" },
        { "FormatFloat('0;(0)', -5)", "258:(5)" },
        { "FormatFloat('0', NULL)", "<empty>" },
        { "FormatFloat('0', 'x')", "error:Numeric error" },
        { "FORMAT('%d items', 3)", "258:3 items" },
        { "FORMAT('%5.2f|', 2.5)", "258: 2.50|" },
        { "FORMAT('[%s]', 'ab')", "258:[ab]" },
        { "FORMAT('%d', DAY(NOW))", "258:30" },
        { "FORMAT('%s', TRUE)", "258:True" },
        { "FORMAT('%d', 1.5)", "error:Numeric error" },
        { "FORMAT('%f', 'x')", "error:Numeric error" },
        { "FORMAT('%s %s', 1)", "error:Numeric error" },
        { "FORMAT('%', 1)", "error:Numeric error" },
        { "FORMAT('%d', NULL)", "258:" },
        // Integers go by their own width: literals are 32-bit, TRUNC gives 64-bit, DAY a word.
        { "FORMAT('%x', -1)", "258:FFFFFFFF" },
        { "FORMAT('%u', -1)", "258:4294967295" },
        { "FORMAT('%p', -1)", "258:FFFFFFFF" },
        { "FORMAT('%x', TRUNC(-1))", "258:FFFFFFFFFFFFFFFF" },
        { "FORMAT('%u', TRUNC(-1))", "258:18446744073709551615" },
        { "FORMAT('%d', TRUNC(-9000000000.0))", "258:-9000000000" },
        { "FORMAT('%x', DAY(NOW))", "258:1E" },
        { "FORMAT('%u', HEX2DEC('FFFFFFFF'))", "258:4294967295" },
        { "TEXT('0.00', 3.14159)", "258:3.14" },
        { "TEXT('000', 7)", "258:007" },
        { "TEXT('0', DAY(NOW))", "258:30" },
        { "TEXT('yyyy', NOW)", "258:2014" },
        { "TEXT('yyyy', 'abc')", "258:" },
        { "TEXT('0', TRUE)", "258:" },
        { "TEXT('0', NULL)", "258:" },
    });
}

} // namespace
} // namespace Tarquil::Test
