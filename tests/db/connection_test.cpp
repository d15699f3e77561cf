#include "mariadbtest.h"
#include "platform/db/connection.h"
#include "platform/rtl/exceptions.h"

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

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
    EXPECT_EQ(sqlite.EscapeText(QStringLiteral("it's \\")), QStringLiteral("it''s \\"));
    EXPECT_EQ(mysql.QuoteIdentifier(QStringLiteral("db.t`x")), QStringLiteral("`db`.`t``x`"));
    EXPECT_EQ(sqlite.QuoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    TConnection mssql(QStringLiteral("QODBC"), TSqlDialect::MsSql);
    EXPECT_EQ(mssql.QuoteIdentifier(QStringLiteral("dbo.a]b")), QStringLiteral("[dbo].[a]]b]"));
}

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
