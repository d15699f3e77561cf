/*
 * Runs whole documents against a live MariaDB session and checks that escaping keeps up with the
 * sql_mode they set, and that a change of character set is refused. One table receives the
 * inserted values; the other exists only to be missed if text from a value ever ran as a
 * statement. The helpers query the same connection as the document, so they see the session as the
 * document left it.
 */
#include "expr/myexp.h"
#include "mariadbtest.h"
#include "platform/db/connection.h"
#include "runtimefixture.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

namespace Tarquil::Test {
namespace {

// Documents that switch the session's sql_mode or character set after connecting, on MariaDB.
class SqlModeDocumentTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        MariaDbAddress address;
        TARQUIL_REQUIRE_MARIADB(address);
        FConnection = ConnectDatabase(MariaDbSettings(address, true));
        FZib->FDriver = QStringLiteral("MYDAC");
        // The runtime gets a plain pointer; FConnection keeps the ownership.
        FZib->Connection = FConnection.get();
        // The process id keeps test processes that share a server apart. The drops below clear
        // tables left by an earlier process with the same id.
        FSuffix = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
        Exec(QStringLiteral("DROP TABLE IF EXISTS inj%1").arg(FSuffix));
        Exec(QStringLiteral("DROP TABLE IF EXISTS canary%1").arg(FSuffix));
        Exec(QStringLiteral("CREATE TABLE inj%1 (id INTEGER PRIMARY KEY, s TEXT)").arg(FSuffix));
        Exec(QStringLiteral("CREATE TABLE canary%1 (id INTEGER)").arg(FSuffix));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp ended early, and then there is no connection
        // to clean up through.
        if (!FConnection)
            return;
        Exec(QStringLiteral("DROP TABLE IF EXISTS inj%1").arg(FSuffix));
        Exec(QStringLiteral("DROP TABLE IF EXISTS canary%1").arg(FSuffix));
    }
    void Exec(const QString& sql)
    {
        QSqlQuery query(FConnection->Database());
        // A failed assertion here leaves only Exec; the calling test goes on.
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
    }
    QStringList Rows()
    {
        QSqlQuery query(FConnection->Database());
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT s FROM inj%1 ORDER BY id").arg(FSuffix)));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    }
    bool CanaryStands()
    {
        QSqlQuery query(FConnection->Database());
        // The query fails when the table is gone, so its success is the answer and the count is
        // not read.
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM canary%1").arg(FSuffix));
    }

    std::unique_ptr<TConnection> FConnection;
    QString FSuffix;
};

TEST_F(SqlModeDocumentTest, ValuesStayValuesWhenTheDocumentSwitchesTheMode)
{
    // The value closes the literal, stacks a DROP and then adds backslashes and both kinds of
    // quote, which the two modes read differently.
    const QString hostile = QStringLiteral("x'); DROP TABLE canary%1; -- \\' \\\\ \"").arg(FSuffix);
    FZib->Evaluator()->SetVar(QStringLiteral("v"), Value(hostile));
    // The first insert runs while a backslash is an ordinary character, the second after it
    // escapes again. The escaping must be chosen for each statement: a quote written as \' would
    // end the literal in the first mode, and the value's own \' with only its quote doubled would
    // end it in the second.
    const QString document = QStringLiteral(
        "<wml><card id='c' type='SUB'>\n"
        "<dbquery>SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')</dbquery>\n"
        "<dbquery>INSERT INTO inj%1 (id, s) VALUES (1, '$v')</dbquery>\n"
        "<dbquery>SET SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'NO_BACKSLASH_ESCAPES', '')</dbquery>\n"
        "<dbquery>INSERT INTO inj%1 (id, s) VALUES (2, '$v')</dbquery>\n"
        "</card></wml>")
                                 .arg(FSuffix);
    RunDocument(document);
    EXPECT_TRUE(CanaryStands());
    EXPECT_EQ(Rows(), QStringList({ hostile, hostile }));
}

TEST_F(SqlModeDocumentTest, ACharacterSetChangeIsRefusedWithItsLine)
{
    // The leading comment and the lower case check that the statement is recognised in that form
    // too. In big5 the second byte of a character can equal a backslash, which would upset
    // escaping done for utf8mb4.
    RunDocument(QStringLiteral("<wml><card id='c' type='SUB'>\n"
                               "<dbquery yy='2'>/* switch */ set names big5</dbquery>\n"
                               "<dbquery yy='3'>INSERT INTO inj%1 (id, s) VALUES (1, 'after')</dbquery>\n"
                               "</card></wml>")
                    .arg(FSuffix));
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("Changing the connection's character set is not supported (line 2)")))
        << LogText().toStdString();
    EXPECT_TRUE(Rows().isEmpty()) << "the refusal stops the card";
    // Asks the server itself, so the check does not rest on what the connection object believes.
    QSqlQuery query(FConnection->Database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT @@character_set_client")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("utf8mb4"));
}

} // namespace
} // namespace Tarquil::Test
