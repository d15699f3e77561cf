/*
 * Feeds short texts to the scanner and checks which quote character it reports as still open at
 * the end, with 0 for none. One table covers three dialects: plain expressions, SQL with comments,
 * and SQL with backslash escapes as well. A second test covers the helper that appends a text with
 * one kind of quote doubled.
 */
#include "runtime/literalscan.h"

#include <gtest/gtest.h>

namespace Tarquil::Test {
namespace {

TEST(LiteralScanTest, TellsTheLiteralATextEndsIn)
{
    const TLiteralScan::TOptions expression { .Quotes = u"'\"" };
    const TLiteralScan::TOptions sql { .Quotes = u"'\"`", .SqlComments = true };
    // The text 'a\' tells this dialect from the one above: there the second quote closes the
    // literal, here the backslash takes it and the literal stays open.
    const TLiteralScan::TOptions mysql { .Quotes = u"'\"`", .BackslashEscapes = true, .SqlComments = true };
    struct TCase {
        const char* Title;
        TLiteralScan::TOptions Options;
        const char* Text;
        // The quote still open after the whole text; 0 when the text ends in code or inside a
        // comment.
        char16_t Quote;
    } const cases[] = {
        { "code", expression, "a + ", 0 },
        { "an open literal", expression, "a = '", u'\'' },
        { "a closed literal", expression, "'x'", 0 },
        { "a doubled quote stays inside", expression, "'it''", u'\'' },
        { "text after a doubled quote", expression, "'it''s", u'\'' },
        { "the other quote inside", expression, "'say \"", u'\'' },
        { "a double-quoted literal", expression, "\"a'", u'"' },
        { "no comments in expressions", expression, "-- '", u'\'' },
        { "a backslash is a character", sql, "'a\\'", 0 },
        { "a backslash escapes under MySQL's default mode", mysql, "'a\\'", u'\'' },
        { "an escaped backslash", mysql, "'a\\\\'", 0 },
        { "no backslash escapes in back quotes", mysql, "`a\\`", 0 },
        { "back quotes", sql, "select `it's", u'`' },
        { "a line comment", sql, "-- it's\n'", u'\'' },
        { "inside a line comment", sql, "1 -- it's", 0 },
        { "two dashes without a blank are no comment", sql, "1--'", u'\'' },
        { "a block comment", sql, "/* it's */ '", u'\'' },
        { "inside a block comment", sql, "/* it's", 0 },
        { "a comment opener inside a literal", sql, "'/* ", u'\'' },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // A new scanner for each row, so that no row starts inside the literal of the row before.
        TLiteralScan scan(c.Options);
        scan.Feed(QString::fromUtf8(c.Text));
        EXPECT_EQ(scan.Quote(), c.Quote);
    }
}

TEST(LiteralScanTest, AppendDoubledDoublesOneQuote)
{
    QString out = QStringLiteral(">");
    // Only the quote passed in is doubled: a'b becomes a''b, the double quote stays single, and
    // the two quotes at the end become four. The ">" already in the string shows that the text is
    // appended.
    AppendDoubled(out, u"a'b\"c''", u'\'');
    EXPECT_EQ(out, QStringLiteral(">a''b\"c''''"));
}

} // namespace
} // namespace Tarquil::Test
