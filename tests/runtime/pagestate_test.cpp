/*
 * Checks the counters, marker and callbacks of a report's page advance, and the cell colours and
 * alignment of HTML tables. TPageState and THtmlTableState are driven directly, without running a
 * card. The page tests pass in an evaluator, since the advance publishes PAGE, LINE and NEWPAGE
 * there, and use hooks to see the values while the advance is still under way. The table tests
 * start rows and then ask for cells, because the answers depend on the rows and cells that came
 * before.
 */
#include "expr/myexp.h"
#include "platform/xml/xmldocument.h"
#include "qstringprint.h"
#include "runtime/pagestate.h"
#include "runtime/tablestate.h"

#include <gtest/gtest.h>

#include <ostream>

namespace Tarquil::Test {
namespace {

// One caller of the page advance, from page 1 of a report with rows on the page.
struct TStartCase {
    const char* Title;
    TPageStart How;
    // Page count before the call. The page divider depends on it: at 0 it only counts the first
    // page, at 1 it really advances.
    int FPagesBefore;
    // The expected return value, which also decides whether RowCount and LINE go back to 0 or stay
    // at 5.
    bool Advanced;
    int FPages, FPageNumber, TableRowCount;
    bool Marker;
    VarKind NewPageKind; // as the advance's steps read it; varEmpty: NEWPAGE untouched
};

// GoogleTest finds this overload through the argument's namespace and prints the title for a
// failing case instead of the struct's raw bytes.
void PrintTo(const TStartCase& c, std::ostream* os)
{
    *os << c.Title;
}

// GoogleTest builds a fresh fixture for each parameter, so no variable carries over from one case
// to the next.
class PageStartTest : public ::testing::TestWithParam<TStartCase> {
protected:
    TParser FEvaluator;
};

TEST_P(PageStartTest, AdvancesTheCountersAsItsCallerDoes)
{
    const TStartCase& c = GetParam();
    TPageState page;
    page.FPages = c.FPagesBefore;
    page.FPageNumber = 1;
    page.RowCount = 5;
    page.TableRowCount = 3;
    FEvaluator.SetVar(QStringLiteral("PAGE"), Value(int32_t(1)));
    FEvaluator.SetVar(QStringLiteral("LINE"), Value(int32_t(5)));
    // The leading "x" shows that the marker is appended to existing output and doesn't replace it.
    QString html = QStringLiteral("x");

    Value during;
    // Only the middle hook is set. It copies NEWPAGE during the advance because the variable is
    // back at 0 when StartPage returns; the two empty hooks must be tolerated.
    const TPageHooks hooks { {}, [&] { during = FEvaluator.GetVar(QStringLiteral("NEWPAGE")); }, {} };

    EXPECT_EQ(page.StartPage(FEvaluator, html, c.How, hooks), c.Advanced);
    EXPECT_EQ(page.FPages, c.FPages);
    EXPECT_EQ(page.FPageNumber, c.FPageNumber);
    EXPECT_EQ(FEvaluator.GetVar(QStringLiteral("PAGE")).AsInteger(), c.FPageNumber);
    EXPECT_EQ(page.RowCount, c.Advanced ? 0 : 5);
    EXPECT_EQ(FEvaluator.GetVar(QStringLiteral("LINE")).AsInteger(), c.Advanced ? 0 : 5);
    EXPECT_EQ(page.TableRowCount, c.TableRowCount);
    EXPECT_EQ(html,
        c.Marker ? QStringLiteral("x<div style=\"page-break-after: always\"></div>\r\n")
                 : QStringLiteral("x"));
    const Value after = FEvaluator.GetVar(QStringLiteral("NEWPAGE"));
    // In the divider cases NEWPAGE was never set in this evaluator, so it must still be unset
    // afterwards.
    if (c.NewPageKind == varEmpty) {
        EXPECT_TRUE(after.IsNull() || after.Kind() == varEmpty);
    } else {
        // The callers differ in the variant kind they publish, varInteger or varByte, although
        // both read as 1.
        EXPECT_EQ(during.Kind(), c.NewPageKind);
        EXPECT_EQ(during.AsInteger(), 1);
        EXPECT_EQ(after.AsInteger(), 0);
    }
}

// All cases start on page 1 with TableRowCount 3. The divider's second page raises FPages and
// FPageNumber from 1 to 2; newpage raises only FPageNumber, leaving FPages at 1. A report break
// raises both and is the one start that clears TableRowCount. Its flag decides whether the HTML
// marker is written.
INSTANTIATE_TEST_SUITE_P(Callers, PageStartTest,
    ::testing::Values(TStartCase { "the page divider's first page", TPageStart::PageDivider(), 0, false, 1, 1,
                          3, false, varEmpty },
        TStartCase {
            "the page divider's second page", TPageStart::PageDivider(), 1, true, 2, 2, 3, true, varEmpty },
        TStartCase { "newpage", TPageStart::NewPageElement(), 1, true, 1, 2, 3, true, varInteger },
        TStartCase {
            "a report break in HTML output", TPageStart::ReportBreak(true), 1, true, 2, 2, 0, true, varByte },
        TStartCase { "a report break in form mode", TPageStart::ReportBreak(false), 1, true, 2, 2, 0, false,
            varByte }));

TEST(PageStart, RunsTheCardStepsInTheirPlaces)
{
    TParser evaluator;
    TPageState page;
    QString html;
    QStringList steps;
    // Makes a hook that records the state at the moment it is called. The name is captured by
    // value because the parameter is gone by then; everything else is captured by reference to
    // read current values.
    auto step = [&](const char* name) {
        return [&, name] {
            steps << QStringLiteral("%1 NEWPAGE=%2 PAGE=%3 marker=%4")
                         .arg(QLatin1String(name), evaluator.GetVar(QStringLiteral("NEWPAGE")).AsString(),
                             evaluator.GetVar(QStringLiteral("PAGE")).AsString(),
                             html.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"));
        };
    };
    const TPageHooks hooks { step("footer"), step("started"), step("header") };

    // Without a page element the report has no page footer or header.
    page.FPageNumber = 1;
    // Pager is not set yet, so of the three hooks only "started" runs, after PAGE has moved from 1
    // to 2 and the marker is written.
    page.StartPage(evaluator, html, TPageStart::ReportBreak(true), hooks);
    EXPECT_EQ(steps, QStringList { "started NEWPAGE=1 PAGE=2 marker=yes" });

    steps.clear();
    html.clear();
    TXmlDocument report;
    report.LoadFromString(QStringLiteral("<page/>"));
    page.Pager = report.DocumentElement();
    page.StartPage(evaluator, html, TPageStart::NewPageElement(), hooks);
    // The footer belongs to the page being closed, so it sees PAGE=2 and no marker. The other two
    // steps run after the counter moves to 3 and the marker is out, yet all three see NEWPAGE=1.
    EXPECT_EQ(steps,
        QStringList({ "footer NEWPAGE=1 PAGE=2 marker=no", "started NEWPAGE=1 PAGE=3 marker=yes",
            "header NEWPAGE=1 PAGE=3 marker=yes" }));
    EXPECT_EQ(evaluator.GetVar(QStringLiteral("NEWPAGE")).AsInteger(), 0);

    // The divider runs no card steps but the one after its counters.
    steps.clear();
    html.clear();
    // With a count of 1 the divider takes its advancing path; with 0 it would only count a first
    // page.
    page.FPages = 1;
    page.StartPage(evaluator, html, TPageStart::PageDivider(), hooks);
    // NEWPAGE=0 is what the previous advance left behind, as the divider doesn't touch it. Footer
    // and header stay out although Pager is still set.
    EXPECT_EQ(steps, QStringList { "started NEWPAGE=0 PAGE=4 marker=yes" });
}

// Old counts of 7 and 4 must not survive into a new report. PAGE and LINE start as strings here,
// whereas NEWPAGE is numeric during an advance.
TEST(PageStart, AReportStartsOnPageOneWithTextCounters)
{
    TParser evaluator;
    TPageState page;
    page.FPages = 7;
    page.FPageNumber = 7;
    page.RowCount = 4;
    page.StartReport(evaluator);
    EXPECT_EQ(page.FPages, 0);
    EXPECT_EQ(page.FPageNumber, 1);
    EXPECT_EQ(page.RowCount, 0);
    EXPECT_EQ(evaluator.GetVar(QStringLiteral("PAGE")).Kind(), varUString);
    EXPECT_EQ(evaluator.GetVar(QStringLiteral("PAGE")).AsString(), QStringLiteral("1"));
    EXPECT_EQ(evaluator.GetVar(QStringLiteral("LINE")).AsString(), QStringLiteral("0"));
}

// ---------------------------------------------------------------- the HTML table state

struct TColorCase {
    const char* Title;
    const char* Row;
    const char* Odd;
    const char* Even;
    int Rows; // rows started with these colours
    const char* Cell;
    const char* Color;
};

void PrintTo(const TColorCase& c, std::ostream* os)
{
    *os << c.Title;
}

class TableColorTest : public ::testing::TestWithParam<TColorCase> { };

// The cell's own colour wins, then the odd or even colour of the current row, then the row's
// colour. If all are empty the result is empty.
TEST_P(TableColorTest, ChoosesTheCellColour)
{
    const TColorCase& c = GetParam();
    THtmlTableState table;
    // Each call starts one more row, so Rows = 1 leaves the table on an odd row and Rows = 2 on an
    // even one.
    for (int i = 0; i < c.Rows; ++i)
        table.StartRow(QString::fromLatin1(c.Row), QString::fromLatin1(c.Odd), QString::fromLatin1(c.Even));
    EXPECT_EQ(table.CellColor(QString::fromLatin1(c.Cell)), QString::fromLatin1(c.Color));
}

INSTANTIATE_TEST_SUITE_P(Rules, TableColorTest,
    ::testing::Values(TColorCase { "the cell's own colour first", "r", "o", "e", 1, "c", "c" },
        TColorCase { "the odd colour on the first row", "r", "o", "e", 1, "", "o" },
        TColorCase { "the even colour on the second row", "r", "o", "e", 2, "", "e" },
        TColorCase { "an odd row without an odd colour takes the row's", "r", "", "e", 1, "", "r" },
        TColorCase { "an even row without an even colour takes the row's", "r", "o", "", 2, "", "r" },
        TColorCase { "the row's colour alone", "r", "", "", 3, "", "r" },
        TColorCase { "no colour at all", "", "", "", 1, "", "" }));

// The middle row names neither an odd nor an even colour, so it isn't counted. The third row is
// therefore number 2 and takes "e"; had all three counted, it would be odd and fall back to "r".
TEST(HtmlTableState, RowsWithoutOddOrEvenColoursDoNotCount)
{
    THtmlTableState table;
    table.StartRow(QStringLiteral("r"), QStringLiteral("o"), QString());
    table.StartRow(QStringLiteral("r"), QString(), QString());
    table.StartRow(QStringLiteral("r"), QString(), QStringLiteral("e"));
    EXPECT_EQ(table.oddevn, 2);
    EXPECT_EQ(table.CellColor(QString()), QStringLiteral("e"));
}

// For "LCRc", L gives no attribute, C gives center and R gives right. The lower-case c matches no
// letter, and the fifth and sixth cells have no letter left.
TEST(HtmlTableState, DataCellsTakeTheAlignLettersInTurn)
{
    THtmlTableState table;
    table.StartTable(0);
    table.TableAlign = QStringLiteral("LCRc");
    table.StartRow(QString(), QString(), QString());
    // Asked first on purpose: had the header cell used up a letter, the first data cell below
    // would get "center".
    EXPECT_EQ(table.CellAlign(true), QString()) << "a header cell takes no letter";
    QStringList aligns;
    for (int i = 0; i < 6; ++i)
        aligns << table.CellAlign(false);
    EXPECT_EQ(aligns, QStringList({ "", "center", "right", "", "", "" }))
        << "letters are exact; cells past the letters take none";
    table.StartRow(QString(), QString(), QString());
    EXPECT_EQ(table.CellAlign(false), QString());
    EXPECT_EQ(table.CellAlign(false), QStringLiteral("center")) << "each row starts at the first letter";
    table.EndTable();
    // Ending the table drops its alignment letters, so a later cell outside it gets none.
    EXPECT_EQ(table.CellAlign(false), QString());
    EXPECT_EQ(table.TableColumns, 0);
}

} // namespace
} // namespace Tarquil::Test
