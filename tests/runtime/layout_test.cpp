/*
 * Checks the form layout in its two stages, without real widgets. Calls such as Inline, Paragraph
 * and Table first record entries and measure them; Finish closes the measure, SizeForm supplies
 * the content width, and Pass then places the controls through the metrics interface. The fixture
 * feeds in controls of fixed sizes and compares the recorded positions. A line is as high as its
 * tallest control plus a gap of 2, which is where the many 15s (13 + 2) and 23s (21 + 2) come
 * from.
 */
#include "platform/rtl/exceptions.h"
#include "runtime/layout.h"

#include <QHash>
#include <QPoint>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace Tarquil::Test {
namespace {

// Controls of fixed sizes; what the pass places is recorded.
class TFixedMetrics final : public TLayoutMetrics {
public:
    // A control that was never registered reads as an invalid QSize, whose width and height are
    // -1, so sizes have to be set before the layout measures.
    int Width(const QObject* control) const override { return Sizes.value(control).width(); }
    int Height(const QObject* control) const override { return Sizes.value(control).height(); }
    void SetWidth(QObject* control, int width) override { Sizes[control].setWidth(width); }
    void Place(QObject* control, int left, int top) override { Places[control] = QPoint(left, top); }
    int EmptyLineHeight() const override { return 13; }

    QHash<const QObject*, QSize> Sizes;
    QHash<const QObject*, QPoint> Places;
};

class LayoutTest : public ::testing::Test {
protected:
    // Plain QObjects are enough, since the layout reaches sizes and positions through the metrics.
    // FControls owns them, which keeps the pointers valid after the layout is cleared.
    QObject* Control(int width, int height)
    {
        FControls.push_back(std::make_unique<QObject>());
        FMetrics.Sizes[FControls.back().get()] = QSize(width, height);
        return FControls.back().get();
    }
    QObject* Label(int width, int height = 13)
    {
        QObject* label = Control(width, height);
        FLayout.Inline(QStringLiteral("LABEL"), label);
        return label;
    }
    QObject* Input(int width = 121, int height = 21)
    {
        QObject* input = Control(width, height);
        FLayout.Inline(QStringLiteral("INPUT"), input);
        return input;
    }
    // Ends the measure, gives the content the width and runs the pass.
    void Place(int contentWidth = 0)
    {
        FLayout.Finish();
        FLayout.SizeForm(0, 0, 0, contentWidth, {});
        FLayout.Pass();
    }
    // A table row with one cell per width, each holding a label of that width; returns the labels.
    std::vector<QObject*> CellRow(const std::vector<int>& widths, int height = 13)
    {
        std::vector<QObject*> labels;
        FLayout.Row([&] {
            for (int w : widths)
                FLayout.Cell(0, [&] { labels.push_back(Label(w, height)); });
        });
        return labels;
    }
    // A control that was not placed gives -999, because the default QPoint would pass for a
    // correct position at the origin.
    QPoint At(const QObject* control) const { return FMetrics.Places.value(control, QPoint(-999, -999)); }

    // Has to be declared before FLayout, which is constructed from it.
    TFixedMetrics FMetrics;
    TFormLayout FLayout { FMetrics };
    std::vector<std::unique_ptr<QObject>> FControls;
};

// The three labels take 40 + 60 + 30 = 130 of 300, which leaves 170 on the left when aligned right
// and 85 when centred. A justified line starts at the left.
TEST_F(LayoutTest, LinesAreMeasuredAndAligned)
{
    struct TCase {
        const char* Align;
        int FirstLeft;
    };
    for (const TCase& c :
        { TCase { "left", 0 }, TCase { "right", 170 }, TCase { "center", 85 }, TCase { "justify", 0 } }) {
        // Starts each case with no entries; otherwise the lines of the case before would still
        // count in the text and the height.
        FLayout.Clear();
        QObject* first = nullptr;
        QObject* third = nullptr;
        FLayout.Paragraph(QString::fromLatin1(c.Align), [&] {
            first = Label(40);
            Label(60);
            third = Label(30);
            FLayout.LineBreak();
        });
        // SP holds the measure of its line as height * 10000 + width: 13 high and 130 wide gives
        // 130130.
        EXPECT_EQ(FLayout.Text(),
            QStringLiteral("P=%1\r\nSP=130130\r\nLABEL=\r\nLABEL=\r\nLABEL=\r\nBR=\r\n/P=\r\n").arg(c.Align))
            << c.Align;
        Place(300);
        EXPECT_EQ(At(first), QPoint(c.FirstLeft, 0)) << c.Align;
        EXPECT_EQ(At(third), QPoint(c.FirstLeft + 100, 0)) << c.Align;
        EXPECT_EQ(FLayout.MaxHeight(), 15) << c.Align;
    }
}

// The label is 13 high in a line of 21, so it sits (21 - 13) / 2 = 4 lower than the input.
TEST_F(LayoutTest, ControlsAreCentredInTheirLineAndLinesStack)
{
    QObject* label = Label(50);
    QObject* input = Input();
    FLayout.LineBreak();
    FLayout.LineBreak(); // an empty line: one text line and the gap
    QObject* next = Label(20);
    FLayout.LineBreak();
    Place();
    EXPECT_EQ(At(label), QPoint(0, 4));
    EXPECT_EQ(At(input), QPoint(50, 0));
    EXPECT_EQ(At(next), QPoint(0, 23 + 15));
    EXPECT_EQ(FLayout.MaxWidth(), 171);
    EXPECT_EQ(FLayout.MaxHeight(), 23 + 15 + 15);
}

// The label column is as wide as the widest label that starts a line, here 80, so the label of 50
// moves right by 30 and both inputs start at 80. The width is known only after the last line, yet
// it stands in the first entry.
TEST_F(LayoutTest, FieldsetRightAlignsTheLabelsOfLineStarts)
{
    QObject *short_ = nullptr, *long_ = nullptr, *first = nullptr, *second = nullptr, *after = nullptr;
    FLayout.Fieldset([&] {
        short_ = Label(50);
        first = Input();
        FLayout.LineBreak();
        long_ = Label(80);
        second = Input();
        // the last line ends with the field set
    });
    after = Label(10);
    Place();
    EXPECT_EQ(FLayout.Entries().front().Value, QStringLiteral("80"));
    EXPECT_EQ(At(short_), QPoint(30, 4));
    EXPECT_EQ(At(first), QPoint(80, 0));
    EXPECT_EQ(At(long_), QPoint(0, 23 + 4));
    EXPECT_EQ(At(second), QPoint(80, 23));
    // Below the field set's last line, and out of its label column.
    EXPECT_EQ(At(after), QPoint(0, 46));
    EXPECT_EQ(FLayout.MaxHeight(), 46 + 15);
}

// The field set ends on an open line of 21 + 2 = 23. Both a plain label and a table must start
// below it.
TEST_F(LayoutTest, FieldsetsLastLineEndsBeforeWhatFollows)
{
    for (bool table : { false, true }) {
        FLayout.Clear();
        FLayout.Fieldset([&] { Input(); });
        QObject* next = nullptr;
        if (table)
            FLayout.Table(QString(), 1, 0, 0, [&] { next = CellRow({ 10 })[0]; });
        else
            next = Label(10);
        Place();
        EXPECT_EQ(At(next), QPoint(0, 23)) << table;
    }
}

// The open line is measured before the paragraph's entry is written, so its SP comes first in the
// text and the paragraph starts at 15.
TEST_F(LayoutTest, ParagraphAfterAnUnfinishedLineClosesItFirst)
{
    QObject* open = Label(40);
    QObject* inside = nullptr;
    FLayout.Paragraph(QStringLiteral("left"), [&] { inside = Label(30); });
    Place();
    EXPECT_TRUE(FLayout.Text().startsWith(QStringLiteral("SP=130040\r\n")));
    EXPECT_EQ(At(open), QPoint(0, 0));
    EXPECT_EQ(At(inside), QPoint(0, 15));
    EXPECT_EQ(FLayout.MaxHeight(), 30);
}

// Finish measures a line that no line break has ended; without that its 40 by 15 would be lost.
TEST_F(LayoutTest, LastLineWithoutLineEndCounts)
{
    Label(40, 13);
    FLayout.Finish();
    EXPECT_EQ(FLayout.MaxHeight(), 15);
    EXPECT_EQ(FLayout.MaxWidth(), 40);
}

// 50% is resolved only in the pass, when the content width is known: 300 of 600, centred at 150.
// The measured width of 200 no longer matters then.
TEST_F(LayoutTest, PercentageGridTakesItsShareOfTheContent)
{
    QObject* grid = Control(200, 100);
    QObject* after = nullptr;
    FLayout.Paragraph(QStringLiteral("center"), [&] { FLayout.Grid(grid, QStringLiteral("50%")); });
    after = Label(10);
    Place(600);
    EXPECT_EQ(FMetrics.Sizes[grid].width(), 300);
    EXPECT_EQ(At(grid), QPoint(150, 0));
    EXPECT_EQ(At(after), QPoint(0, 102));
}

TEST_F(LayoutTest, GridAfterAnInputJoinsAndClosesTheLine)
{
    QObject* input = Input();
    QObject* grid = Control(300, 80);
    FLayout.Grid(grid, QStringLiteral("300"));
    // Read before Finish, so the filled-in SP shows that the grid itself closed the line. The
    // measure is the grid's 80 by 300, without the 121 of the input.
    EXPECT_EQ(FLayout.Text(), QStringLiteral("SP=800300\r\nINPUT=\r\nDBGRID=300\r\n"));
    Place();
    EXPECT_EQ(At(input).x(), 0);
    EXPECT_EQ(At(grid), QPoint(121, 0));
    EXPECT_EQ(FMetrics.Sizes[grid].width(), 300);
}

// The width is kept as text while recording and converted in the pass, so the error comes from
// Pass and not from Grid.
TEST_F(LayoutTest, BadEntryValuesRaiseConversionErrors)
{
    for (const char* width : { "half%", "%", "12x%" }) {
        FLayout.Clear();
        FLayout.Grid(Control(100, 50), QString::fromLatin1(width));
        FLayout.Finish();
        EXPECT_THROW(FLayout.Pass(), EConvertError) << width;
    }
}

// The chart ends the label's open line with a BR entry and gets its own SP: 250 * 10000 + 400.
TEST_F(LayoutTest, ChartStartsItsOwnLine)
{
    Label(40);
    QObject* chart = Control(400, 250);
    FLayout.Chart(chart);
    EXPECT_EQ(FLayout.Text(), QStringLiteral("SP=130040\r\nLABEL=\r\nBR=\r\nSP=2500400\r\nDBCHART=\r\n"));
    Place();
    EXPECT_EQ(At(chart), QPoint(0, 15));
    EXPECT_EQ(FLayout.MaxHeight(), 15 + 252);
}

// The table entry lists align letters, columns, width, height and then the column widths: 100 +
// 100 + 101 = 301. Stretched to 500, the first two columns grow from 100 to 166 each.
TEST_F(LayoutTest, NarrowTableIsStretchedToTheContent)
{
    std::vector<QObject*> cells;
    FLayout.Table(QString(), 3, 0, 0, [&] { cells = CellRow({ 100, 100, 101 }); });
    EXPECT_EQ(FLayout.Entries().front().Value, QStringLiteral(";3;301;15;100;100;101"));
    Place(500);
    EXPECT_EQ(At(cells[0]).x(), 0);
    EXPECT_EQ(At(cells[1]).x(), 166);
    EXPECT_EQ(At(cells[2]).x(), 332);

    // Without columns nothing is stretched (and no widths are listed).
    for (int columns : { 0, -1, INT_MIN }) {
        FLayout.Clear();
        FLayout.Table(QString(), columns, 0, 0, [&] { cells = CellRow({ 100, 100 }); });
        EXPECT_EQ(FLayout.Entries().front().Value, QStringLiteral(";%1;200;15").arg(columns));
        Place(500);
        EXPECT_EQ(At(cells[1]).x(), 0) << columns;
    }
}

// Columns are 100 wide and labels 40: "r" adds 60 of free space on the left and "c" adds 30. The
// fourth column has no letter and aligns left.
TEST_F(LayoutTest, TableAlignLettersAlignTheirColumns)
{
    std::vector<QObject*> cells;
    FLayout.Table(QStringLiteral("lrc"), 4, 0, 0, [&] {
        FLayout.Row([&] {
            for (int i = 0; i < 4; ++i)
                FLayout.Cell(100, [&] { cells.push_back(Label(40)); });
        });
    });
    Place();
    EXPECT_EQ(At(cells[0]).x(), 0);
    EXPECT_EQ(At(cells[1]).x(), 160);
    EXPECT_EQ(At(cells[2]).x(), 230);
    EXPECT_EQ(At(cells[3]).x(), 300);
}

// The rows need 23 + 15 = 38, so the height of 60 wins. What follows starts right at 15 + 60; the
// gap of 2 counts only towards the total height.
TEST_F(LayoutTest, TableRowsStackAndContentFollowsTheTable)
{
    QObject* before = Label(30);
    std::vector<QObject*> first, second;
    FLayout.Table(QString(), 2, 0, 60, [&] {
        first = CellRow({ 50, 70 }, 21);
        second = CellRow({ 50, 70 });
    });
    QObject* after = Label(20);
    Place();
    // The open line ends before the table; the table is at least its height attribute.
    EXPECT_EQ(At(before), QPoint(0, 0));
    EXPECT_EQ(At(first[1]), QPoint(50, 15));
    EXPECT_EQ(At(second[0]), QPoint(0, 15 + 23));
    EXPECT_EQ(At(second[1]), QPoint(50, 15 + 23));
    EXPECT_EQ(At(after), QPoint(0, 15 + 60));
    EXPECT_EQ(FLayout.MaxHeight(), 15 + 62 + 15);
}

// The empty row adds no height, so the entry measures 2 * 15 = 30, but it must not end the table
// for the row after it.
TEST_F(LayoutTest, RowWithoutCellsKeepsTheRowsBelowInTheTable)
{
    std::vector<QObject*> first, last;
    FLayout.Table(QString(), 1, 0, 0, [&] {
        first = CellRow({ 20 });
        FLayout.Row([] {});
        last = CellRow({ 20 });
    });
    QObject* after = Label(10);
    EXPECT_EQ(FLayout.Entries().front().Value, QStringLiteral(";1;20;30;20"));
    Place();
    EXPECT_EQ(At(first[0]), QPoint(0, 0));
    EXPECT_EQ(At(last[0]), QPoint(0, 15));
    EXPECT_EQ(At(after), QPoint(0, 30));
    EXPECT_EQ(FLayout.MaxHeight(), 32 + 15);
}

// The inner table makes the first outer column 30 + 40 = 70 wide and its row 15 + 2 = 17 high. Its
// own column positions must not replace the outer ones, or the second cells would not start at 70.
TEST_F(LayoutTest, NestedTableKeepsTheOuterTablesColumns)
{
    std::vector<QObject*> inner, right, below;
    FLayout.Table(QString(), 2, 0, 0, [&] {
        FLayout.Row([&] {
            FLayout.Cell(0, [&] { FLayout.Table(QString(), 2, 0, 0, [&] { inner = CellRow({ 30, 40 }); }); });
            FLayout.Cell(0, [&] { right.push_back(Label(50)); });
        });
        below = CellRow({ 10, 10 });
    });
    Place();
    EXPECT_EQ(At(inner[0]), QPoint(0, 0));
    EXPECT_EQ(At(inner[1]), QPoint(30, 0));
    EXPECT_EQ(At(right[0]), QPoint(70, 0));
    EXPECT_EQ(At(below[0]), QPoint(0, 17));
    EXPECT_EQ(At(below[1]), QPoint(70, 17));
    EXPECT_EQ(FLayout.MaxWidth(), 120);
}

// Column and row storage must grow with the content: the last of 150 cells starts at 149 * 10.
TEST_F(LayoutTest, TablesBeyondAHundredColumnsAndRows)
{
    std::vector<QObject*> wide;
    std::vector<QObject*> last;
    FLayout.Table(QString(), 150, 0, 0, [&] {
        wide = CellRow(std::vector<int>(150, 10));
        for (int row = 1; row < 120; ++row)
            last = CellRow({ 10 });
    });
    Place();
    EXPECT_EQ(At(wide[149]), QPoint(1490, 0));
    EXPECT_EQ(At(last[0]), QPoint(0, 119 * 15));
    EXPECT_EQ(FLayout.MaxWidth(), 1500);
    EXPECT_EQ(FLayout.MaxHeight(), 120 * 15 + 2);

    // A columns attribute far beyond the cells costs nothing.
    FLayout.Clear();
    FLayout.Table(QString(), 2000000000, 0, 0, [&] { wide = CellRow({ 10 }); });
    Place(100);
    EXPECT_EQ(At(wide[0]), QPoint(0, 0));
}

// Sums of such sizes exceed an int, so only the order is checked: a wrapped sum would put later
// cells left of earlier ones or give a negative height. The last two cells may share a position.
TEST_F(LayoutTest, SizesBeyondAnyScreenStayOrdered)
{
    constexpr int Huge = 2147483647;
    std::vector<QObject*> cells;
    FLayout.Table(QString(), 3, Huge, Huge, [&] {
        FLayout.Row([&] {
            for (int i = 0; i < 3; ++i)
                FLayout.Cell(Huge, [&] { cells.push_back(Label(10)); });
        });
    });
    QObject* after = Label(10);
    Place(Huge);
    EXPECT_LT(At(cells[0]).x(), At(cells[1]).x());
    EXPECT_LE(At(cells[1]).x(), At(cells[2]).x());
    EXPECT_GT(At(after).y(), 0);
    EXPECT_GT(FLayout.MaxHeight(), 0);
}

// Without a table the rows and cells leave no entries, and the cell width of 50 is ignored: the
// line measures the label's 20.
TEST_F(LayoutTest, RowsAndCellsOutsideATableFlowAsText)
{
    QObject* label = nullptr;
    FLayout.Row([&] { FLayout.Cell(50, [&] { label = Label(20); }); });
    Place();
    EXPECT_EQ(FLayout.Text(), QStringLiteral("SP=130020\r\nLABEL=\r\n"));
    EXPECT_EQ(At(label), QPoint(0, 0));
}

// Each sheet starts again at the top left, and the content size is the largest of the sheets, not
// their sum: width 100 from the first, height 38 from the second. The frame is the difference
// between pages and sheet plus 10: 8 + 10 and 25 + 10.
TEST_F(LayoutTest, TabSheetsResetTheCursorAndAddTheirFrame)
{
    QObject* pages = Control(300, 200);
    QObject* sheet = Control(292, 175);
    QObject *first = nullptr, *second = nullptr;
    FLayout.PageControl([&] {
        FLayout.TabSheet(pages, sheet, [&] {
            first = Label(100);
            FLayout.LineBreak();
        });
        FLayout.TabSheet(pages, sheet, [&] {
            Label(60);
            FLayout.LineBreak();
            second = Label(60, 21);
        });
    });
    Place();
    EXPECT_EQ(FLayout.FrameWidth(), 18);
    EXPECT_EQ(FLayout.FrameHeight(), 35);
    EXPECT_EQ(FLayout.MaxWidth(), 100);
    EXPECT_EQ(FLayout.MaxHeight(), 15 + 23);
    EXPECT_EQ(At(first), QPoint(0, 0));
    EXPECT_EQ(At(second), QPoint(0, 15));
}

// The client width is the largest of content + 10, requested width - 8, and the buttons with a gap
// of 5 around each. Widths 75 and 60 need 75 + 60 + 3 * 5 = 150; in a client of 310 they start at
// 165 and 245, ending 5 before the edge.
TEST_F(LayoutTest, FormSizing)
{
    struct TCase {
        const char* Title;
        int Content; // width of one label line
        int Requested;
        std::vector<int> Buttons;
        int ClientWidth;
        std::vector<int> Lefts;
    };
    const TCase cases[] = {
        { "no buttons", 100, 0, {}, 110, {} },
        { "buttons right-aligned", 300, 0, { 75, 60 }, 310, { 165, 245 } },
        { "buttons widen the content", 100, 0, { 75, 60 }, 150, { 5, 85 } },
        { "requested width widens", 100, 400, {}, 392, {} },
        { "content wider than requested", 500, 400, {}, 510, {} },
    };
    for (const TCase& c : cases) {
        FLayout.Clear();
        Label(c.Content);
        FLayout.LineBreak();
        FLayout.Finish();
        const TFormSizing sizing = FLayout.SizeForm(10, 51, 8, c.Requested, c.Buttons);
        EXPECT_EQ(sizing.ClientWidth, c.ClientWidth) << c.Title;
        EXPECT_EQ(sizing.ClientHeight, 15 + 51 - 2) << c.Title;
        EXPECT_EQ(sizing.ButtonLefts, c.Lefts) << c.Title;
    }
}

} // namespace
} // namespace Tarquil::Test
