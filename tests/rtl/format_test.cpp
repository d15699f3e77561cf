/*
 * Checks Format, which copies a pattern and replaces each % directive with the next argument, or
 * with one picked by index. The value's type must suit the directive; nothing is converted between
 * text, integers and floating point numbers to make it fit. Failures come as EConvertError with
 * one of two messages, one for a bad directive or argument type and one for a missing argument.
 * Two small helpers build the arguments and run the call, and the tables hold pattern, argument
 * and expected text.
 */
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

// Decodes UTF-8, so that literals with non-ASCII characters arrive intact.
Value Text(const char* text)
{
    return Value(QString::fromUtf8(text));
}

QString Fmt(const char* pattern, const QList<Value>& args)
{
    return Format(QString::fromUtf8(pattern), args);
}

} // namespace

TEST(Format, IntegerDirectives)
{
    struct Case {
        const char* Pattern;
        Value Arg;
        const char* Expected;
    };
    // Precision sets the least number of digits and does not count the sign: -5 with .3 gives
    // "-005". Width then pads with blanks. For %u and %x the stored integer type decides how a
    // negative value looks: a 32-bit -1 gives "FFFFFFFF" and a 64-bit one gives sixteen F.
    const Case cases[] = {
        { "%d", Value(42), "42" },
        { "%5d|", Value(42), "   42|" },
        { "%-5d|", Value(42), "42   |" },
        { "%.3d", Value(-5), "-005" },
        { "%6.3d", Value(7), "   007" },
        { "%d", Value(int64_t(-9000000000)), "-9000000000" },
        { "%d", Value::FromInteger(200, varByte), "200" },
        { "%u", Value(-1), "4294967295" },
        { "%u", Value(int64_t(-1)), "18446744073709551615" },
        { "%x", Value(255), "FF" },
        { "%.4x", Value(255), "00FF" },
        { "%X", Value(-1), "FFFFFFFF" },
        { "%x", Value(int64_t(-1)), "FFFFFFFFFFFFFFFF" },
        { "%p", Value(255), "000000FF" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fmt(c.Pattern, { c.Arg }), QString::fromUtf8(c.Expected)) << c.Pattern;
    // Neither width nor precision cuts digits, so 103 stays whole in front of "07" and "30".
    EXPECT_EQ(Fmt("%2.2d%2.2d%2.2d", { Value(103), Value(7), Value(30) }), QStringLiteral("1030730"));
}

TEST(Format, TextAndOtherValues)
{
    EXPECT_EQ(Fmt("[%s]", { Text("abc") }), QStringLiteral("[abc]"));
    EXPECT_EQ(Fmt("[%.2s]", { Text("abc") }), QStringLiteral("[ab]"));
    EXPECT_EQ(Fmt("[%5s]", { Text("ab") }), QStringLiteral("[   ab]"));
    EXPECT_EQ(Fmt("[%-5s]", { Text("ab") }), QStringLiteral("[ab   ]"));
    // The text is cut to the precision first and padded to the width afterwards.
    EXPECT_EQ(Fmt("[%5.1s]", { Text("ab") }), QStringLiteral("[    a]"));
    EXPECT_EQ(Fmt("%s", { Text("帳號") }), QStringLiteral("帳號"));
    // Values that are neither integers nor numbers are written as text.
    EXPECT_EQ(Fmt("%s", { Value(true) }), QStringLiteral("True"));
    EXPECT_EQ(Fmt("%s", { Value::FromDate(41850) }), QStringLiteral("2014/07/30"));
    EXPECT_EQ(Fmt("[%s]", { Value() }), QStringLiteral("[]"));
}

TEST(Format, FloatDirectives)
{
    struct Case {
        const char* Pattern;
        double Arg;
        const char* Expected;
    };
    // Without a precision, %f, %n and %m write two decimals. For %e the precision counts all
    // significant digits, 15 by default, so .3 gives "1.23E+003". The tie 2.5 rounds away from
    // zero to "3".
    const Case cases[] = {
        { "%f", 1234.5, "1234.50" },
        { "%.0f", 2.5, "3" },
        { "%.3f", -0.5, "-0.500" },
        { "%8.1f|", 3.14159, "     3.1|" },
        { "%n", 1234567.891, "1,234,567.89" },
        { "%.0n", 1234567.0, "1,234,567" },
        { "%m", 12.5, "$12.50" },
        { "%g", 1234.5, "1234.5" },
        { "%e", 1234.5, "1.23450000000000E+003" },
        { "%.3e", 1234.5, "1.23E+003" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fmt(c.Pattern, { Value(c.Arg) }), QString::fromUtf8(c.Expected)) << c.Pattern;
    EXPECT_EQ(Fmt("%.2f", { Value::FromCurrency(Currency::FromRaw(123456)) }), QStringLiteral("12.35"));
}

TEST(Format, IndexStarAndPercent)
{
    EXPECT_EQ(Fmt("%1:s %0:s", { Text("a"), Text("b") }), QStringLiteral("b a"));
    // An index also moves the running position: after %1:s takes "b", the plain %s continues with
    // "c".
    EXPECT_EQ(Fmt("%1:s %s %0:s", { Text("a"), Text("b"), Text("c") }), QStringLiteral("b c a"));
    EXPECT_EQ(Fmt("%*d|", { Value(4), Value(7) }), QStringLiteral("   7|"));
    // A negative width taken from an argument means left alignment, like a "-" in the pattern.
    EXPECT_EQ(Fmt("%*d|", { Value(-4), Value(7) }), QStringLiteral("7   |"));
    EXPECT_EQ(Fmt("%.*f", { Value(1), Value(2.5) }), QStringLiteral("2.5"));
    // Each star consumes an argument before the value does, so 4 is the width, 2 the precision and
    // "abc" the text.
    EXPECT_EQ(Fmt("%-*.*s|", { Value(4), Value(2), Text("abc") }), QStringLiteral("ab  |"));
    EXPECT_EQ(Fmt("100%% of %d %%", { Value(3) }), QStringLiteral("100% of 3 %"));
    EXPECT_EQ(Fmt("no directives", {}), QStringLiteral("no directives"));
    EXPECT_EQ(Fmt("", {}), QString());
    // Extra arguments are ignored.
    EXPECT_EQ(Fmt("%d", { Value(1), Value(2) }), QStringLiteral("1"));
}

TEST(Format, MismatchedOrBrokenDirectivesRaise)
{
    struct Case {
        const char* Pattern;
        QList<Value> Args;
    };
    // Widths and precisions far beyond any sensible size are refused, whether written in the
    // pattern or passed through a star, instead of producing a giant string. A pattern that ends
    // inside a directive is refused too.
    const Case invalid[] = {
        { "%d", { Text("12") } },
        { "%d", { Value(1.5) } },
        { "%x", { Value(true) } },
        { "%f", { Value(42) } },
        { "%e", { Text("1.5") } },
        { "%s", { Value(42) } },
        { "%s", { Value(1.5) } },
        { "%y", { Value(1) } },
        { "50%", {} },
        { "%-", { Value(1) } },
        { "%5", { Value(1) } },
        { "%99999999d", { Value(1) } },
        { "%.99999999f", { Value(1.0) } },
        { "%*d", { Text("4"), Value(1) } },
        { "%*d", { Value(1000000000), Value(1) } },
        { "%s", { Value::Array(0, 1) } },
    };
    for (const Case& c : invalid) {
        try {
            Fmt(c.Pattern, c.Args);
            ADD_FAILURE() << "no error for " << c.Pattern;
        } catch (const EConvertError& e) {
            // The message quotes the whole pattern, not just the directive that failed.
            EXPECT_EQ(e.Message(),
                QStringLiteral("Format '%1' invalid or incompatible with argument")
                    .arg(QString::fromUtf8(c.Pattern)));
        }
    }
    // In the last row the star uses up the only argument, which leaves none for the value.
    const Case missing[]
        = { { "%d", {} }, { "%d %d", { Value(1) } }, { "%5:d", { Value(1) } }, { "%*d", { Value(3) } } };
    for (const Case& c : missing) {
        try {
            Fmt(c.Pattern, c.Args);
            ADD_FAILURE() << "no error for " << c.Pattern;
        } catch (const EConvertError& e) {
            EXPECT_EQ(
                e.Message(), QStringLiteral("No argument for format '%1'").arg(QString::fromUtf8(c.Pattern)));
        }
    }
    // Null has no text.
    EXPECT_THROW(Fmt("%s", { Value::Null() }), EConvertError);
}
