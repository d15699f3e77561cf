/*
 * Holds the numeric functions to exact results, where the number before the colon is the kind of
 * the value. Tables cover plain results and failures, and two loops cover what a table can't:
 * random draws and ROUND over a whole range of inputs.
 */
#include "builtins_fixture.h"
#include "platform/rtl/floattext.h"

namespace Tarquil::Test {
namespace {

using TBuiltinsNumbersTest = TBuiltinsTest;

TEST_F(TBuiltinsNumbersTest, RoundsInExtendedPrecision)
{
    // The double nearest to 2.675 lies slightly below it, yet 2.68 is required. Halves go away
    // from zero, so -2.5 gives -3, and a negative digit count rounds left of the point, so 1250 at
    // -2 gives 1300.
    RunTable({
        { "ROUND(2.675, 2)", "5:2.68" },
        { "ROUND(1.005, 2)", "5:1.01" },
        { "ROUND(-2.5, 0)", "5:-3" },
        { "ROUND(2.5, 0)", "5:3" },
        { "ROUND(1234, -2)", "5:1200" },
        { "ROUND(1250, -2)", "5:1300" },
        { "ROUND(-1.005, 2)", "5:-1.01" },
        { "ROUND(0.285, 2)", "5:0.29" },
        { "ROUND(1.2345678, 4)", "5:1.2346" },
        { "ROUND(123456789.125, 2)", "5:123456789.13" },
        { "ROUND('2.675', 2)", "5:2.68" },
        { "ROUND(0, 2)", "5:0" },
        { "ROUND(1/3, 5)", "5:0.33333" },
        { "ROUND(2/3, 14)", "5:0.66666666666667" },
        { "ROUND(POWER(2, 100), 0)", "5:1.26765060022823E30" },
        { "ROUND(0.000015, 6)", "5:1.5E-5" },
        { "ROUND(123.456, -1)", "5:120" },
        { "ROUND(NULL, 2)", "error:Numeric error" },
        { "ROUND(1.5, 5000)", "error:Numeric error" },
    });
}

TEST_F(TBuiltinsNumbersTest, Functions)
{
    // The kind matters as much as the number: INT stays a double (5), CEIL and FLOOR give kind 3,
    // and TRUNC gives kind 20, which has room for 10^15.
    RunTable({
        { "ABS(-2)", "5:2" },
        { "INT(-2.7)", "5:-2" },
        { "FRAC(2.5)", "5:0.5" },
        { "FRAC(-2.5)", "5:-0.5" },
        { "SQR(3)", "5:9" },
        { "SQRT(16)", "5:4" },
        { "EXP(0)", "5:1" },
        { "LN(1)", "5:0" },
        { "SIN(0)", "5:0" },
        { "COS(0)", "5:1" },
        { "TAN(0)", "5:0" },
        { "ACOS(1)", "5:0" },
        { "ASIN(1)", "5:1.5707963267949" },
        { "ATAN(1) * 4 = PI", "11:True" },
        { "PI", "5:3.14159265358979" },
        { "POWER(2, 10)", "5:1024" },
        { "POWER(4, 0.5)", "5:2" },
        { "MAX(1, 2)", "5:2" },
        { "MIN(1, 2)", "5:1" },
        { "MAX('3', 2)", "5:3" },
        { "CEIL(1.2)", "3:2" },
        { "CEIL(-1.2)", "3:-1" },
        { "FLOOR(-1.2)", "3:-2" },
        { "TRUNC(-2.7)", "20:-2" },
        { "TRUNC(POWER(10, 15))", "20:1000000000000000" },
        { "ISODD(3)", "11:True" },
        { "Odd(2)", "11:False" },
        { "ISODD(-3)", "11:True" },
        { "ISEVEN(3)", "11:False" },
        { "ISEVEN(0)", "11:True" },
    });
}

TEST_F(TBuiltinsNumbersTest, FailuresBecomeNumericErrors)
{
    // Results must fit their kind: 10^10 and -3 * 10^9 are outside 32 bits and 10^19 is outside
    // 64. PI() fails differently, in the parser, because PI is written without parentheses.
    RunTable({
        { "SQRT(-1)", "error:Numeric error" },
        { "LN(0)", "error:Numeric error" },
        { "LN(-1)", "error:Numeric error" },
        { "EXP(1000)", "error:Numeric error" },
        { "ACOS(2)", "error:Numeric error" },
        { "POWER(0, -1)", "error:Numeric error" },
        { "CEIL(POWER(10, 10))", "error:Numeric error" },
        { "FLOOR(-3 * POWER(10, 9))", "error:Numeric error" },
        { "TRUNC(POWER(10, 19))", "error:Numeric error" },
        { "ABS('x')", "error:Numeric error" },
        { "ABS(NULL)", "error:Numeric error" },
        { "PI()", "error:Invalid end stoken" },
    });
}

TEST_F(TBuiltinsNumbersTest, RandomRanges)
{
    // With even draws, the chance that 500 of them miss one of the five values is negligible.
    bool seen[5] = {};
    for (int i = 0; i < 500; ++i) {
        const Value unit = Eval("RAND(0)");
        ASSERT_EQ(unit.Kind(), varDouble);
        ASSERT_GE(unit.RawDouble(), 0.0);
        ASSERT_LT(unit.RawDouble(), 1.0);
        const Value n = Eval("RAND(5)");
        ASSERT_EQ(n.Kind(), varInteger);
        // These two bounds must stay fatal, since n is used as an index into seen.
        ASSERT_GE(n.RawInt(), 0);
        ASSERT_LT(n.RawInt(), 5);
        seen[n.RawInt()] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    EXPECT_EQ(Run("RAND(NULL)"), "error:Numeric error");
}

} // namespace
} // namespace Tarquil::Test

namespace Tarquil::Test {
namespace {

// Three-decimal values rounded to two agree with the 15-digit text rounding halves away from zero.
TEST_F(TBuiltinsNumbersTest, RoundAgreesWithDecimalText)
{
    // Set once; each pass changes only x and analyzes the same expression again.
    P.SetExpression(QStringLiteral("ROUND(x, 2)"));
    int mismatches = 0;
    // Covers -20 to 20 in steps of 0.001; k = 2675 gives x = 2.675, and both sides must be 2.68.
    for (int k = -20000; k <= 20000; ++k) {
        const double x = k / 1000.0;
        P.SetVar(QStringLiteral("x"), Value(x));
        ASSERT_TRUE(P.AnalyzeExpression());
        const double expected = StrToFloat(FormatFloat(QStringLiteral("0.00"), x));
        // The comparison is exact on purpose. The counter rises on every mismatch, but only the
        // first five are printed.
        if (P.Value().RawDouble() != expected && ++mismatches <= 5)
            ADD_FAILURE() << "ROUND(" << x << ", 2) = " << P.Value().RawDouble() << ", expected " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace Tarquil::Test
