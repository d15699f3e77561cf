// Laying out and printing to PDF a 10,000-row report as the runtime writes it (a table per page
// between page-break markers) through the engine, against the same HTML laid out once by a bare
// QTextDocument on the same pages and painted page by page. And the paginator on a 10,000-row grouped
// report in the runtime's template: formatting every page (with the page events a status window
// follows) beside QTextDocument's layout alone, and formatting and writing the PDF beside the layout
// painted to PDF.
#include "benchfigures.h"
#include "platform/print/htmlviewer.h"
#include "printreference.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace Tarquil {
namespace {

// With RowsPerPage this gives 10000 / 40 = 250 tables and 249 page-break markers between them.
constexpr int Rows = 10000;
constexpr int RowsPerPage = 40;

// Opens a table and leaves it open. The caller writes the rows and the closing tag, as Report does
// before each page break and once more at the end.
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
        // The test i > 0 keeps a break from coming before the first row. At i = 40, 80 and so on
        // up to 9960 the open table is closed first, so the break marker stands between tables and
        // not inside one, and the next table starts with its own heading row.
        if (i > 0 && i % RowsPerPage == 0)
            html += QStringLiteral("</table>\r\n<div style=\"page-break-after: always\"></div>\r\n")
                + TableHead();
        // Each arg call fills the lowest marker still left, at every place it occurs, so the calls
        // must keep the order of the numbers, and %2 puts the row number both in the first cell
        // and in the note. For i = 41 the row reads 42, 2026/06/14, Customer 41, Item 41, 41,
        // 41.50, 1681.00, note 42, on #FFFFFF.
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

// The string is built on the first call and kept until the program ends. Callers fetch it before
// their timed loop, so building the HTML is not part of the measured time, and both sides get the
// very same text.
const QString& ReportHtml()
{
    static const QString html = Report();
    return html;
}

// Both sides set up their printer here, so format and paper are equal. Every pass names the same
// report.pdf in the caller's directory, which must exist until the printer is done with it.
void ToPdf(QPrinter& printer, const QTemporaryDir& dir)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
}

// Pages of each side's last run; the figure holds only when they agree.
int EnginePages = 0;
// Zero means that the side has not run yet.
int ReferencePages = 0;

// Each side calls this when its loop ends, because either may be the last to run or may be left
// out by a benchmark filter. While one count is still zero there is nothing to compare, so the
// first call of a run does nothing.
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
        // Printer and viewer are made anew in the loop, so loading the HTML, laying it out,
        // writing the PDF and tearing both objects down all count in the time.
        QPrinter printer(QPrinter::HighResolution);
        ToPdf(printer, dir);
        THtmlViewer viewer;
        viewer.LoadFromString(html);
        // SkipWithError marks the run as failed but does not leave the loop body, so the page
        // count below is still taken after a stopped print.
        if (!viewer.Print(printer, 0, 99999))
            state.SkipWithError("print stopped");
        EnginePages = viewer.PageCount();
    }
    ComparePages();
}
// One iteration per repetition means the whole function runs three times, with a new temporary
// directory and a new page comparison each time.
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
    // No printer is involved here. The page count is checked only if EngineReport has already run
    // in this process; otherwise EnginePages is zero and the layout is timed unchecked.
    const QString& html = ReportHtml();
    for (auto _ : state) {
        QTextDocument document;
        const int pages = Bench::LayoutReference(document, html, Bench::TReferencePage());
        if (EnginePages > 0 && pages != EnginePages)
            state.SkipWithError("the layout's page count differs from the engine's");
    }
}
BENCHMARK(ReferenceLayout)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The initializer runs at program start, before main. The names are plain strings: they must
// follow the benchmark functions if those are renamed, and the figure's name must stay the one
// ComparePages fails.
const bool Registered
    = Bench::AddFigure("print.report10k_vs_qtextdocument", "EngineReport", "ReferenceReport", 1.2);

// ---- The paginator on a grouped report ----

constexpr int GroupedRows = 10000;
// Counts every row that goes through the row lambda: order lines, group headers and subtotals. The
// heading row of each table is not counted.
constexpr int LinesPerPage = 40;

// A report card with a page element and a group per customer: the report header, then on each page
// a table with its heading row, group header and footer rows and the order lines, closed by the
// page footer; the runtime's page break between pages.
QString GroupedReport()
{
    QString body = QStringLiteral("<h2>訂單報表 Orders by customer</h2>\n<p>2026/12/29</p>\n");
    int page = 1;
    int lines = 0;
    // Writes the table's opening and heading row but leaves the line counter alone. The row lambda
    // resets it after a break, and the first table relies on its starting value of zero.
    auto startPage = [&] {
        body += QStringLiteral(
            "<table style=\"border-collapse: collapse\" bordercolor=\"175591\" border=\"1\" "
            "width=\"100%\">\r\n<tr>\r\n<th>No</th>\r\n<th>日期 Date</th>\r\n<th>品名 Item</th>\r\n"
            "<th>數量</th>\r\n<th>金額 Amount</th>\r\n</tr>\r\n");
    };
    // The page is checked before a row is added, not after, so a break is written only when
    // another row follows and the report can't end with an empty page. The footer takes the
    // current page number and then moves it on.
    auto row = [&](const QString& cells) {
        if (lines == LinesPerPage) {
            body += QStringLiteral("</table>\r\n<p align=\"right\">Page %1</p>").arg(page++);
            body += QStringLiteral("<div style=\"page-break-after: always\"></div>\r\n");
            startPage();
            lines = 0;
        }
        body += QStringLiteral("<tr>\r\n") + cells + QStringLiteral("</tr>\r\n");
        ++lines;
    };
    startPage();
    int line = 0;
    // The line number runs on across customers. Each customer gives 20 orders, a header and a
    // subtotal, so 500 customers make 11,000 rows, or 275 full pages of 40. Groups cross pages:
    // the second customer's header is row 23, and its 17th order is the last row of page 1.
    for (int customer = 1; line < GroupedRows; ++customer) {
        row(QStringLiteral("<td colspan=\"5\" bgcolor=\"#DDEEFF\"><b>客戶 %1 烏龍茶行 Customer</b></td>\r\n")
                .arg(customer));
        // An order adds at most 53 * 996 = 52,788, so a customer's 20 orders stay near one
        // million, well within an int.
        int total = 0;
        // The second condition would cut the last group short if GroupedRows were not a multiple
        // of 20; with 10,000 it never does.
        for (int order = 0; order < 20 && line < GroupedRows; ++order) {
            ++line;
            const QString color = line % 2 ? QStringLiteral("#F4F4F4") : QStringLiteral("#FFFFFF");
            const int quantity = line % 53 + 1;
            total += quantity * (line % 997);
            row(QStringLiteral(
                "<td align=\"right\" bgcolor=\"%1\">%2</td>\r\n<td bgcolor=\"%1\">2026/%3/%4</td>\r\n"
                "<td bgcolor=\"%1\">高山茶 item %5</td>\r\n<td align=\"right\" bgcolor=\"%1\">%6</td>\r\n"
                "<td align=\"right\" bgcolor=\"%1\">%7.50</td>\r\n")
                    .arg(color)
                    .arg(line)
                    .arg(line % 12 + 1, 2, 10, QLatin1Char('0'))
                    .arg(line % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(line % 317)
                    .arg(quantity)
                    .arg(quantity * (line % 997)));
        }
        // The subtotal counts as a row like the others, so it may be the one that starts a new
        // page.
        row(QStringLiteral("<td colspan=\"4\" align=\"right\">小計 Subtotal</td>\r\n<td "
                           "align=\"right\"><b>%1.00</b></td>\r\n")
                .arg(total));
    }
    // The last page's footer is written here because the row lambda writes one only when it
    // breaks. The page number has not been moved on since the last break, so this reads Page 275.
    body += QStringLiteral("</table>\r\n<p align=\"right\">Page %1</p><p>報表頁尾 End of report</p>")
                .arg(page);
    // The demo's template around it.
    return QStringLiteral(
               "<html>\n<head>\n<meta charset=\"utf-8\">\n<title>HalvornERP</title>\n<style>body { "
               "font-family: \"Noto Sans CJK TC\", sans-serif; font-size: 10pt; }</style>\n</head>\n"
               "<body>\n")
        + body + QStringLiteral("\n</body>\n</html>");
}

const QString& GroupedHtml()
{
    static const QString html = GroupedReport();
    return html;
}

// Two pairs, formatting alone and printing to PDF, kept apart so that a mismatch in one fails only
// its own figure. Zero again means not run yet.
int PaginatorPages = 0;
int LayoutPages = 0;
int PaginatorPdfPages = 0;
int LayoutPdfPages = 0;

void ComparePaginatorPages()
{
    if (PaginatorPages > 0 && LayoutPages > 0 && PaginatorPages != LayoutPages)
        Bench::FailFigure("print.paginate10k_vs_layout",
            "the paginator made " + std::to_string(PaginatorPages) + " pages, the layout "
                + std::to_string(LayoutPages));
    if (PaginatorPdfPages > 0 && LayoutPdfPages > 0 && PaginatorPdfPages != LayoutPdfPages)
        Bench::FailFigure("print.paginate_pdf10k_vs_layout_pdf",
            "the paginator printed " + std::to_string(PaginatorPdfPages) + " pages, the reference "
                + std::to_string(LayoutPdfPages));
}

// The viewer as a status window runs it: every page reported, the stop flag read.
void LoadGrouped(THtmlViewer& viewer, int& reported)
{
    // The handler keeps a reference to the caller's counter, which must stay alive for as long as
    // the viewer may report pages. It is set before loading so that no page event is missed.
    viewer.OnPageEvent = [&reported](int page, bool& stop) {
        reported = std::max(reported, page);
        stop = false;
    };
    viewer.LoadFromString(GroupedHtml());
}

void Paginate10k(benchmark::State& state)
{
    const Bench::TReferencePage page;
    for (auto _ : state) {
        THtmlViewer viewer;
        int reported = 0;
        LoadGrouped(viewer, reported);
        // Guards the meaning of the figure: if the viewer chose another engine for this HTML, the
        // time would not be the paginator's. The choice can be read once the text is loaded.
        if (viewer.Engine() != THtmlViewer::TEngine::Paginator)
            state.SkipWithError("the report is not laid out by the paginator");
        // FormatPages must come first in the condition, since the count and the reports are
        // compared after it. The highest page reported has to equal the page count, which shows
        // that events came through to the last page.
        if (!viewer.FormatPages(page.Layout) || reported != viewer.PageCount())
            state.SkipWithError("formatting stopped");
        PaginatorPages = viewer.PageCount();
    }
    ComparePaginatorPages();
}
BENCHMARK(Paginate10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void Layout10k(benchmark::State& state)
{
    for (auto _ : state) {
        QTextDocument document;
        LayoutPages = Bench::LayoutReference(document, GroupedHtml(), Bench::TReferencePage());
    }
    ComparePaginatorPages();
}
BENCHMARK(Layout10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void PaginatePdf10k(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        ToPdf(printer, dir);
        THtmlViewer viewer;
        int reported = 0;
        LoadGrouped(viewer, reported);
        // The page handler is installed here too, so the cost of its calls is part of the PDF
        // time. Which engine was chosen is checked in Paginate10k, not here.
        if (!viewer.Print(printer, 1, 99999))
            state.SkipWithError("printing stopped");
        PaginatorPdfPages = viewer.PageCount();
    }
    ComparePaginatorPages();
}
BENCHMARK(PaginatePdf10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void LayoutPdf10k(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        ToPdf(printer, dir);
        LayoutPdfPages = Bench::PrintReference(GroupedHtml(), printer, Bench::TReferencePage());
    }
    ComparePaginatorPages();
}
BENCHMARK(LayoutPdf10k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The && evaluates left to right, so the second figure is added only if the first call returned
// true.
const bool PaginatorRegistered
    = Bench::AddFigure("print.paginate10k_vs_layout", "Paginate10k", "Layout10k", 0.2)
    && Bench::AddFigure("print.paginate_pdf10k_vs_layout_pdf", "PaginatePdf10k", "LayoutPdf10k", 0.2);

} // namespace
} // namespace Tarquil
