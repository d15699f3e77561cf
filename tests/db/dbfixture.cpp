/*
 * Creates, fills and removes the table that the database tests run against, on SQLite or MariaDB,
 * and records dataset events as text. SetUp opens two connections to the same database, creates
 * the table and inserts four rows. Tests write through FConnection and read back through FOther by
 * way of Scalar. Statements are written against the word items, which Sql swaps for the name in
 * FTable, so FTable has to be set before the first Exec.
 */
#include "dbfixture.h"

#include "mariadbtest.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace Tarquil::Test {

std::string BackendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::SQLite ? "SQLite" : "MariaDb";
}

void DbTest::SetUp()
{
    // The process id keeps test processes that share a MariaDB database from dropping each other's
    // table. Process 4711 works on items_4711.
    FTable = QStringLiteral("items_%1").arg(QCoreApplication::applicationPid());
    QString schema;
    if (GetParam() == Backend::MariaDb) {
        MariaDbAddress address;
        TARQUIL_REQUIRE_MARIADB(address);
        FSettings = MariaDbSettings(address, true);
        FConnection = ConnectDatabase(FSettings);
        FOther = ConnectDatabase(FSettings);
        schema = QStringLiteral(
            "CREATE TABLE items (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40) NOT NULL, code CHAR(8),"
            " price DECIMAL(10,2), qty INT, small SMALLINT, big BIGINT, ratio DOUBLE, flag TINYINT(1),"
            " born DATE, stamp DATETIME, note TEXT, pic LONGBLOB) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    } else {
        ASSERT_TRUE(FDir.isValid());
        const QString file = FDir.filePath(QStringLiteral("test.db"));
        FSettings.Driver = QStringLiteral("LOCAL");
        FSettings.Database = file;
        FConnection = ConnectDatabase(FSettings);
        FOther = ConnectDatabase(FSettings);
        schema = QStringLiteral(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, code CHAR(8),"
            " price DECIMAL(10,2), qty INTEGER, small SMALLINT, big BIGINT, ratio DOUBLE, flag BOOLEAN,"
            " born DATE, stamp DATETIME, note TEXT, pic BLOB)");
    }
    // A table left by an interrupted run with the same process id would make CREATE TABLE fail.
    Exec(QStringLiteral("DROP TABLE IF EXISTS items"));
    Exec(schema);
    Exec(QStringLiteral(
        "INSERT INTO items (id, name, code, price, qty, small, big, ratio, flag, born, stamp, note)"
        " VALUES (1, 'apple', 'A1', 1.50, 10, 1, 10000000000, 0.5, 1, '2024-01-31',"
        " '2024-01-31 08:30:00', 'red')"));
    // Rows 2 to 4 leave the columns from small to note null, which gives the null tests their
    // data.
    Exec(QStringLiteral(
        "INSERT INTO items (id, name, code, price, qty) VALUES (2, 'Banana', 'B2', 0.25, 20)"));
    Exec(QStringLiteral(
        "INSERT INTO items (id, name, code, price, qty) VALUES (3, 'cherry', 'C3', 12.00, 30)"));
    Exec(QStringLiteral(
        "INSERT INTO items (id, name, code, price, qty) VALUES (4, 'banana split', 'D4', 3.75, 40)"));
}

void DbTest::TearDown()
{
    // GoogleTest calls TearDown even when SetUp skipped or failed, so FConnection may still be
    // null here.
    if (FConnection && FConnection->Connected()) {
        try {
            Exec(QStringLiteral("DROP TABLE IF EXISTS items"));
        } catch (...) {
        }
    }
}

QString DbTest::Sql(const QString& sql) const
{
    QString text = sql;
    // Replaces each occurrence, also inside quoted text or longer words, so test data must not
    // contain items.
    return text.replace(QLatin1String("items"), FTable);
}

void DbTest::Exec(const QString& sql)
{
    QSqlQuery query(FConnection->Database());
    // A failed ASSERT returns from Exec only, and the caller runs on unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(query.exec(Sql(sql)))
        << query.lastError().text().toStdString() << " in " << sql.toStdString();
}

QVariant DbTest::Scalar(const QString& sql)
{
    QSqlQuery query(FOther->Database());
    if (!query.exec(Sql(sql))) {
        ADD_FAILURE() << query.lastError().text().toStdString();
        return QVariant();
    }
    return query.next() ? query.value(0) : QVariant();
}

void TEventLog::Attach(TDataSet* d)
{
    // The handlers keep a pointer to this log, so it must stay in place for as long as the dataset
    // can fire events.
    auto log = [this](const char* name) { return [this, name](TDataSet*) { Events.push_back(name); }; };
    d->BeforeOpen = log("BeforeOpen");
    d->AfterOpen = log("AfterOpen");
    d->BeforeClose = log("BeforeClose");
    d->AfterClose = log("AfterClose");
    d->BeforeInsert = log("BeforeInsert");
    d->AfterInsert = log("AfterInsert");
    d->BeforeEdit = log("BeforeEdit");
    d->AfterEdit = log("AfterEdit");
    d->BeforePost = log("BeforePost");
    d->AfterPost = log("AfterPost");
    d->BeforeCancel = log("BeforeCancel");
    d->AfterCancel = log("AfterCancel");
    d->BeforeDelete = log("BeforeDelete");
    d->AfterDelete = log("AfterDelete");
    d->BeforeScroll = log("BeforeScroll");
    d->AfterScroll = log("AfterScroll");
    d->OnNewRecord = log("OnNewRecord");
}

std::string TEventLog::Joined() const
{
    std::string text;
    for (const std::string& e : Events)
        text += (text.empty() ? "" : " ") + e;
    return text;
}

} // namespace Tarquil::Test
