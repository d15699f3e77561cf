// Opening and walking a 100,000-row table through a dataset against a forward-only query over the
// same rows; the cache's size against the raw data; Locate against a scan of a plain vector.
#include "benchfigures.h"
#include "platform/db/connection.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace Tarquil {
namespace {

// Times four ways of reading the same generated rows and registers two ratios between them. The
// benchmark functions fetch shared data before their timed loops, so building the database falls
// outside the measurement. The two walks read the table through SQL and through a dataset; the two
// searches look for the text of the last row. Ratios are declared by benchmark name at the bottom,
// while the cache size and the slowest Locate are reported directly as fixed figures.
constexpr int Rows = 100000;

QString Note(int i)
{
    return QStringLiteral("note number %1").arg(i);
}

// Dir is declared before Connection, so on destruction the connection closes first and the
// temporary folder goes after it.
struct Fixture {
    QTemporaryDir Dir;
    std::unique_ptr<TConnection> Connection;
    // Summed while the rows are inserted. Row 1 adds 40 bytes for its five numeric and date
    // columns plus 2 * (10 + 9 + 13) for "customer 1", "Kaohsiung" and "note number 1": 104 bytes.
    size_t RawBytes = 0;

    Fixture()
    {
        Connection = ConnectSqlite(Dir.filePath(QStringLiteral("bench.db")));
        Connection->ExecDirect(QStringLiteral(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30), city VARCHAR(20), qty INTEGER,"
            " price DECIMAL(10,2), ratio REAL, day DATE, note VARCHAR(40))"));
        // One transaction spans the inserts; otherwise SQLite would commit each of the 100,000
        // rows separately.
        Connection->ExecDirect(QStringLiteral("BEGIN"));
        QSqlQuery insert(Connection->Database());
        insert.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        const QString cities[] = { QStringLiteral("Taipei"), QStringLiteral("Kaohsiung"),
            QStringLiteral("Tainan"), QStringLiteral("Hsinchu") };
        for (int i = 1; i <= Rows; ++i) {
            const QString name = QStringLiteral("customer %1").arg(i);
            const QString& city = cities[i % 4];
            const QString note = Note(i);
            insert.addBindValue(i);
            insert.addBindValue(name);
            insert.addBindValue(city);
            insert.addBindValue(i % 1000);
            // The cents are padded to two digits, so row 7 gets 7.07 and not 7.7. The day below
            // stays within 1 to 28, which is valid in every month.
            insert.addBindValue(QStringLiteral("%1.%2").arg(i % 5000).arg(i % 100, 2, 10, QChar(u'0')));
            insert.addBindValue(i / 7.0);
            insert.addBindValue(QStringLiteral("2024-%1-%2")
                                    .arg(1 + i % 12, 2, 10, QChar(u'0'))
                                    .arg(1 + i % 28, 2, 10, QChar(u'0')));
            insert.addBindValue(note);
            insert.exec();
            // The raw data: 8 bytes per number or date, UTF-16 code units of the texts.
            RawBytes += 5 * 8 + size_t(name.size() + city.size() + note.size()) * 2;
        }
        Connection->ExecDirect(QStringLiteral("COMMIT"));
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

void RawQueryWalk(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state) {
        QSqlQuery query(data.Connection->Database());
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT * FROM t"));
        int rows = 0;
        while (query.next()) {
            // The 8 must match the column count of the CREATE TABLE statement, or the two walks
            // read different amounts of data.
            for (int c = 0; c < 8; ++c) {
                QVariant v = query.value(c);
                benchmark::DoNotOptimize(v);
            }
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}
// MinTime adds "/min_time:1.500" to the benchmark's name, and the figure at the end of the file
// looks it up under that full name.
BENCHMARK(RawQueryWalk)->Unit(benchmark::kMillisecond)->MinTime(1.5);

void DataSetOpenWalk(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state) {
        // A new table per pass puts opening and filling the cache inside the measured time, as the
        // raw walk includes running its query.
        TTable table;
        table.SetConnection(data.Connection.get());
        table.SetTableName(QStringLiteral("t"));
        table.Open();
        int rows = 0;
        const int fields = table.FieldCount();
        while (!table.Eof()) {
            for (int c = 0; c < fields; ++c) {
                Value v = table.Fields(c)->Value();
                benchmark::DoNotOptimize(v);
            }
            ++rows;
            table.Next();
        }
        benchmark::DoNotOptimize(rows);
        if (rows != Rows)
            state.SkipWithError("wrong row count");
        // The library may call this function several times with different iteration counts, and
        // SetFigure appends a line per call. The static flag keeps the figure to one line, taken
        // while the table is still open.
        static bool measured = false;
        if (!measured) {
            measured = true;
            Bench::SetFigure(
                "db.cache_bytes_vs_raw", double(table.CacheBytes()) / double(data.RawBytes), "<=", 2);
        }
    }
}
BENCHMARK(DataSetOpenWalk)->Unit(benchmark::kMillisecond)->MinTime(1.5);

TTable& OpenTable()
{
    static TTable table;
    if (!table.Active()) {
        table.SetConnection(Data().Connection.get());
        table.SetTableName(QStringLiteral("t"));
        table.Open();
    }
    return table;
}

void DataSetLocate(benchmark::State& state)
{
    TTable& table = OpenTable();
    const Value key(Note(Rows)); // the last row: a full scan
    // Measured by hand because the figure is the worst of 20 calls, where the benchmark reports an
    // average. First() runs before the clock starts.
    static bool timed = false;
    if (!timed) {
        timed = true;
        double worst = 0;
        for (int i = 0; i < 20; ++i) {
            table.First();
            const auto start = std::chrono::steady_clock::now();
            table.Locate(QStringLiteral("note"), key, 0);
            worst = std::max(worst,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        Bench::SetFigure("db.locate_ms", worst, "<=", 10);
    }
    for (auto _ : state) {
        if (!table.Locate(QStringLiteral("note"), key, 0))
            state.SkipWithError("not found");
    }
}
BENCHMARK(DataSetLocate)->Unit(benchmark::kMillisecond);

void VectorScan(benchmark::State& state)
{
    static std::vector<QString> notes;
    if (notes.empty())
        for (int i = 1; i <= Rows; ++i)
            notes.push_back(Note(i));
    const QString key = Note(Rows);
    for (auto _ : state) {
        // The size of the vector stands for "not found"; the match is at index 99999, so the loop
        // compares all 100,000 texts.
        size_t found = notes.size();
        for (size_t i = 0; i < notes.size(); ++i)
            if (notes[i] == key) {
                found = i;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(VectorScan)->Unit(benchmark::kMillisecond);

// The strings must equal the reported benchmark names, suffix included; a name without a recorded
// time prints "n/a".
const bool walkFigure = Bench::AddFigure(
    "db.open_walk_vs_raw", "DataSetOpenWalk/min_time:1.500", "RawQueryWalk/min_time:1.500", 1.5);
const bool locateFigure = Bench::AddFigure("db.locate_vs_vector_scan", "DataSetLocate", "VectorScan", 2);

} // namespace
} // namespace Tarquil
