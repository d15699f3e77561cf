/*
 * Checks how SQL text is split into code, comments, literals and names, and two questions that
 * depend on that split: whether a statement changes the connection's character set, and which
 * literal a position stands in. The first two tests run tables of cases and print the case name on
 * failure; the third walks one statement span by span. Dialect and backslash handling are passed
 * in as arguments, since the same text can split differently under each.
 */
#include "platform/db/sqlscanner.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

struct CharsetCase {
    const char* Name;
    const char* Sql;
    bool Refused;
    // Defaults to true so that a case names it only when it turns backslash escapes off.
    bool BackslashEscapes = true;
};

TEST(SqlScannerTest, CharacterSetChangesAreFoundAfterCommentsInAnyCase)
{
    // Several cases come in pairs that differ in one detail. In 'x\'; SET NAMES big5; -- ' the
    // backslash escapes the quote, so the literal runs to the last quote and the SET is mere text;
    // without backslash escapes the literal ends after the backslash and the SET is a second
    // statement. In 1--1 the dashes have no blank after them and start no comment on MySQL, so the
    // SET that follows still counts.
    const CharsetCase cases[] = {
        { "names", "SET NAMES big5", true },
        { "lower case", "set names 'big5'", true },
        { "comments first", "/* a */ -- b\n  # c\n\tSeT\n/*x*/NaMeS big5", true },
        { "character set", "SET CHARACTER SET big5", true },
        { "charset", "SET CHARSET big5", true },
        { "client", "SET character_set_client = big5", true },
        { "results", "SET @@session.character_set_results = NULL", true },
        { "connection with scope", "SET SESSION character_set_connection=big5", true },
        { "global system variable", "SET @@GLOBAL.Character_Set_Client := big5", true },
        { "quoted name", "SET @@session.`character_set_client` = big5", true },
        { "later assignment", "SET @a = IF(1, 2, 3), NAMES big5", true },
        { "set statement", "SET STATEMENT character_set_client = big5 FOR SELECT 1", true },
        { "executable comment", "/*!40101 SET NAMES big5 */", true },
        { "mariadb comment", "/*M!100100 SET NAMES big5 */", true },
        { "second statement", "SELECT ';'; SET NAMES big5", true },
        { "after a backslash literal", "SELECT 'x\\'; SET NAMES big5; -- '", true, false },
        { "user variable", "SET @names = 'big5', @character_set_client = 1", false },
        { "sql mode", "SET SESSION sql_mode = 'NAMES'", false },
        { "other variable", "SET character_set_server = big5", false },
        { "in a literal", "SELECT 'SET NAMES big5'", false },
        { "in a comment", "-- SET NAMES big5\nSELECT 1", false },
        { "in an escaped literal", "SELECT 'x\\'; SET NAMES big5; -- '", false },
        { "in a doubled literal", "SELECT 'x''; SET NAMES big5; '''", false },
        { "update set", "UPDATE t SET names = 1", false },
        { "set statement for", "SET STATEMENT max_statement_time = 1 FOR SELECT names FROM t", false },
        { "dash without blank", "SELECT 1--1; SET NAMES big5", true },
        { "empty", "", false },
        { "unclosed literal", "SELECT 'SET NAMES", false },
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(ChangesCharacterSet(QString::fromUtf8(c.Sql), c.BackslashEscapes), c.Refused) << c.Name;
}

TEST(SqlScannerTest, TellsTheLiteralAPositionStandsIn)
{
    struct Case {
        const char* Name;
        const char* Sql; // '|' marks the position and is taken out
        TSqlDialect Dialect;
        bool BackslashEscapes;
        char Quote; // 0: outside every literal
    };
    // Only positions between the quotes count as inside: the opening and the closing quote
    // themselves give 0, as do comments and quoted names. An unclosed literal reaches to the end
    // of the text. SQLite ignores the backslash even with the flag set, so there the literal 'x\'
    // is already closed before the mark.
    const Case cases[] = {
        { "code", "a = |$v", TSqlDialect::MySql, true, 0 },
        { "single", "a = '|$v'", TSqlDialect::MySql, true, '\'' },
        { "double", "a = \"x|$v\"", TSqlDialect::SQLite, false, '"' },
        { "opening quote", "a = |'x'", TSqlDialect::MySql, true, 0 },
        { "closing quote", "a = 'x|'", TSqlDialect::MySql, true, 0 },
        { "after a literal", "a = 'x' |", TSqlDialect::MySql, true, 0 },
        { "doubled quote", "a = 'it''s |$v'", TSqlDialect::MsSql, false, '\'' },
        { "backslash escape", "a = 'x\\' |$v'", TSqlDialect::MySql, true, '\'' },
        { "no backslash escapes", "a = 'x\\' |$v'", TSqlDialect::MySql, false, 0 },
        { "backslash on sqlite", "a = 'x\\' |$v'", TSqlDialect::SQLite, true, 0 },
        { "comment", "-- 'x |$v'\n", TSqlDialect::MySql, true, 0 },
        { "name", "`a |$v`", TSqlDialect::MySql, true, 0 },
        { "bracketed", "[a '|$v]", TSqlDialect::MsSql, false, 0 },
        { "unclosed", "a = 'x|y", TSqlDialect::MySql, true, '\'' },
        { "past the end", "a|", TSqlDialect::MySql, true, 0 },
    };
    for (const Case& c : cases) {
        QString sql = QString::fromUtf8(c.Sql);
        const qsizetype at = sql.indexOf(u'|');
        // With the mark gone, `at` is the index of the character that followed it. For a = 'x|'
        // that is 6, the closing quote; for a| it is 1, the length of the text, so a position just
        // past the end must be accepted.
        sql.remove(at, 1);
        const QChar quote = SqlLiteralQuoteAt(sql, at, c.Dialect, c.BackslashEscapes);
        // A null QChar stands for no literal, so a Quote of 0 is turned into one before comparing.
        EXPECT_EQ(quote, c.Quote ? QChar(c.Quote) : QChar()) << c.Name;
    }
}

TEST(SqlScannerTest, SpansCoverTheTextWithoutGaps)
{
    const QString sql = QStringLiteral("SELECT /*!1 'a' */ \"b\"\"c\", `d`, [e] -- f\n# g\nx 'un");
    TSqlScanner scanner(sql, TSqlDialect::MySql, true);
    TSqlSpan kind;
    QStringView text;
    QString joined;
    QStringList kinds;
    while (scanner.Next(kind, text)) {
        joined += text;
        // The expected string below fixes the numeric values of the kinds: 0 code, 1 comments and
        // the marks of an executable comment, 2 single-quoted, 3 double-quoted, 4 backquoted.
        // Reordering the enum breaks this test.
        kinds << QString::number(int(kind));
    }
    // Holds only if every character, quotes and comment marks included, lands in exactly one span
    // and in order.
    EXPECT_EQ(joined, sql);
    // Asked after the loop, when the last span is the literal 'un that the text ends in.
    EXPECT_FALSE(scanner.LastClosed());
    // Code, the mark, code, a literal, code, the end mark, code, a literal, code, a name, code
    // ([e] is code on MySQL), two comments, code, the unclosed literal.
    EXPECT_EQ(kinds.join(u' '), QStringLiteral("0 1 0 2 0 1 0 3 0 4 0 1 1 0 2"));
}

} // namespace
} // namespace Tarquil
