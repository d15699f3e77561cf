// A two-condition filter over 100,000 rows against a hand-written loop over the same cache; a lookup
// field over 100,000 rows into 10,000 keys against building and probing a std::unordered_map.
#include "benchfigures.h"
#include "platform/db/connection.h"
#include "platform/db/datamod.h"
#include "platform/db/fields.h"
#include "platform/db/recordcache.h"
#include "platform/db/table.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Tarquil {
namespace {

constexpr int Rows = 100000;
constexpr int Keys = 10000;

// Members are destroyed in reverse order: the tables go before the connection they point to, and
// the connection before the folder that holds its file.
struct ViewFixture {
    QTemporaryDir Dir;
    std::unique_ptr<TConnection> Connection;
    TDM Module;
    TTable Orders;
    TTable Customers;
    TField* Name = nullptr;

    ViewFixture()
    {
        Connection = ConnectSqlite(Dir.filePath(QStringLiteral("view.db")));
        Connection->ExecDirect(QStringLiteral(
            "CREATE TABLE orders (id INTEGER PRIMARY KEY, city VARCHAR(20), qty INTEGER, cust INTEGER)"));
        Connection->ExecDirect(
            QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, cname VARCHAR(30))"));
        // One transaction covers all 110,000 inserts. Without it SQLite would commit after every
        // row, and the setup would take far longer.
        Connection->ExecDirect(QStringLiteral("BEGIN"));
        QSqlQuery insert(Connection->Database());
        insert.prepare(QStringLiteral("INSERT INTO orders VALUES (?, ?, ?, ?)"));
        const QString cities[] = { QStringLiteral("Taipei"), QStringLiteral("Kaohsiung"),
            QStringLiteral("Tainan"), QStringLiteral("Hsinchu") };
        // The multipliers spread the values evenly and give the same data on every run. Row 1 gets
        // cities[3] (Hsinchu), qty 37 and cust 14. Taipei falls on the rows divisible by 4, where
        // qty runs through the multiples of 4; 504 to 996 are 124 of them per 1000 rows, so the
        // filter below keeps 12,400 rows.
        for (int i = 1; i <= Rows; ++i) {
            insert.addBindValue(i);
            insert.addBindValue(cities[(i * 7) % 4]);
            insert.addBindValue((i * 37) % 1000);
            // 13 shares no factor with 10,000, so cust takes every key from 1 to 10,000 ten times
            // and no lookup misses.
            insert.addBindValue(1 + (i * 13) % Keys);
            insert.exec();
        }
        insert.prepare(QStringLiteral("INSERT INTO customers VALUES (?, ?)"));
        for (int i = 1; i <= Keys; ++i) {
            insert.addBindValue(i);
            insert.addBindValue(QStringLiteral("customer %1").arg(i));
            insert.exec();
        }
        Connection->ExecDirect(QStringLiteral("COMMIT"));
        Customers.SetConnection(Connection.get());
        Customers.SetTableName(QStringLiteral("customers"));
        Customers.Open();
        Orders.SetConnection(Connection.get());
        Orders.SetTableName(QStringLiteral("orders"));
        // Makes one field per stored column, so that orders has id, city, qty and cust beside the
        // lookup field added next.
        for (int i = 0; i < Orders.FieldDefs().Count(); ++i)
            Orders.FieldDefs().Items(i).CreateField(&Module, &Orders);
        // The lookup reads cust from the order, finds the customer whose id equals it and gives
        // that customer's cname: cust 14 gives "customer 14".
        Name = new TStringField(&Module);
        Name->SetFieldName(QStringLiteral("cname"));
        Name->SetFieldKind(fkLookup);
        Name->SetLookupDataSet(&Customers);
        Name->SetLookupKeyFields(QStringLiteral("id"));
        Name->SetLookupResultField(QStringLiteral("cname"));
        Name->SetKeyFields(QStringLiteral("cust"));
        Name->SetDataSet(&Orders);
        Orders.Open();
    }
};

// Built by whichever benchmark asks first and shared by the rest. They call it ahead of their
// timing loop, so the inserts are not measured. Each one has to leave the tables usable for the
// next.
ViewFixture& Data()
{
    static ViewFixture fixture;
    return fixture;
}

// The timed part is switching the filter on and asking for the count. Switching it off is untimed,
// gives the next pass an unfiltered table to start from, and leaves orders unfiltered for the
// other benchmarks.
void FilterTwoConditions(benchmark::State& state)
{
    TTable& orders = Data().Orders;
    orders.SetFilter(QStringLiteral("qty > 500 and city = 'Taipei'"));
    for (auto _ : state) {
        orders.SetFiltered(true);
        benchmark::DoNotOptimize(orders.RecordCount());
        state.PauseTiming();
        orders.SetFiltered(false);
        state.ResumeTiming();
    }
}
BENCHMARK(FilterTwoConditions)->Unit(benchmark::kMillisecond);

void FilterLoop(benchmark::State& state)
{
    TTable& orders = Data().Orders;
    const TRecordCache& cache = orders.Cache();
    // Field numbers are fetched once, before the loop, and serve as the cache's column indexes.
    const int qty = orders.FieldByName(QStringLiteral("qty"))->FieldNo();
    const int city = orders.FieldByName(QStringLiteral("city"))->FieldNo();
    const QString taipei = QStringLiteral("Taipei");
    std::vector<int> view;
    for (auto _ : state) {
        // clear() keeps the vector's capacity, so passes after the first do not pay for growing
        // it.
        view.clear();
        // The integer test comes first and rejects about half the rows (499 of every 1000 have qty
        // above 500) before any text is compared. Nulls are excluded ahead of each comparison.
        for (int row = 0; row < cache.RowCount(); ++row)
            if (!cache.IsNull(qty, row) && cache.Int(qty, row) > 500 && !cache.IsNull(city, row)
                && cache.Text(city, row) == taipei)
                view.push_back(row);
        benchmark::DoNotOptimize(view.data());
    }
}
BENCHMARK(FilterLoop)->Unit(benchmark::kMillisecond);

void LookupFill(benchmark::State& state)
{
    ViewFixture& data = Data();
    // The library may call this function several times, to settle the iteration count and for
    // repetitions. The static flag makes db.lookup_fill_ms the time of the very first pass in the
    // process, not a median.
    static bool timed = false;
    for (auto _ : state) {
        state.PauseTiming();
        // A change to the lookup dataset drops its index: every pass builds it again.
        data.Customers.SetFiltered(!data.Customers.Filtered());
        state.ResumeTiming();
        // A clock of its own, because the figure is an absolute time and not a ratio. It starts
        // after the untimed change, so it covers the index build and the 100,000 lookups.
        const auto start = std::chrono::steady_clock::now();
        size_t length = 0;
        for (int row = 0; row < Rows; ++row)
            length += size_t(data.Orders.RowValue(row, data.Name).RawText().size());
        benchmark::DoNotOptimize(length);
        if (!timed) {
            timed = true;
            Bench::SetFigure("db.lookup_fill_ms",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
}
BENCHMARK(LookupFill)->Unit(benchmark::kMillisecond);

// The map is built inside the timed loop because LookupFill also pays for its index on every pass.
// Moving it out would compare a build plus probes with probes alone.
void HashMapFill(benchmark::State& state)
{
    ViewFixture& data = Data();
    const TRecordCache& customers = data.Customers.Cache();
    const TRecordCache& orders = data.Orders.Cache();
    const int id = data.Customers.FieldByName(QStringLiteral("id"))->FieldNo();
    const int cname = data.Customers.FieldByName(QStringLiteral("cname"))->FieldNo();
    const int cust = data.Orders.FieldByName(QStringLiteral("cust"))->FieldNo();
    for (auto _ : state) {
        std::unordered_map<int64_t, QString> names;
        for (int row = 0; row < customers.RowCount(); ++row)
            names.emplace(customers.Int(id, row), customers.Text(cname, row).toString());
        size_t length = 0;
        for (int row = 0; row < orders.RowCount(); ++row) {
            // Each row gets its value, as the lookup field gives it.
            const auto found = names.find(orders.Int(cust, row));
            // A key without a customer would give an empty string and add nothing to the length.
            const QString name = found != names.end() ? found->second : QString();
            length += size_t(name.size());
        }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(HashMapFill)->Unit(benchmark::kMillisecond);

const bool filterFigure = Bench::AddFigure("db.filter_vs_loop", "FilterTwoConditions", "FilterLoop", 3);
// AddFigure returns true, so the && always goes on to declare the second figure. Benchmarks are
// matched by name after the run: renaming one without changing its string here turns the figure
// into n/a.
const bool lookupFigure = Bench::AddFigure("db.lookup_fill_vs_hashmap", "LookupFill", "HashMapFill", 3)
    && Bench::DeclareFigure("db.lookup_fill_ms", "<=", 50);

} // namespace
} // namespace Tarquil
