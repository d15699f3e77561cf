/*
 * Checks the connection layer from the outside: first the text helpers for connection strings,
 * aliases, character sets and escaping, then failing connections, then live MariaDB sessions. The
 * session tests share a fixture with two connections made from the same settings. One runs the
 * statements under test, while the other creates and drops tables, kills the first session and
 * reads back what was stored. These jobs stay apart because a statement sent on the session under
 * test may reopen it, add a log line or report a lost transaction.
 */
#include "mariadbtest.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/rtl/exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

// The value is wrapped in braces and a closing brace inside it is doubled, so a semicolon stays
// part of the value instead of starting a new key. For example br}ace becomes {br}}ace}, and an
// empty value still yields a pair of braces.
TEST(ConnectionTest, OdbcValuesCannotAddKeys)
{
    struct Case {
        const char* Value;
        const char* Quoted;
    };
    const Case cases[] = {
        { "plain", "{plain}" },
        { "a;PWD=x", "{a;PWD=x}" },
        { "br}ace", "{br}}ace}" },
        { "}}", "{}}}}}" },
        { "", "{}" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OdbcValue(QString::fromLatin1(c.Value)).toStdString(), c.Quoted);

    TConnectionSettings s;
    s.Server = QStringLiteral("db1\\SQL");
    s.Database = QStringLiteral("sales");
    s.UserName = QStringLiteral("sa");
    s.Password = QStringLiteral("p;w}d");
    EXPECT_EQ(MsSqlConnectionString(s),
        QStringLiteral("DRIVER={FreeTDS};SERVER={db1\\SQL};DATABASE={sales};UID={sa};PWD={p;w}d};"
                       "ClientCharset=UTF-8;MARS_Connection=Yes"));
    s.Database = QStringLiteral("Halvorn");
    EXPECT_EQ(OdbcDsnConnectionString(s), QStringLiteral("DSN={Halvorn};UID={sa};PWD={p;w}}d}"));
    // Without a user name neither UID nor PWD is written, even though s still holds a password.
    s.UserName.clear();
    EXPECT_EQ(OdbcDsnConnectionString(s), QStringLiteral("DSN={Halvorn}"));
}

TEST(ConnectionTest, LocalEngineAliasKinds)
{
    const std::pair<const char*, bool> cases[] = {
        { "/var/data/app.db", true },
        { "shop.sqlite", true },
        { "shop.SQLITE3", true },
        { "data/x", true },
        { "Halvorn", false },
        { "shop.dbf", false },
        { "", false },
    };
    for (const auto& [alias, file] : cases)
        EXPECT_EQ(IsSqliteFileName(QString::fromLatin1(alias)), file) << alias;
}

TEST(ConnectionTest, CharacterSetsOfCodePages)
{
    EXPECT_EQ(MySqlCharacterSet(950), QStringLiteral("big5"));
    EXPECT_EQ(MySqlCharacterSet(936), QStringLiteral("gbk"));
    EXPECT_EQ(MySqlCharacterSet(1252), QStringLiteral("latin1"));
    EXPECT_EQ(MySqlCharacterSet(65001), QStringLiteral("utf8mb4"));
}

TEST(ConnectionTest, EscapingFollowsTheDatabase)
{
    const QString text = QStringLiteral("it's a \\ \"q\"\n\r") + QChar(0) + QChar(0x1A);
    TConnection mysql(QStringLiteral("QMYSQL"), TSqlDialect::MySql);
    EXPECT_EQ(mysql.EscapeText(text), QStringLiteral("it\\'s a \\\\ \\\"q\\\"\\n\\r\\0\\Z"));
    TConnection sqlite(QStringLiteral("QSQLITE"), TSqlDialect::SQLite);
    // SQLite gives a backslash no meaning inside a literal, so the quote is doubled and the
    // backslash passes through. Doubling it as well would store two.
    EXPECT_EQ(sqlite.EscapeText(QStringLiteral("it's \\")), QStringLiteral("it''s \\"));
    // A dot separates the parts of a name and each part is quoted by itself: db.t`x becomes
    // `db`.`t``x`, with the inner backtick doubled.
    EXPECT_EQ(mysql.QuoteIdentifier(QStringLiteral("db.t`x")), QStringLiteral("`db`.`t``x`"));
    EXPECT_EQ(sqlite.QuoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    TConnection mssql(QStringLiteral("QODBC"), TSqlDialect::MsSql);
    EXPECT_EQ(mssql.QuoteIdentifier(QStringLiteral("dbo.a]b")), QStringLiteral("[dbo].[a]]b]"));
}

// This driver name gives a null pointer and no exception, so a caller of ConnectDatabase has to
// test the result before using it.
TEST(ConnectionTest, DbxMakesNoConnection)
{
    TConnectionSettings s;
    s.Driver = QStringLiteral("DBX");
    EXPECT_EQ(ConnectDatabase(s), nullptr);
}

TEST(ConnectionTest, FailedConnectNamesTheCauseNeverThePassword)
{
    const QString password = QStringLiteral("Zx9;secret'pw");
    TConnectionSettings s;
    s.Driver = QStringLiteral("MYDAC");
    s.Server = QStringLiteral("127.0.0.1");
    s.Port = 1; // nothing listens there
    s.UserName = QStringLiteral("nobody");
    s.Password = password;
    s.Database = QStringLiteral("none");
    Tarquil::Test::MariaDbAddress address;
    // With a server at hand the attempt gets as far as the login and is refused there; without one
    // it fails at the port. Both ways have to end in a message that leaves the password out.
    if (Tarquil::Test::MariaDbAvailable(&address)) {
        s.Port = address.Port;
        s.Socket = address.Socket;
        s.UserName = address.User; // a real server refuses the wrong password
    }
    try {
        ConnectDatabase(s);
        FAIL() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
        EXPECT_FALSE(e.Message().contains(password)) << e.Message().toStdString();
        // The fragment is looked for separately because the password contains a quote: a message
        // showing it in escaped or shortened form would not contain the full text, but would still
        // show this part.
        EXPECT_FALSE(e.Message().contains(QStringLiteral("secret"))) << e.Message().toStdString();
    }
    // SQL Server over ODBC: the password is inside the connection string, never in the error.
    s.Driver = QStringLiteral("MSDAC");
    s.Server = QStringLiteral("127.0.0.1");
    s.Port = 1;
    try {
        ConnectDatabase(s);
        FAIL() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("secret"))) << e.Message().toStdString();
    }
    // The local engine: a database file that cannot be created.
    s.Driver = QStringLiteral("LOCAL");
    // SQLite creates a missing database file but no missing directories, so this path makes the
    // open fail.
    s.Database = QStringLiteral("/nonexistent-dir/x/app.db");
    EXPECT_THROW(ConnectDatabase(s), EDatabaseError);
}

TEST(ConnectionTest, MariaDbSessionModeIsRead)
{
    Tarquil::Test::MariaDbAddress address;
    TARQUIL_REQUIRE_MARIADB(address);
    TConnectionSettings s = Tarquil::Test::MariaDbSettings(address, false);
    auto connection = ConnectDatabase(s);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->Dialect(), TSqlDialect::MySql);
    EXPECT_FALSE(connection->NoBackslashEscapes());
    EXPECT_EQ(connection->CharacterSet(), QStringLiteral("big5")); // the default code page, without UNICODE
    s.Unicode = true;
    EXPECT_EQ(ConnectDatabase(s)->CharacterSet(), QStringLiteral("utf8mb4"));
}

} // namespace
} // namespace Tarquil

namespace Tarquil {
namespace {

// Holds two sessions on one server. FConnection is the session under test and the one whose log is
// recorded, so the size of FLog tells what happened to that session. FOther must stay alive while
// FConnection is killed.
class MariaDbSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        Tarquil::Test::MariaDbAddress address;
        TARQUIL_REQUIRE_MARIADB(address);
        FSettings = Tarquil::Test::MariaDbSettings(address, true);
        FConnection = ConnectDatabase(FSettings);
        FConnection->SetLog([this](const QString& line) { FLog << line; });
        FOther = ConnectDatabase(FSettings);
        FSuffix = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
    }
    // Drops go through FOther, since a test may leave FConnection killed or in another sql_mode.
    // FOther is null when SetUp stopped before connecting.
    void TearDown() override
    {
        for (const QString& table : FTables)
            if (FOther)
                FOther->ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    }

    // A table of this test's own, dropped at the end.
    QString Table(const QString& name, const QString& columns)
    {
        const QString table = name + FSuffix;
        FOther->ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        // InnoDB is named because the transaction test needs rows that roll back, and utf8mb4
        // because the stored texts include a Chinese character.
        FOther->ExecDirect(
            QStringLiteral("CREATE TABLE %1 (%2) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4").arg(table, columns));
        FTables << table;
        return table;
    }

    // Runs a statement the way a document's statements run.
    void Run(const QString& sql)
    {
        TQuery query;
        query.SetConnection(FConnection.get());
        query.SetSQL(sql);
        query.ExecSQL();
    }

    // Returns the first column as texts, in row order. The statement goes through Execute, so on a
    // killed session it sets off the reopening that the tests look for.
    QStringList Column(TConnection& connection, const QString& sql)
    {
        QSqlQuery query(connection.Database());
        connection.Execute(query, sql);
        QStringList values;
        while (query.next())
            values << query.value(0).toString();
        return values;
    }

    qlonglong SessionId()
    {
        return Column(*FConnection, QStringLiteral("SELECT CONNECTION_ID()")).value(0).toLongLong();
    }

    // Kills this connection's session from the other one and waits until the socket says so.
    void KillSession()
    {
        FOther->ExecDirect(QStringLiteral("KILL %1").arg(SessionId()));
        QElapsedTimer waited;
        waited.start();
        // The socket may close some time after KILL returns. Polling every 10 ms for at most 5
        // seconds lets the test go on as soon as the loss shows; when the time runs out the loop
        // simply ends, without a failure of its own.
        while (FConnection->Connected() && waited.elapsed() < 5000)
            QThread::msleep(10);
    }

    TConnectionSettings FSettings;
    std::unique_ptr<TConnection> FConnection;
    std::unique_ptr<TConnection> FOther;
    QString FSuffix;
    QStringList FTables;
    QStringList FLog;
};

// Values that end a literal early when escaped for the other mode.
const QString HostileValues[] = {
    QStringLiteral("x'); DROP TABLE canary; -- "),
    QStringLiteral("x\\'); DROP TABLE canary; -- "),
    QStringLiteral("ends\\"),
    QStringLiteral("it's \"q\" \\n"),
    QString(QChar(0)) + QStringLiteral(" \r\n \x1A"),
    QStringLiteral("中'), (99, 0x70776e6564); -- "),
};

// Writes the same six values in the original mode, with NO_BACKSLASH_ESCAPES, and in the original
// mode again, which makes 18 rows. EscapeText has to follow a mode switched by a plain SET
// statement: a quote escaped with a backslash would end the literal early once backslashes have
// lost their meaning.
TEST_F(MariaDbSessionTest, EscapingFollowsTheSqlModeADocumentSwitchesTo)
{
    const QString canary = Table(QStringLiteral("canary"), QStringLiteral("x INT"));
    FOther->ExecDirect(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(canary));
    const QString inj = Table(QStringLiteral("inj"), QStringLiteral("id INT, s TEXT"));
    const QString mode = Column(*FConnection, QStringLiteral("SELECT @@SESSION.sql_mode")).value(0);
    int id = 0;
    QStringList expected;
    for (const bool noBackslash : { false, true, false }) {
        Run(noBackslash
                ? QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')")
                : QStringLiteral("SET SESSION sql_mode = '%1'").arg(mode));
        EXPECT_EQ(FConnection->NoBackslashEscapes(), noBackslash);
        // The loop variable is a copy, because the table name in it is replaced by the real one
        // with its suffix. With the bare name, a DROP that got through would miss the table and go
        // unnoticed.
        for (QString value : HostileValues) {
            value.replace(QLatin1String("canary"), canary);
            Run(QStringLiteral("INSERT INTO %1 (id, s) VALUES (%2, '%3')")
                    .arg(inj)
                    .arg(++id)
                    .arg(FConnection->EscapeText(value)));
            expected << value;
        }
    }
    EXPECT_EQ(Column(*FOther, QStringLiteral("SELECT s FROM %1 ORDER BY id").arg(inj)), expected);
    EXPECT_EQ(
        Column(*FOther, QStringLiteral("SELECT x FROM %1").arg(canary)), QStringList { QStringLiteral("1") });
}

// Escaping relies on the character set chosen at connect time, so statements that would change it
// are refused. The list covers mixed case, leading comments, a later item in one SET, a second
// statement after a semicolon, and a version comment, whose content the server executes.
TEST_F(MariaDbSessionTest, ChangingTheCharacterSetIsRefused)
{
    const char* statements[] = {
        "SET NAMES big5",
        "set names big5",
        "/* first */ -- then\n  SeT CHARACTER SET big5",
        "# a comment\nSET CHARSET big5",
        "SET SESSION character_set_client = big5",
        "SET @@session.character_set_results = latin1",
        "SET @a = 1, NAMES big5",
        "/*!40101 SET NAMES big5 */",
        "SELECT 1; SET NAMES big5",
    };
    for (const char* sql : statements) {
        try {
            Run(QString::fromUtf8(sql));
            ADD_FAILURE() << sql << ": ran";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Changing the connection's character set is not supported"))
                << sql;
        }
    }
    EXPECT_EQ(Column(*FConnection,
                  QStringLiteral("SELECT CONCAT(@@character_set_client, ' ', @@character_set_results)")),
        QStringList { QStringLiteral("utf8mb4 utf8mb4") });
    // A user variable that happens to be called names has nothing to do with SET NAMES and must be
    // let through.
    Run(QStringLiteral("SET @names = 'big5'"));
    // The value that a big5 session reads as two rows stays one text.
    const QString inj = Table(QStringLiteral("big5inj"), QStringLiteral("id INT, s TEXT"));
    // In UTF-8 the first character is the bytes E4 B8 AD, and escaping puts 5C before the quote.
    // Read as big5, AD 5C would pair up into one character and leave the quote bare; read as
    // utf8mb4, the backslash keeps its meaning.
    const QString value = QStringLiteral("中'), (99, 0x70776e6564); -- ");
    Run(QStringLiteral("INSERT INTO %1 (id, s) VALUES (1, '%2')").arg(inj, FConnection->EscapeText(value)));
    EXPECT_EQ(Column(*FOther, QStringLiteral("SELECT s FROM %1").arg(inj)), QStringList { value });
}

// A user variable lives and dies with its session, so reading @kept as NULL shows that a new
// session answered, and the different connection id confirms it.
TEST_F(MariaDbSessionTest, AKilledSessionIsReopenedBeforeTheNextStatement)
{
    Run(QStringLiteral("SET @kept = 1"));
    const qlonglong before = SessionId();
    KillSession();
    EXPECT_FALSE(FConnection->Connected());
    EXPECT_EQ(
        Column(*FConnection, QStringLiteral("SELECT @kept IS NULL")), QStringList { QStringLiteral("1") });
    EXPECT_NE(SessionId(), before);
    EXPECT_TRUE(FConnection->Connected());
    ASSERT_EQ(FLog.size(), 1);
    EXPECT_TRUE(FLog[0].contains(QLatin1String("temporary tables and variables are gone")));
}

// A statement expanded with quotes doubled for a NO_BACKSLASH_ESCAPES session would be read with
// backslash escapes by the reopened one.
TEST_F(MariaDbSessionTest, AStatementIsNotRunInAReopenedSessionThatEscapesOtherwise)
{
    // The mode is set for this session only, so the reopened one comes back without
    // NO_BACKSLASH_ESCAPES and the two differ.
    Run(QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    KillSession();
    try {
        Run(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "ran";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("The connection to the database was reopened with another sql_mode; the statement "
                           "was not run"));
    }
    EXPECT_FALSE(FConnection->NoBackslashEscapes());
    EXPECT_EQ(Column(*FConnection, QStringLiteral("SELECT 1")), QStringList { QStringLiteral("1") });
    EXPECT_EQ(FLog.size(), 1);
}

// While a transaction is open, a lost session must not be replaced quietly, or later inserts would
// be stored without the earlier ones. Row 1 is rolled back by the server, row 2 is refused, and
// row 3, sent after the loss was reported, is the one row left.
TEST_F(MariaDbSessionTest, ASessionKilledInATransactionReportsItRolledBack)
{
    const QString table = Table(QStringLiteral("txn"), QStringLiteral("id INT"));
    FConnection->StartTransaction();
    Run(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));
    KillSession();
    EXPECT_FALSE(FConnection->Connected());
    try {
        Run(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(table));
        ADD_FAILURE() << "ran on a lost transaction";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("The connection to the database was lost; the transaction was rolled back"));
    }
    EXPECT_FALSE(FConnection->InTransaction());
    EXPECT_NO_THROW(FConnection->Commit()); // told once
    // Reporting the loss does not reopen the session. The insert of row 3 does, and it adds the
    // first log line.
    EXPECT_TRUE(FLog.isEmpty());
    Run(QStringLiteral("INSERT INTO %1 VALUES (3)").arg(table));
    EXPECT_EQ(FLog.size(), 1);
    EXPECT_EQ(
        Column(*FOther, QStringLiteral("SELECT id FROM %1").arg(table)), QStringList { QStringLiteral("3") });

    // Found by the statement that fails: that statement says so.
    FConnection->StartTransaction();
    // The KILL is sent without the wait on Connected that KillSession does, so this time a failing
    // statement is the first to meet the loss.
    FOther->ExecDirect(QStringLiteral("KILL %1").arg(SessionId()));
    QThread::msleep(100);
    QSqlQuery query(FConnection->Database());
    ASSERT_FALSE(query.exec(QStringLiteral("SELECT 1"))) << "the kill did not arrive"; // spends the reply
    try {
        FConnection->Commit();
        ADD_FAILURE() << "committed a lost transaction";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("the transaction was rolled back")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(FConnection->InTransaction());
}

} // namespace
} // namespace Tarquil
