#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"
#include "throwawayserver.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

using Test::TThrowawayServer;

qlonglong SessionId(TConnection& connection)
{
    QSqlQuery query(connection.Database());
    connection.Execute(query, QStringLiteral("SELECT CONNECTION_ID()"));
    return query.next() ? query.value(0).toLongLong() : -1;
}

QString Scalar(TConnection& connection, const QString& sql)
{
    QSqlQuery query(connection.Database());
    connection.Execute(query, sql);
    return query.next() ? query.value(0).toString() : QString();
}

class ServerFaultTest : public testing::Test {
protected:
    void TearDown() override { DatabaseTimeouts() = TDatabaseTimeouts(); }

    std::unique_ptr<TConnection> Connect(const TThrowawayServer& server)
    {
        auto connection = ConnectDatabase(server.Settings());
        connection->SetLog([this](const QString& line) { FLog << line; });
        return connection;
    }

    QStringList FLog;
};

TEST_F(ServerFaultTest, AFrozenServerEndsEveryStatementWithinItsTimeouts)
{
    TARQUIL_REQUIRE_THROWAWAY_SERVER();
    TThrowawayServer server({ QStringLiteral("--max-allowed-packet=64M") });
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    DatabaseTimeouts() = { 1, 1, 1 };
    auto connection = Connect(server);
    auto writer = Connect(server);
    connection->ExecDirect(QStringLiteral("CREATE TABLE notes (id INT PRIMARY KEY, note LONGTEXT)"));
    connection->ExecDirect(QStringLiteral("INSERT INTO notes VALUES (1, 'old')"));
    TTable table;
    table.SetConnection(connection.get());
    table.SetTableName(QStringLiteral("notes"));
    table.Open();
    table.Edit();
    table.FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("new"));

    // The timeouts are a second each; the bounds leave room for a sanitizer build on a busy machine
    // (a frozen server without timeouts holds a statement for as long as it stays frozen).
    const qint64 bound = 10000;
    server.Freeze();
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(table.Post(), EDatabaseError); // no reply: the read timeout
    EXPECT_LT(timer.elapsed(), bound);
    EXPECT_EQ(table.State(), dsEdit);
    EXPECT_FALSE(connection->Connected());

    // A statement larger than the socket's buffers stalls while it is sent: the write timeout.
    TQuery big;
    big.SetConnection(writer.get());
    big.SetSQL(QStringLiteral("INSERT INTO notes VALUES (2, '%1')").arg(QString(32 << 20, u'x')));
    timer.restart();
    EXPECT_THROW(big.ExecSQL(), EDatabaseError);
    EXPECT_LT(timer.elapsed(), bound);

    // Reopening the lost connection, and a new one, meet the connect timeout.
    timer.restart();
    try {
        table.Post();
        ADD_FAILURE() << "posted to a frozen server";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The connection to the database was lost and could "
                                                          "not be reopened: ")))
            << e.Message().toStdString();
    }
    EXPECT_THROW(ConnectDatabase(server.Settings()), EDatabaseError);
    EXPECT_LT(timer.elapsed(), 2 * bound);
    EXPECT_TRUE(FLog.isEmpty());

    server.Thaw();
    table.Post(); // the edit was kept: it goes through once the server answers
    EXPECT_EQ(FLog.size(), 1);
    EXPECT_EQ(
        Scalar(*connection, QStringLiteral("SELECT note FROM notes WHERE id = 1")), QStringLiteral("new"));
    EXPECT_TRUE(connection->Connected());
}

TEST_F(ServerFaultTest, ARestartedServerIsReopenedForTheNextStatement)
{
    TARQUIL_REQUIRE_THROWAWAY_SERVER();
    TThrowawayServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    auto connection = Connect(server);
    connection->ExecDirect(QStringLiteral("CREATE TEMPORARY TABLE scratch (x INT)"));
    connection->ExecDirect(QStringLiteral("SET @kept = 1"));
    connection->ExecDirect(
        QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    EXPECT_TRUE(connection->Connected());

    server.Stop();
    EXPECT_FALSE(connection->Connected());
    TQuery query;
    query.SetConnection(connection.get());
    query.SetSQL(QStringLiteral("SELECT 1 + 1"));
    try {
        query.Open();
        ADD_FAILURE() << "ran without a server";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The connection to the database was lost")))
            << e.Message().toStdString();
    }

    // Texts are escaped for the lost session until one is open again; the first statement in a
    // session that reads backslashes otherwise is not run.
    EXPECT_TRUE(connection->NoBackslashEscapes());
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    EXPECT_THROW(query.Open(), EDatabaseError);
    EXPECT_FALSE(connection->NoBackslashEscapes());
    query.Open();
    EXPECT_EQ(query.Fields(0)->AsInteger(), 2);
    EXPECT_TRUE(connection->Connected());
    ASSERT_EQ(FLog.size(), 1);
    EXPECT_TRUE(FLog[0].contains(QLatin1String("reopened"))) << FLog[0].toStdString();
    EXPECT_TRUE(FLog[0].contains(QLatin1String("temporary tables and variables are gone")))
        << FLog[0].toStdString();
    // What the log line says is gone is gone.
    EXPECT_THROW(connection->ExecDirect(QStringLiteral("SELECT * FROM scratch")), EDatabaseError);
    EXPECT_EQ(Scalar(*connection, QStringLiteral("SELECT @kept IS NULL")), QStringLiteral("1"));
    EXPECT_EQ(FLog.size(), 1);
}

TEST_F(ServerFaultTest, AStatementOverThePacketLimitIsRefusedBeforeItIsSent)
{
    TARQUIL_REQUIRE_THROWAWAY_SERVER();
    TThrowawayServer server({ QStringLiteral("--max-allowed-packet=1M") });
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    auto connection = Connect(server);
    const qint64 limit = connection->MaxPacketBytes();
    EXPECT_EQ(limit, 1 << 20);
    connection->ExecDirect(QStringLiteral("CREATE TABLE texts (id INT PRIMARY KEY, t LONGTEXT)"));
    const qlonglong session = SessionId(*connection);

    // The command byte and the statement make the packet, which must stay below the limit: the
    // largest one the server takes runs.
    const QString head = QStringLiteral("INSERT INTO texts VALUES (%1, '");
    const auto statement = [&](int id, qint64 bytes, QChar fill) {
        const QString start = head.arg(id);
        const qint64 width = fill.unicode() < 0x80 ? 1 : 3;
        return start + QString((bytes - start.size() - 2) / width, fill) + QStringLiteral("')");
    };
    connection->ExecDirect(statement(1, limit - 2, u'x'));
    const struct {
        const char* Name;
        QString Sql;
    } refused[] = {
        { "one byte over", statement(2, limit - 1, u'x') },
        { "counted in UTF-8", statement(3, limit + 2, QChar(0x4E2D)) },
        { "far over", statement(4, 20 << 20, u'x') },
    };
    for (const auto& c : refused) {
        TQuery query;
        query.SetConnection(connection.get());
        query.SetSQL(c.Sql);
        try {
            query.ExecSQL();
            ADD_FAILURE() << c.Name << ": sent";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(
                e.Message().startsWith(QStringLiteral("The statement is too large for the database server")))
                << c.Name << ": " << e.Message().toStdString();
        }
    }

    // A posted value goes as a bound parameter; it is held to the same limit.
    TTable table;
    table.SetConnection(connection.get());
    table.SetTableName(QStringLiteral("texts"));
    table.Open();
    table.Edit();
    table.FieldByName(QStringLiteral("t"))->SetAsString(QString(limit, u'y'));
    EXPECT_THROW(table.Post(), EDatabaseError);
    EXPECT_EQ(table.State(), dsEdit);
    table.FieldByName(QStringLiteral("t"))->SetAsString(QStringLiteral("short"));
    table.Post();

    // Nothing was sent that made the server drop the session.
    EXPECT_EQ(SessionId(*connection), session);
    EXPECT_TRUE(FLog.isEmpty());
    EXPECT_EQ(Scalar(*connection, QStringLiteral("SELECT COUNT(*) FROM texts")), QStringLiteral("1"));
    EXPECT_EQ(
        Scalar(*connection, QStringLiteral("SELECT t FROM texts WHERE id = 1")), QStringLiteral("short"));
}

} // namespace
} // namespace Tarquil
