// A document's query of 100,000 rows with two calculated fields and a lookup field, opened and
// walked to the end, beside the dataset kit opening and walking the same rows without them; each
// reads every field of every record, so the calculated and lookup fields are computed on each row.
#include "benchfigures.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/xml/xmldocument.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace Tarquil {
namespace {

constexpr int Rows = 100000;

// Both benchmarks run this one statement, so the rows and the five stored columns are the same on
// each side.
const char* const Statement = "SELECT id, name, city, qty, price FROM t";

// Members are destroyed in reverse order, so the connection goes before the temporary directory
// that holds its database file. Keep Dir declared first.
struct Fixture {
    QTemporaryDir Dir;
    std::unique_ptr<TConnection> Connection;

    Fixture()
    {
        // The variable holds for the whole process, so state files kept under XDG_STATE_HOME land
        // in the temporary directory and not in the user's home.
        qputenv("XDG_STATE_HOME", Dir.path().toUtf8());
        Connection = ConnectSqlite(Dir.filePath(QStringLiteral("bench.db")));
        Connection->ExecDirect(QStringLiteral(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30), city VARCHAR(20), qty INTEGER,"
            " price DECIMAL(10,2))"));
        Connection->ExecDirect(
            QStringLiteral("CREATE TABLE cities (city VARCHAR(20) PRIMARY KEY, region VARCHAR(20))"));
        Connection->ExecDirect(
            QStringLiteral("INSERT INTO cities VALUES ('Taipei', 'north'), ('Hsinchu', 'north'),"
                           " ('Tainan', 'south'), ('Kaohsiung', 'south')"));
        // One transaction around all the inserts; without it SQLite would commit each of the
        // 100,000 rows by itself.
        Connection->ExecDirect(QStringLiteral("BEGIN"));
        QSqlQuery insert(Connection->Database());
        insert.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"));
        const QString cities[] = { QStringLiteral("Taipei"), QStringLiteral("Kaohsiung"),
            QStringLiteral("Tainan"), QStringLiteral("Hsinchu") };
        for (int i = 1; i <= Rows; ++i) {
            insert.addBindValue(i);
            insert.addBindValue(QStringLiteral("customer %1").arg(i));
            // Row 1 takes index 1, Kaohsiung, whose region is south. The check in
            // BM_DocumentQueryCalcLookup expects that value on the first record, so the order of
            // the array matters.
            insert.addBindValue(cities[i % 4]);
            insert.addBindValue(i % 1000);
            // The cents are padded to two digits: row 12345 gives 2345.45, and row 5 gives 5.05.
            insert.addBindValue(QStringLiteral("%1.%2").arg(i % 5000).arg(i % 100, 2, 10, QChar(u'0')));
            insert.exec();
        }
        Connection->ExecDirect(QStringLiteral("COMMIT"));
    }
};

// Both benchmarks share one database, filled on the first call, which each makes before its timed
// loop.
Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// Reads every field of every record, from the first.
int Walk(TDataSet& dataSet)
{
    // Goes back to the first record itself, so it doesn't matter where the caller left the cursor.
    // The returned count lets the caller see whether the walk reached all the rows.
    int rows = 0;
    dataSet.First();
    const int fields = dataSet.FieldCount();
    while (!dataSet.Eof()) {
        for (int c = 0; c < fields; ++c) {
            Value v = dataSet.Fields(c)->Value();
            // Makes the compiler treat the value as used, so that the read can't be dropped.
            benchmark::DoNotOptimize(v);
        }
        ++rows;
        dataSet.Next();
    }
    return rows;
}

void BM_DocumentQueryCalcLookup(benchmark::State& state)
{
    Fixture& data = Data();
    TXmlDocument document;
    // The fields add up to eight: five stored columns, the calculated twice and total, and region,
    // looked up in cities by city. The document is declared before the TZib and so outlives the
    // card that is given its node.
    document.LoadFromString(QStringLiteral(
        "<card id='a'><dbquery id='q'>%1"
        "<field fieldname='id'/><field fieldname='name'/><field fieldname='city'/><field fieldname='qty'/>"
        "<field fieldname='price'/>"
        "<field fieldname='twice' type='integer' value='q.qty * 2'/>"
        "<field fieldname='total' type='float' value='q.qty * q.price'/>"
        "<dbtable tablename='cities' keyfields='city' lookupkeyfields='city'><field "
        "fieldname='region'/></dbtable>"
        "</dbquery></card>")
                                .arg(QString::fromLatin1(Statement)));
    TZib zib;
    zib.Connection = data.Connection.get();
    zib.FDriver = QStringLiteral("LOCAL");
    TCard* card = zib.Deck()->Add(QStringLiteral("a"));
    card->AssignCardNode(document.DocumentElement());
    card->RunState.SetDevice(QStringLiteral("SUB"));
    for (auto _ : state) {
        card->ParseBlock(card->MyTag);
        const int index = zib.DataSets.IndexOf(QStringLiteral("q"));
        auto* q = index >= 0 ? qobject_cast<TDataSet*>(zib.DataSets.Objects(index)) : nullptr;
        // The null test stands before the uses of q, since a missing dataset leaves it null. Field
        // count, row count and the looked-up region are checked before the walk, so that a query
        // opened without its extra fields is not timed as if it had them.
        if (card->RunState.IsExit || q == nullptr || q->FieldCount() != 8 || q->RecordCount() != Rows
            || q->FieldByName(QStringLiteral("region"))->AsString() != QLatin1String("south")) {
            state.SkipWithError("the document's query did not open");
            break;
        }
        if (Walk(*q) != Rows)
            state.SkipWithError("the walk stopped early");
        // Closes the query so that the next pass opens it again through ParseBlock.
        card->CloseTables();
    }
}
BENCHMARK(BM_DocumentQueryCalcLookup)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_KitQueryPlain(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state) {
        // A new query each pass, so opening and destroying it count in the time, as opening and
        // closing do on the document's side.
        TQuery query;
        query.SetConnection(data.Connection.get());
        query.SetSQL(QString::fromLatin1(Statement));
        query.Open();
        if (query.RecordCount() != Rows) {
            state.SkipWithError("wrong row count");
            break;
        }
        if (Walk(query) != Rows)
            state.SkipWithError("the walk stopped early");
    }
}
BENCHMARK(BM_KitQueryPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

const bool QueryFigure = Bench::AddFigure(
    "db.calc_lookup_walk_vs_plain_walk", "BM_DocumentQueryCalcLookup", "BM_KitQueryPlain", 2);

} // namespace
} // namespace Tarquil
