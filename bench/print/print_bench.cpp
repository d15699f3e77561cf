// Laying out and printing to PDF a 10,000-row report as the runtime writes it (a table per page
// between page-break markers) through the engine, against the same HTML laid out once by a bare
// QTextDocument on the same pages and painted page by page.
#include "benchfigures.h"
#include "platform/print/htmlviewer.h"
#include "printreference.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace Tarquil {
namespace {

constexpr int Rows = 10000;
constexpr int RowsPerPage = 40;

QString TableHead()
{
    return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">\r\n"
                          "<tr bgcolor=\"#C0C0C0\"><th>No</th><th>Date</th><th>Customer</th><th>Item</th>"
                          "<th>Qty</th><th>Price</th><th>Amount</th><th>Note</th></tr>\r\n");
}

QString Report()
{
    QString html
        = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                         "<style>td { font-size: 10pt } th { font-size: 10pt }</style></head><body>\r\n");
    html += QStringLiteral("<h3 align=\"center\">Sales by day</h3>\r\n") + TableHead();
    for (int i = 0; i < Rows; ++i) {
        if (i > 0 && i % RowsPerPage == 0)
            html += QStringLiteral("</table>\r\n<div style=\"page-break-after: always\"></div>\r\n")
                + TableHead();
        html += QStringLiteral(
            "<tr bgcolor=\"%1\"><td align=\"right\">%2</td><td>2026/%3/%4</td><td>Customer %5</td>"
            "<td>Item %6</td><td align=\"right\">%7</td><td align=\"right\">%8.50</td>"
            "<td align=\"right\">%9.00</td><td>note %2</td></tr>\r\n")
                    .arg(i % 2 ? QStringLiteral("#FFFFFF") : QStringLiteral("#EEEEEE"))
                    .arg(i + 1)
                    .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(i % 317)
                    .arg(i % 53)
                    .arg(i % 97)
                    .arg(i % 1000)
                    .arg((i % 97) * (i % 1000));
    }
    html += QStringLiteral("</table>\r\n</body></html>\r\n");
    return html;
}

const QString& ReportHtml()
{
    static const QString html = Report();
    return html;
}

void ToPdf(QPrinter& printer, const QTemporaryDir& dir)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
}

// Pages of each side's last run; the figure holds only when they agree.
int EnginePages = 0;
int ReferencePages = 0;

void ComparePages()
{
    if (EnginePages > 0 && ReferencePages > 0 && EnginePages != ReferencePages)
        Bench::FailFigure("print.report10k_vs_qtextdocument",
            "the engine printed " + std::to_string(EnginePages) + " pages, the reference "
                + std::to_string(ReferencePages));
}

void EngineReport(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString& html = ReportHtml();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        ToPdf(printer, dir);
        THtmlViewer viewer;
        viewer.LoadFromString(html);
        if (!viewer.Print(printer, 0, 99999))
            state.SkipWithError("print stopped");
        EnginePages = viewer.PageCount();
    }
    ComparePages();
}
BENCHMARK(EngineReport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void ReferenceReport(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString& html = ReportHtml();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        ToPdf(printer, dir);
        ReferencePages = Bench::PrintReference(html, printer, Bench::TReferencePage());
    }
    ComparePages();
}
BENCHMARK(ReferenceReport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The layout alone, for figures of formatting without printing.
void ReferenceLayout(benchmark::State& state)
{
    const QString& html = ReportHtml();
    for (auto _ : state) {
        QTextDocument document;
        const int pages = Bench::LayoutReference(document, html, Bench::TReferencePage());
        if (EnginePages > 0 && pages != EnginePages)
            state.SkipWithError("the layout's page count differs from the engine's");
    }
}
BENCHMARK(ReferenceLayout)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

const bool Registered
    = Bench::AddFigure("print.report10k_vs_qtextdocument", "EngineReport", "ReferenceReport", 1.2);

} // namespace
} // namespace Tarquil
