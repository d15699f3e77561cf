// A grouped report card run whole from SQLite: the query, the report loop with its group headers,
// records, subtotals and page breaks every 40 rows (the page footer and header around each), the HTML,
// the paginator, and for "PRV" the preview's formatting and its modal run (scripted, so nothing
// waits); for "PRN" the pages printed into a PDF file. Beside them QTextDocument lays the HTML the card
// wrote out once on the same pages (and paints it to PDF). The 20,000-row card against the 10,000-row
// one shows the time linear in rows.
#include "benchfigures.h"
#include "forms/PreviewForm.h"
#include "platform/db/connection.h"
#include "platform/print/htmlviewer.h"
#include "platform/print/printer.h"
#include "platform/ui/scripteduiservices.h"
#include "platform/xml/xmldocument.h"
#include "printreference.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QFile>
#include <QPrinter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace Tarquil {
namespace {

constexpr int MaxRows = 20000;
constexpr int LinesPerCustomer = 20;

// The demo's template around the report.
const char* const Template
    = "<html>\n<head>\n<meta charset=\"utf-8\">\n<title>HalvornERP</title>\n<style>body { font-family: "
      "\"Noto Sans CJK TC\", sans-serif; font-size: 10pt; }</style>\n</head>\n<body>\n<!-- title.prefix "
      "-->\n<h2>$TITLE</h2>\n<!-- title.suffix -->\n</body>\n</html>\n";

struct Fixture {
    QTemporaryDir Dir;
    std::unique_ptr<TConnection> Connection;

    Fixture()
    {
        qputenv("XDG_STATE_HOME", Dir.path().toUtf8());
        Printer() = TPrinter({}, -1);
        Printer().PdfFileName = Dir.filePath(QStringLiteral("report.pdf"));
        Connection = ConnectSqlite(Dir.filePath(QStringLiteral("bench.db")));
        Connection->ExecDirect(QStringLiteral(
            "CREATE TABLE sales (id INTEGER PRIMARY KEY, cust INTEGER, custname VARCHAR(40), day VARCHAR(10),"
            " item VARCHAR(40), qty INTEGER, price DECIMAL(10,2))"));
        Connection->ExecDirect(QStringLiteral("BEGIN"));
        QSqlQuery insert(Connection->Database());
        insert.prepare(QStringLiteral("INSERT INTO sales VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= MaxRows; ++i) {
            const int customer = (i - 1) / LinesPerCustomer + 1;
            insert.addBindValue(i);
            insert.addBindValue(customer);
            insert.addBindValue(QStringLiteral("烏龍茶行 Customer %1").arg(customer));
            insert.addBindValue(QStringLiteral("2026/%1/%2")
                                    .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
            insert.addBindValue(QStringLiteral("高山茶 item %1").arg(i % 317));
            insert.addBindValue(i % 53 + 1);
            insert.addBindValue(QStringLiteral("%1.50").arg(i % 997));
            insert.exec();
        }
        Connection->ExecDirect(QStringLiteral("COMMIT"));
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// The report card over the first `rows` rows: a table per page with its heading row and the page
// footer row "Page n", a header row and a subtotal row per customer.
QString CardDocument(int rows, const char* type)
{
    return QStringLiteral(
        "<wml><card id='r' type='%1'>"
        "<dbquery id='q'>SELECT id, cust, custname, day, item, qty, price, qty * price AS amount,"
        " CASE WHEN id % 2 = 0 THEN '#FFFFFF' ELSE '#F4F4F4' END AS color FROM sales WHERE id &lt;= %2"
        " ORDER BY id</dbquery>"
        "<report dataset='q' rows='40'>"
        "<h2>訂單報表 Orders by customer</h2><p>2026/12/29</p>"
        "<page><table columns='5' align='RLLRR'>"
        "<tr><th>No</th><th>日期 Date</th><th>品名 Item</th><th>數量</th><th>金額 Amount</th></tr>"
        "<group change='q.cust'>"
        "<tr><td colspan='5' bgcolor='#DDEEFF'><b>客戶 $q.cust $q.custname</b></td></tr>"
        "<setvar name='total' value='0'/>"
        "<group>"
        "<tr bgcolor='$q.color'><td>$q.id</td><td>$q.day</td><td>$q.item</td><td>$q.qty</td>"
        "<td>$(FormatFloat('#,##0.00', q.amount))</td></tr>"
        "<setvar name='total' value='total + q.amount'/>"
        "</group>"
        "<tr><td colspan='4'>小計 Subtotal</td><td><b>$(FormatFloat('#,##0.00', total))</b></td></tr>"
        "</group>"
        "<tr><td colspan='5'>Page $PAGE</td></tr>"
        "</table></page>"
        "<p>報表頁尾 End of report</p>"
        "</report></card></wml>")
        .arg(QLatin1String(type))
        .arg(rows);
}

// One run of the card on a fresh runtime: the HTML it wrote and the pages the preview showed (or
// the printer printed).
struct TCardRun {
    QString Html;
    int Pages = 0;
    bool Shown = false;
};

TCardRun RunCard(int rows, const char* type)
{
    Fixture& data = Data();
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    TCardRun run;
    ui.AnswerDialog([&run](QDialog& dialog) {
        if (auto* preview = qobject_cast<TPreviewForm*>(&dialog)) {
            run.Pages = preview->PageCount();
            run.Shown = true;
        }
    });
    TZib zib;
    zib.Connection = data.Connection.get();
    zib.FDriver = QStringLiteral("LOCAL");
    zib.FStyle = QString::fromUtf8(Template);
    TXmlDocument document;
    document.LoadFromString(CardDocument(rows, type));
    TCard* card = zib.Deck()->Add(QStringLiteral("r"));
    card->AssignCardNode(document.DocumentElement()->FirstChild());
    card->Run(nullptr);
    run.Html = zib.HTML;
    if (run.Pages == 0)
        run.Pages = zib.Viewer()->PageCount();
    return run;
}

// The HTML of the 10,000-row card, for the references.
const QString& CardHtml()
{
    static const QString html = RunCard(10000, "PRV").Html;
    return html;
}

std::map<std::string, int> Pages;

// Each figure holds only when its two sides made the same pages.
void ComparePages(const std::string& figure, const std::string& measured, const std::string& reference)
{
    const int a = Pages[measured];
    const int b = Pages[reference];
    if (a > 0 && b > 0 && a != b)
        Bench::FailFigure(figure,
            measured + " made " + std::to_string(a) + " pages, " + reference + " " + std::to_string(b));
}

void CardPreview(benchmark::State& state, int rows, const char* name)
{
    Data();
    for (auto _ : state) {
        const TCardRun run = RunCard(rows, "PRV");
        if (!run.Shown)
            state.SkipWithError("no preview was shown");
        Pages[name] = run.Pages;
        state.counters["pages"] = run.Pages;
    }
    ComparePages("print.report10k_preview_vs_qtextdocument", "ReportPreview10k", "ReportLayout10k");
}

void ReportPreview10k(benchmark::State& state)
{
    CardPreview(state, 10000, "ReportPreview10k");
}
BENCHMARK(ReportPreview10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void ReportPreview20k(benchmark::State& state)
{
    CardPreview(state, 20000, "ReportPreview20k");
}
BENCHMARK(ReportPreview20k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void ReportLayout10k(benchmark::State& state)
{
    const QString& html = CardHtml();
    for (auto _ : state) {
        QTextDocument document;
        Pages["ReportLayout10k"] = Bench::LayoutReference(document, html, Bench::TReferencePage());
    }
    ComparePages("print.report10k_preview_vs_qtextdocument", "ReportPreview10k", "ReportLayout10k");
}
BENCHMARK(ReportLayout10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void ReportPdf10k(benchmark::State& state)
{
    Data();
    for (auto _ : state) {
        QFile::remove(Printer().PdfFileName);
        const TCardRun run = RunCard(10000, "PRN");
        if (!QFile::exists(Printer().PdfFileName))
            state.SkipWithError("no PDF was written");
        Pages["ReportPdf10k"] = run.Pages;
        state.counters["pages"] = run.Pages;
    }
    ComparePages("print.report10k_pdf_vs_qtextdocument", "ReportPdf10k", "ReportLayoutPdf10k");
}
BENCHMARK(ReportPdf10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void ReportLayoutPdf10k(benchmark::State& state)
{
    const QString& html = CardHtml();
    QTemporaryDir dir;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("reference.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        Pages["ReportLayoutPdf10k"] = Bench::PrintReference(html, printer, Bench::TReferencePage());
    }
    ComparePages("print.report10k_pdf_vs_qtextdocument", "ReportPdf10k", "ReportLayoutPdf10k");
}
BENCHMARK(ReportLayoutPdf10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

const bool Registered = Bench::AddFigure("print.report10k_preview_vs_qtextdocument", "ReportPreview10k",
                            "ReportLayout10k", 0.25)
    && Bench::AddFigure("print.report10k_pdf_vs_qtextdocument", "ReportPdf10k", "ReportLayoutPdf10k", 0.25)
    && Bench::AddFigure("print.report20k_vs_10k", "ReportPreview20k", "ReportPreview10k", 2.2);

} // namespace
} // namespace Tarquil
