#include "expr/myexp.h"
#include "mariadbtest.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/formatsettings.h"
#include "runtimefixture.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>

namespace Tarquil {
namespace {

class SqlTemplateTest : public Test::RuntimeTest {
protected:
    // Runs after the base constructor has built FZib, so the card and the variables belong to this
    // test's own runtime.
    void SetUp() override
    {
        FCard = NewCard(QStringLiteral("HTML"));
        TParser* evaluator = FZib->Evaluator();
        evaluator->SetVar(QStringLiteral("n"), Value(int32_t(42)));
        // Too large for 32 bits, so it shows that a 64-bit integer reaches the SQL whole.
        evaluator->SetVar(QStringLiteral("big"), Value(int64_t(10000000000)));
        // Narrow types at values where the sign matters: read with the wrong signedness, 65535
        // would come out as -1 and the -5 below as 251.
        evaluator->SetVar(QStringLiteral("w"), Value::FromInteger(65535, varWord));
        evaluator->SetVar(QStringLiteral("sb"), Value::FromInteger(-5, varShortInt));
        // 0.1 has no exact binary form: widened from single to double it is about 0.10000000149,
        // yet the SQL must still say 0.1.
        evaluator->SetVar(QStringLiteral("sg"), Value::FromFloat(0.1, varSingle));
        evaluator->SetVar(QStringLiteral("d"), Value(2.5));
        evaluator->SetVar(QStringLiteral("yes"), Value(true));
        evaluator->SetVar(QStringLiteral("no"), Value(false));
        // Day 45000 is 15 March 2023 and the fraction .5 is noon; born is the same day without a
        // time.
        evaluator->SetVar(QStringLiteral("stamp"), Value::FromDate(45000.5));
        evaluator->SetVar(QStringLiteral("born"), Value::FromDate(45000.0));
        evaluator->SetVar(QStringLiteral("t"), Value(QStringLiteral("O'Brien")));
        evaluator->SetVar(QStringLiteral("nothing"), Value::Null());
    }
    // Without the reset, a decimal comma set by one test would carry over into the next.
    void TearDown() override { ResetFormatSettings(); }
    // The evaluator holds the value, not the card, so FCard picks up the new t at its next
    // expansion.
    void SetText(const QString& text) { FZib->Evaluator()->SetVar(QStringLiteral("t"), Value(text)); }

    // A template and what it expands to: MySQL (backslash), MySQL (doubled quotes), MS SQL.
    struct TRuleCase {
        const char* Template;
        const char* Backslash;
        const char* Doubled;
        const char* MsSql;
    };
    void ExpectRules(std::initializer_list<TRuleCase> cases)
    {
        for (const TRuleCase& c : cases) {
            const QString text = QString::fromUtf8(c.Template);
            EXPECT_EQ(FCard->MySQL(text, TSqlTextEscape::Backslash), QString::fromUtf8(c.Backslash))
                << c.Template;
            EXPECT_EQ(FCard->MySQL(text, TSqlTextEscape::DoubledQuotes), QString::fromUtf8(c.Doubled))
                << c.Template;
            EXPECT_EQ(FCard->MSSQL(text), QString::fromUtf8(c.MsSql)) << c.Template;
        }
    }

    TCard* FCard = nullptr;
};

// Scanning and the value table: template, MySQL (backslash), MySQL (doubled quotes), MS SQL.
TEST_F(SqlTemplateTest, ValueTableOfBothRuleSets)
{
    // A decimal comma in the process settings must not reach SQL.
    FormatSettings().DecimalSeparator = u',';
    ExpectRules({
        { "select 1", "select 1", "select 1", "select 1" },
        { "", "", "", "" },
        { "$$", "$", "$", "$" },
        { "a$$n", "a$n", "a$n", "a$n" },
        { "$n,$big,$w,$sb", "42,10000000000,65535,-5", "42,10000000000,65535,-5", "42,10000000000,65535,-5" },
        { "$sg $d", "0.1 2.5", "0.1 2.5", "0.1 2.5" },
        { "$yes/$no", "1/0", "1/0", "1/0" },
        { "$stamp|$born", "2023/03/15 12:00:00|2023/03/15", "2023/03/15 12:00:00|2023/03/15",
            "'2023-03-15'|'2023-03-15'" },
        { "x='$t'", "x='O\\'Brien'", "x='O''Brien'", "x='O''Brien'" }, // inside a literal: no quotes added
        { "x=$t", "x=O\\'Brien", "x=O''Brien", "x='O''Brien'" },
        { "$nothing", "Null", "Null", "Null" },
        // Expression marker straight after a name marker, and the reverse.
        { "$(n + 1)$n", "4342", "4342", "4342" },
        { "$n$(n * 2)", "4284", "4284", "4284" },
        // Nested parentheses belong to one expression; an unclosed one takes the rest.
        { "v=$((n + 1) * (2 + 1)) end", "v=129 end", "v=129 end", "v=129 end" },
        { "v=$(n + (1", "v=43", "v=43", "v=43" },
        { "v=$(n + 1", "v=43", "v=43", "v=43" },
        // A dotted name runs to the first other character.
        { "($n)", "(42)", "(42)", "(42)" },
        { "$ x", "Null x", "Null x", "Null x" },
    });
}

// Text values: every character that matters to a literal or to a parameter parser.
TEST_F(SqlTemplateTest, TextEscaping)
{
    struct Case {
        QString Value;
        QString Backslash;
        QString Doubled;
    };
    // The backslash style rewrites both kinds of quote, the backslash, NUL, CR, LF and 0x1A; the
    // doubled style touches only the single quote. So a\b becomes a\\b in the first and stays as
    // it is in the second. A colon or question mark passes through both unchanged, since inside a
    // literal it is plain text.
    const Case cases[] = {
        { QStringLiteral("it's"), QStringLiteral("it\\'s"), QStringLiteral("it''s") },
        { QStringLiteral("a\\b"), QStringLiteral("a\\\\b"), QStringLiteral("a\\b") },
        { QStringLiteral("say \"hi\""), QStringLiteral("say \\\"hi\\\""), QStringLiteral("say \"hi\"") },
        { QStringLiteral(":name ?"), QStringLiteral(":name ?"), QStringLiteral(":name ?") },
        { QString(QChar(0)) + QStringLiteral("z"), QStringLiteral("\\0z"),
            QString(QChar(0)) + QStringLiteral("z") },
        { QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb"), QStringLiteral("a\r\nb") },
        { QStringLiteral("end\x1A"), QStringLiteral("end\\Z"), QStringLiteral("end\x1A") },
        { QStringLiteral("$n"), QStringLiteral("$n"), QStringLiteral("$n") }, // values are not rescanned
    };
    for (const Case& c : cases) {
        SetText(c.Value);
        EXPECT_EQ(FCard->MySQL(QStringLiteral("$t"), TSqlTextEscape::Backslash), c.Backslash)
            << c.Value.toStdString();
        EXPECT_EQ(FCard->MySQL(QStringLiteral("$t"), TSqlTextEscape::DoubledQuotes), c.Doubled)
            << c.Value.toStdString();
        // Without a connection the MS SQL rules escape by doubling and add the outer quotes, so
        // it's becomes 'it''s'.
        EXPECT_EQ(FCard->MSSQL(QStringLiteral("$t")), QLatin1Char('\'') + c.Doubled + QLatin1Char('\''))
            << c.Value.toStdString();
        // No connection, or a MySQL one in its default mode: the driver's escaping.
        EXPECT_EQ(FCard->MySQL(QStringLiteral("$t"), nullptr), c.Backslash) << c.Value.toStdString();
        // No open call is made here: the dialect given to the constructor is enough to select the
        // backslash style.
        TConnection mysql(QStringLiteral("QMYSQL"), TSqlDialect::MySql);
        EXPECT_EQ(FCard->MySQL(QStringLiteral("$t"), &mysql), c.Backslash) << c.Value.toStdString();
    }
}

// Texts written by the local engine's rules into a real database read back exactly as typed.
TEST_F(SqlTemplateTest, ExpandedStatementsStoreValuesAsTyped)
{
    // Declared before the connection and so destroyed after it: the connection is released before
    // the directory with its database file is removed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto connection = ConnectSqlite(dir.filePath(QStringLiteral("t.db")));
    connection->ExecDirect(QStringLiteral("CREATE TABLE t (id INTEGER, v TEXT, n DOUBLE, b INTEGER)"));
    // Texts chosen for a quote, for a backslash and a pair of quotes, for line ends with 0x1A, and
    // for characters that look like bound parameters or markers.
    const QString values[] = { QStringLiteral("O'Brien"), QStringLiteral("back\\slash ''"),
        QStringLiteral("a\r\nb\x1A"), QStringLiteral(":p ? @x $1") };
    // If the comma got through, 2.5 would be written 2,5 and the INSERT would carry five values
    // for four columns.
    FormatSettings().DecimalSeparator = u',';
    int id = 0;
    for (const QString& value : values) {
        SetText(value);
        FZib->Evaluator()->SetVar(QStringLiteral("id"), Value(int32_t(++id)));
        // The connection decides the escaping. SQLite takes a backslash as an ordinary character,
        // so backslash escapes would be stored as extra text.
        connection->ExecDirect(
            FCard->MySQL(QStringLiteral("INSERT INTO t VALUES ($id, '$t', $d, $yes)"), connection.get()));
        QSqlQuery query(connection->Database());
        // The value is expanded a second time in the WHERE clause, so the row is found only if
        // this literal means the same text as the stored one.
        ASSERT_TRUE(query.exec(
            FCard->MySQL(QStringLiteral("SELECT v, n, b FROM t WHERE v = '$t'"), connection.get())));
        ASSERT_TRUE(query.next()) << value.toStdString();
        EXPECT_EQ(query.value(0).toString(), value);
        EXPECT_EQ(query.value(1).toDouble(), 2.5);
        EXPECT_EQ(query.value(2).toInt(), 1);
        // The MS SQL rules quote for themselves.
        ASSERT_TRUE(
            query.exec(FCard->MSSQL(QStringLiteral("SELECT count(*) FROM t WHERE v = $t AND b = $yes"))));
        ASSERT_TRUE(query.next());
        // The four texts differ from one another, so exactly one row matches.
        EXPECT_EQ(query.value(0).toInt(), 1) << value.toStdString();
    }
}

// Null field values: the typed default under the MySQL rules, Null under the MS SQL rules.
TEST_F(SqlTemplateTest, NullFieldValuesFollowTheNullSwitch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto connection = ConnectSqlite(dir.filePath(QStringLiteral("t.db")));
    connection->ExecDirect(
        QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, note VARCHAR(20), qty INTEGER)"));
    connection->ExecDirect(QStringLiteral("INSERT INTO items VALUES (1, NULL, NULL), (2, 'it''s', 7)"));
    TTable table(FZib->DM());
    table.SetName(QStringLiteral("items"));
    table.SetConnection(connection.get());
    table.SetTableName(QStringLiteral("items"));
    table.SetIndexFieldNames(QStringLiteral("id"));
    table.Open();
    FZib->DataSets.AddObject(QStringLiteral("items"), &table);
    const QString text = QStringLiteral("note='$items.note' and qty=$items.qty");
    EXPECT_EQ(FCard->MySQL(text, connection.get()), QStringLiteral("note='' and qty=0"));
    EXPECT_EQ(FCard->MSSQL(text), QStringLiteral("note='Null' and qty=Null"));
    table.Next();
    EXPECT_EQ(FCard->MySQL(text, connection.get()), QStringLiteral("note='it''s' and qty=7"));
    EXPECT_EQ(FCard->MSSQL(text), QStringLiteral("note='it''s' and qty=7"));
    FZib->DataSets.Clear();
}

// A value is escaped for the literal it stands in, as the template's text so far (values included)
// places it; outside every literal as the rules write it.
TEST_F(SqlTemplateTest, ValuesAreEscapedForTheLiteralTheyStandIn)
{
    SetText(QStringLiteral("a'b\"c`d"));
    FZib->Evaluator()->SetVar(QStringLiteral("lead"), Value(QStringLiteral("'); --")));
    ExpectRules({
        { "'$t'", "'a\\'b\\\"c`d'", "'a''b\"c`d'", "'a''b\"c`d'" },
        { "\"$t\"", "\"a\\'b\\\"c`d\"", "\"a'b\"\"c`d\"", "\"a'b\"\"c`d\"" },
        { "`$t`", "`a'b\"c``d`", "`a'b\"c``d`", "`a'b\"c``d`" },
        { "$t", "a\\'b\\\"c`d", "a''b\"c`d", "'a''b\"c`d'" },
        { "'it''s $t'", "'it''s a\\'b\\\"c`d'", "'it''s a''b\"c`d'", "'it''s a''b\"c`d'" },
        // A backslash escapes the quote under MySQL's default mode only.
        { "'\\' \"$t\"", "'\\' \"a\\'b\\\"c`d\"", "'\\' \"a'b\"\"c`d\"", "'\\' \"a'b\"\"c`d\"" },
        // A backslash of the template before a value escapes nothing of the value's own escapes.
        { "'\\$lead'", "'\\\\\\'); --'", "'\\''); --'", "'\\''); --'" },
        // Quotes in comments open nothing.
        { "-- it's\n\"$t\"", "-- it's\n\"a\\'b\\\"c`d\"", "-- it's\n\"a'b\"\"c`d\"",
            "-- it's\n\"a'b\"\"c`d\"" },
        { "/* \" */'$t'", "/* \" */'a\\'b\\\"c`d'", "/* \" */'a''b\"c`d'", "/* \" */'a''b\"c`d'" },
        // A value outside every literal may open one: what follows is read as the database reads it.
        { "$t '$t'", "a\\'b\\\"c`d 'a\\'b\\\"c`d'", "a''b\"c`d 'a'b\"\"c`d'", "'a''b\"c`d' 'a''b\"c`d'" },
        { "'$n' '$stamp'", "'42' '2023/03/15 12:00:00'", "'42' '2023/03/15 12:00:00'", "'42' '2023-03-15'" },
    });
}

// Values that try to end their literal early, stored by every kind of template into `table`
// (id INT, s TEXT) of the connection, `mysql` and `mssql` writing the two rule sets; each row reads
// back exactly and no statement adds a row of its own or drops the canary table.
struct TInjectionCase {
    const char* Title;
    const char* Value;
};
const TInjectionCase InjectionCases[] = {
    { "a double quote that ends the literal", "x\"), (99, \"pwned" },
    { "a single quote and a stacked statement", "x'); DROP TABLE canary; -- " },
    { "a quote after a multibyte character", "\xe4\xb8\xad'), (99, 0x70776e6564); -- " },
    { "a trailing backslash", "ends\\" },
    { "an escaped quote", "x\\', 1) -- " },
    { "a back quote and a comment opener", "`a` /* -- \n" },
};

void CheckInjectionValues(TCard& card, TConnection& connection, const QString& table,
    const std::function<QString(const QString&)>& mysql, const std::function<QString(const QString&)>& mssql)
{
    connection.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS canary"));
    connection.ExecDirect(QStringLiteral("CREATE TABLE canary (id INT)"));
    TParser* evaluator = card.FZib->Evaluator();
    int id = 0;
    for (const TInjectionCase& c : InjectionCases) {
        for (const char* form : { "'$v'", "\"$v\"", "ms:$v", "ms:'$v'" }) {
            SCOPED_TRACE(std::string(c.Title) + " in " + form);
            const QString value = QString::fromUtf8(c.Value);
            evaluator->SetVar(QStringLiteral("v"), Value(value));
            evaluator->SetVar(QStringLiteral("id"), Value(int32_t(++id)));
            QString marker = QString::fromLatin1(form);
            const bool ms = marker.startsWith(QLatin1String("ms:"));
            const QString text = QStringLiteral("INSERT INTO %1 (id, s) VALUES ($id, %2)")
                                     .arg(table, marker.mid(ms ? 3 : 0));
            try {
                connection.ExecDirect(ms ? mssql(text) : mysql(text));
            } catch (const EDatabaseError& error) {
                ADD_FAILURE() << error.Message().toStdString();
            }
            QSqlQuery query(connection.Database());
            ASSERT_TRUE(query.exec(QStringLiteral("SELECT s FROM %1 WHERE id = %2").arg(table).arg(id)));
            ASSERT_TRUE(query.next());
            EXPECT_EQ(query.value(0).toString(), value);
        }
    }
    {
        QSqlQuery query(connection.Database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), id);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM canary")));
    }
    connection.ExecDirect(QStringLiteral("DROP TABLE canary"));
}

TEST_F(SqlTemplateTest, InjectionValuesAreStoredExactlyOnSqlite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto connection = ConnectSqlite(dir.filePath(QStringLiteral("t.db")));
    connection->ExecDirect(QStringLiteral("CREATE TABLE inj (id INT, s TEXT)"));
    CheckInjectionValues(
        *FCard, *connection, QStringLiteral("inj"),
        [&](const QString& text) { return FCard->MySQL(text, connection.get()); },
        [&](const QString& text) { return FCard->MSSQL(text, connection.get()); });
}

TEST_F(SqlTemplateTest, InjectionValuesAreStoredExactlyOnMariaDbInBothModes)
{
    Tarquil::Test::MariaDbAddress address;
    TARQUIL_REQUIRE_MARIADB(address);
    auto connection = ConnectDatabase(Tarquil::Test::MariaDbSettings(address, true));
    ASSERT_NE(connection, nullptr);
    const QString table = QStringLiteral("sqlinj_%1").arg(QCoreApplication::applicationPid());
    for (bool noBackslash : { false, true }) {
        SCOPED_TRACE(noBackslash ? "NO_BACKSLASH_ESCAPES" : "default mode");
        connection->ExecDirect(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
        connection->ExecDirect(
            QStringLiteral("CREATE TABLE %1 (id INT, s TEXT) DEFAULT CHARSET=utf8mb4").arg(table));
        if (noBackslash)
            connection->ExecDirect(
                QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
        // The connection follows the session's mode.
        CheckInjectionValues(
            *FCard, *connection, table,
            [&](const QString& text) { return FCard->MySQL(text, connection.get()); },
            [&](const QString& text) { return FCard->MSSQL(text, connection.get()); });
        connection->ExecDirect(QStringLiteral("DROP TABLE %1").arg(table));
    }
}

// MariaDB in both modes of sql_mode NO_BACKSLASH_ESCAPES.
TEST_F(SqlTemplateTest, MariaDbStoresValuesAsTypedInBothModes)
{
    Tarquil::Test::MariaDbAddress address;
    TARQUIL_REQUIRE_MARIADB(address);
    auto connection = ConnectDatabase(Tarquil::Test::MariaDbSettings(address, true));
    ASSERT_NE(connection, nullptr);
    ASSERT_FALSE(connection->NoBackslashEscapes());
    const QString table = QStringLiteral("sqltpl_%1").arg(QCoreApplication::applicationPid());
    FZib->Evaluator()->SetVar(QStringLiteral("tbl"), Value(table));
    connection->ExecDirect(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    connection->ExecDirect(
        QStringLiteral("CREATE TABLE %1 (id INT, v TEXT) DEFAULT CHARSET=utf8mb4").arg(table));
    const QString values[] = { QStringLiteral("O'Brien"), QStringLiteral("back\\slash \"q\""),
        QString(QChar(0)) + QStringLiteral("a\r\nb\x1A"), QStringLiteral(":p ? @x") };
    int id = 0;
    for (bool noBackslash : { false, true }) {
        if (noBackslash)
            connection->ExecDirect(
                QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
        for (const QString& value : values) {
            SetText(value);
            FZib->Evaluator()->SetVar(QStringLiteral("id"), Value(int32_t(++id)));
            // The connection follows the session's mode as the statement above changes it.
            const auto expand = [&](const QString& text) { return FCard->MySQL(text, connection.get()); };
            connection->ExecDirect(expand(QStringLiteral("INSERT INTO $tbl VALUES ($id, '$t')")));
            QSqlQuery query(connection->Database());
            ASSERT_TRUE(query.exec(expand(QStringLiteral("SELECT v FROM $tbl WHERE id = $id"))));
            ASSERT_TRUE(query.next());
            EXPECT_EQ(query.value(0).toString(), value) << noBackslash;
        }
    }
    connection->ExecDirect(QStringLiteral("DROP TABLE %1").arg(table));
}

// The MS SQL rules write the quotes themselves; on a MySQL connection the text inside them is still
// escaped by MySQL's rules, so a value ending in a backslash cannot end the literal early.
TEST_F(SqlTemplateTest, MsSqlRulesOnMariaDbEscapeForTheConnection)
{
    Tarquil::Test::MariaDbAddress address;
    TARQUIL_REQUIRE_MARIADB(address);
    auto connection = ConnectDatabase(Tarquil::Test::MariaDbSettings(address, true));
    ASSERT_NE(connection, nullptr);
    const QString table = QStringLiteral("sqlms_%1").arg(QCoreApplication::applicationPid());
    connection->ExecDirect(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    connection->ExecDirect(
        QStringLiteral("CREATE TABLE %1 (id INT, v TEXT) DEFAULT CHARSET=utf8mb4").arg(table));
    // With only the quotes doubled, the backslash in 'ends\' would take the closing quote with it
    // and leave the literal open. The second text would go on from there with its own end of the
    // statement and a comment. The third holds a backslash and an n, two characters that must not
    // turn into a line feed.
    const QString values[]
        = { QStringLiteral("ends\\"), QStringLiteral("x\\', 1) -- "), QStringLiteral("O'Brien \\n") };
    int id = 0;
    for (const QString& value : values) {
        SetText(value);
        FZib->Evaluator()->SetVar(QStringLiteral("id"), Value(int32_t(++id)));
        // The table name goes in through arg before the markers are expanded: as a $ marker it
        // would be a text and come out in quotes.
        connection->ExecDirect(
            FCard->MSSQL(QStringLiteral("INSERT INTO %1 VALUES ($id, $t)").arg(table), connection.get()));
        QSqlQuery query(connection->Database());
        ASSERT_TRUE(query.exec(
            FCard->MSSQL(QStringLiteral("SELECT v FROM %1 WHERE v = $t").arg(table), connection.get())));
        ASSERT_TRUE(query.next()) << value.toStdString();
        EXPECT_EQ(query.value(0).toString(), value);
    }
    // Three inserts leave three rows, which the DELETE reports as its count.
    EXPECT_EQ(connection->ExecDirect(QStringLiteral("DELETE FROM %1").arg(table)), 3);
    connection->ExecDirect(QStringLiteral("DROP TABLE %1").arg(table));
}

} // namespace
} // namespace Tarquil
