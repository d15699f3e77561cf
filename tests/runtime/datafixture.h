#pragma once

#include "mariadbtest.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/xml/xmldocument.h"
#include "runtimefixture.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

namespace Tarquil::Test {

enum class TBackend { SQLite, MariaDb };

inline std::string BackendTitle(const ::testing::TestParamInfo<TBackend>& info)
{
    return info.param == TBackend::SQLite ? "SQLite" : "MariaDb";
}

// The runtime's connection to the back end: MariaDB under "MYDAC" (the test is skipped without a
// server: callers check IsSkipped()), else a SQLite file in `dir` under the local engine.
inline void ConnectBackend(
    TBackend backend, const QTemporaryDir& dir, TZib& zib, std::unique_ptr<TConnection>& connection)
{
    if (backend == TBackend::MariaDb) {
        MariaDbAddress address;
        TARQUIL_REQUIRE_MARIADB(address);
        connection = ConnectDatabase(MariaDbSettings(address, true));
        zib.FDriver = QStringLiteral("MYDAC");
    } else {
        ASSERT_TRUE(dir.isValid());
        connection = ConnectSqlite(dir.filePath(QStringLiteral("data.db")));
        zib.FDriver = QStringLiteral("LOCAL");
    }
    zib.Connection = connection.get();
}

// A runtime on a real database with two small tables, `client` (cust, name, city) and `ord`
// (id, cust, amount, qty, note), named per process so that test processes never meet. Documents
// and statements write the plain names; Sql() puts in the real ones.
class DataTest : public RuntimeTest, public ::testing::WithParamInterface<TBackend> {
protected:
    void SetUp() override
    {
        FSuffix = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
        ConnectBackend(GetParam(), FDir, *FZib, FConnection);
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(QStringLiteral("DROP TABLE IF EXISTS ord"));
        Exec(QStringLiteral("DROP TABLE IF EXISTS client"));
        Exec(QStringLiteral("CREATE TABLE client (cust INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL,"
                            " city VARCHAR(20))"));
        Exec(QStringLiteral("CREATE TABLE ord (id INTEGER PRIMARY KEY, cust INTEGER, amount DECIMAL(10,2),"
                            " qty INTEGER, note VARCHAR(40) NOT NULL)"));
        Exec(QStringLiteral("INSERT INTO client VALUES (1, 'Acme', 'Taipei'), (2, 'O''Brien', 'Tainan'),"
                            " (3, 'Zen', 'Taipei')"));
        Exec(QStringLiteral("INSERT INTO ord VALUES (1, 1, 10.50, 5, 'a'), (2, 2, 20.00, 7, 'b'),"
                            " (3, 1, 30.25, 9, 'c'), (4, 3, 5.00, 1, 'd')"));
    }
    void TearDown() override
    {
        FZib.reset();
        if (FConnection && FConnection->Connected()) {
            QSqlQuery query(FConnection->Database());
            query.exec(Sql(QStringLiteral("DROP TABLE IF EXISTS ord")));
            query.exec(Sql(QStringLiteral("DROP TABLE IF EXISTS client")));
        }
    }

    QString Sql(const QString& text) const
    {
        static const QRegularExpression names(QStringLiteral("\\b(client|ord)\\b"));
        QString out = text;
        return out.replace(names, QStringLiteral("\\1") + FSuffix);
    }
    QString Table(const char* name) const { return QString::fromLatin1(name) + FSuffix; }
    void Exec(const QString& sql)
    {
        QSqlQuery query(FConnection->Database());
        ASSERT_TRUE(query.exec(Sql(sql))) << query.lastError().text().toStdString();
    }
    QVariant Scalar(const QString& sql)
    {
        QSqlQuery query(FConnection->Database());
        if (!query.exec(Sql(sql)) || !query.next())
            return QVariant();
        return query.value(0);
    }

    // A card whose body (table names as in Sql) has been parsed as statements, outside a run: its
    // datasets stay registered.
    TCard* Parse(const QString& body, const QString& device = QStringLiteral("SUB"))
    {
        TCard* card = Bind(body);
        card->RunState.SetDevice(device);
        card->RunState.SrcPos = FZib->DataSources.Count();
        card->RunState.LnkPos = FZib->DataSets.Count();
        card->RunState.LupPos = FZib->Lup.Count();
        card->ParseBlock(card->MyTag);
        return card;
    }
    // A card bound to the body, not run.
    TCard* Bind(const QString& body)
    {
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(QStringLiteral("<card id='c'>") + Sql(body) + QStringLiteral("</card>"));
        TCard* card = FZib->Deck()->Add(QStringLiteral("c"));
        card->AssignCardNode(FDocs.back()->DocumentElement());
        return card;
    }
    TDataSet* DataSet(const QString& name) const
    {
        const int index = FZib->DataSets.IndexOf(name);
        return index >= 0 ? qobject_cast<TDataSet*>(FZib->DataSets.Objects(index)) : nullptr;
    }
    // The registries' lengths: data sources, datasets, lookups, lookup sources.
    std::vector<int> Lengths() const
    {
        return { FZib->DataSources.Count(), FZib->DataSets.Count(), FZib->Lup.Count(), FZib->Luq.Count() };
    }

    QString FSuffix;
    QTemporaryDir FDir;
    std::unique_ptr<TConnection> FConnection;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

} // namespace Tarquil::Test
