// A card that imports 100,000 fixed-position lines of code page 950 (a code, a Chinese name, a
// number with a thousands comma, a decimal amount and a date of the Republic of China calendar) into
// a SQLite table, beside prepared inserts of the same values in one transaction. The card reads and
// decodes its file, cuts every line by bytes and writes each field by its type through the dataset;
// the reference only binds the values the import stores and runs the insert.
#include "benchfigures.h"
#include "expr/myexp.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/xml/xmldocument.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace Tarquil {
namespace {

constexpr int Lines = 100000;

struct TRow {
    QString Code, Name, Price, Day;
    qlonglong Qty;
};

struct Fixture {
    QTemporaryDir Dir;
    std::unique_ptr<TConnection> Connection;
    QString File;
    // The values the import stores, as the dataset binds them.
    std::vector<TRow> Rows;

    Fixture()
    {
        qputenv("XDG_STATE_HOME", Dir.path().toUtf8());
        Connection = ConnectSqlite(Dir.filePath(QStringLiteral("bench.db")));
        Connection->ExecDirect(QStringLiteral("CREATE TABLE t (code VARCHAR(8) PRIMARY KEY, name VARCHAR(30),"
                                              " qty INTEGER, price DECIMAL(12,2), day DATE)"));
        const QString cities[] = { QString::fromUtf8("台北"), QString::fromUtf8("高雄"),
            QString::fromUtf8("台南"), QString::fromUtf8("新竹") };
        // code 1-8, name 9-28, qty 29-34, price 35-46, day 47-53.
        QString text;
        Rows.reserve(Lines);
        for (int i = 1; i <= Lines; ++i) {
            TRow row;
            row.Code = QStringLiteral("K%1").arg(i, 7, 10, QLatin1Char('0'));
            const QString name = cities[i % 4] + QString::fromUtf8("客戶 %1").arg(i, 5, 10, QLatin1Char('0'));
            row.Name = name + QString(20 - AnsiCodePage::System().ByteLength(name), u' ');
            row.Qty = i % 5000;
            const QString qty = row.Qty >= 1000
                ? QStringLiteral("%1,%2").arg(row.Qty / 1000).arg(row.Qty % 1000, 3, 10, QLatin1Char('0'))
                : QString::number(row.Qty);
            const int cents = (i * 37) % 100;
            const int units = i % 20000;
            const QString price = units >= 1000
                ? QStringLiteral("%1,%2.%3")
                      .arg(units / 1000)
                      .arg(units % 1000, 3, 10, QLatin1Char('0'))
                      .arg(cents, 2, 10, QLatin1Char('0'))
                : QStringLiteral("%1.%2").arg(units).arg(cents, 2, 10, QLatin1Char('0'));
            row.Price = QStringLiteral("%1.%2").arg(units).arg(cents * 100, 4, 10, QLatin1Char('0'));
            const int month = 1 + i % 12, day = 1 + i % 28;
            row.Day = QStringLiteral("2024-%1-%2")
                          .arg(month, 2, 10, QLatin1Char('0'))
                          .arg(day, 2, 10, QLatin1Char('0'));
            text += row.Code + row.Name + qty.rightJustified(6) + price.rightJustified(12)
                + QStringLiteral("113%1%2")
                      .arg(month, 2, 10, QLatin1Char('0'))
                      .arg(day, 2, 10, QLatin1Char('0'))
                + QStringLiteral("\r\n");
            Rows.push_back(std::move(row));
        }
        File = Dir.filePath(QStringLiteral("lines.txt"));
        QFile file(File);
        file.open(QIODevice::WriteOnly);
        file.write(AnsiCodePage::System().Encode(text));
    }

    void Clear() { Connection->ExecDirect(QStringLiteral("DELETE FROM t")); }
    // The table holds every row as the reference writes it.
    bool Complete()
    {
        QSqlQuery query(Connection->Database());
        if (!query.exec(QStringLiteral("SELECT COUNT(*), MIN(name), SUM(qty), SUM(price), MAX(day) FROM t"))
            || !query.next())
            return false;
        qlonglong qty = 0;
        double price = 0;
        QString name = Rows.front().Name, day = Rows.front().Day;
        for (const TRow& row : Rows) {
            qty += row.Qty;
            price += row.Price.toDouble();
            name = std::min(name, row.Name);
            day = std::max(day, row.Day);
        }
        return query.value(0).toInt() == Lines && query.value(1).toString() == name
            && query.value(2).toLongLong() == qty && std::abs(query.value(3).toDouble() - price) < 0.5
            && query.value(4).toString() == day;
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

void BM_ImportFixedLines(benchmark::State& state)
{
    Fixture& data = Data();
    TXmlDocument document;
    document.LoadFromString(QStringLiteral("<card id='imp' type='%1' io='I'><dbtable id='t' tablename='t'/>"
                                           "<![CDATA[$(lines)]]></card>")
                                .arg(data.File));
    TXmlDocument block;
    block.LoadFromString(QStringLiteral(
        "<block><import yy='2'><item field='code' pos='1' size='8'/><item field='name' pos='9' size='20'/>"
        "<item field='qty' pos='29' size='6'/><item field='price' pos='35' size='12'/>"
        "<item field='day' pos='47' size='7'/></import></block>"));
    TZib zib;
    zib.Connection = data.Connection.get();
    zib.FDriver = QStringLiteral("LOCAL");
    TCard* card = zib.Deck()->Add(QStringLiteral("imp"));
    card->AssignCardNode(document.DocumentElement());
    // In place of the report that walks the lines.
    zib.Evaluator()->AddFunction0Param(QStringLiteral("lines"), [&] {
        card->DataSet = card->GetTable(QStringLiteral("t"));
        while (zib.TextFile.CSVNO < zib.TextFile.CSV->Count() && !card->RunState.IsExit)
            card->ParseBlock(block.DocumentElement());
        return Value(QString());
    });
    for (auto _ : state) {
        state.PauseTiming();
        data.Clear();
        state.ResumeTiming();
        card->Run(nullptr);
        state.PauseTiming();
        if (card->RunState.IsExit || !data.Complete()) {
            state.SkipWithError("the import did not store every line");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportFixedLines)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_PreparedInsert(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state) {
        state.PauseTiming();
        data.Clear();
        state.ResumeTiming();
        TConnection& connection = *data.Connection;
        connection.StartTransaction();
        QSqlQuery insert(connection.Database());
        insert.prepare(QStringLiteral("INSERT INTO t (code, name, qty, price, day) VALUES (?, ?, ?, ?, ?)"));
        for (const TRow& row : data.Rows) {
            insert.addBindValue(row.Code);
            insert.addBindValue(row.Name);
            insert.addBindValue(row.Qty);
            insert.addBindValue(row.Price);
            insert.addBindValue(row.Day);
            insert.exec();
        }
        connection.Commit();
        state.PauseTiming();
        if (!data.Complete()) {
            state.SkipWithError("the inserts did not store every row");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreparedInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

const bool ImportFigure
    = Bench::AddFigure("runtime.import_vs_prepared_insert", "BM_ImportFixedLines", "BM_PreparedInsert", 2);

} // namespace
} // namespace Tarquil
