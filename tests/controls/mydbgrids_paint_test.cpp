/*
 * Checks what the grid paints by giving it a style that records fills and texts with their
 * rectangles and colours, instead of comparing whole pictures. Paint empties the record, repaints
 * the viewport at once and returns what was drawn, in drawing order. The tests use that order:
 * where a cell is drawn by default and again by a handler, the later entry is the one the user
 * sees. Only the indicator column is checked by its pixels.
 */
#include "gridfixture.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "qstringprint.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSqlQuery>

namespace Tarquil::Test {
namespace {

class GridPaintTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        AddColumn(QStringLiteral("item"));
        AddColumn(QStringLiteral("qty"));
        FGrid->setStyle(&FStyle);
    }
    // A widget does not own the style set on it, and FStyle is destroyed with this fixture, before
    // the base class's members. The grid has to let go of it first.
    void TearDown() override
    {
        FGrid->setStyle(nullptr);
        GridTest::TearDown();
    }
    std::vector<TDrawn> Paint()
    {
        FStyle.Drawn.clear();
        // repaint draws before it returns, while update would only queue the drawing and leave the
        // record empty here.
        FGrid->viewport()->repaint();
        return FStyle.Drawn;
    }
    // The colour the text of a cell was drawn in last.
    QColor TextColor(const std::vector<TDrawn>& drawn, const QString& text)
    {
        // Stays an invalid colour when the text was not drawn at all, so a comparison with a real
        // colour then fails.
        QColor colour;
        for (const TDrawn& d : drawn)
            if (d.What == TDrawn::dkText && d.Text == text)
                colour = d.Color;
        return colour;
    }
    TRecordingStyle FStyle;
};

TEST_F(GridPaintTest, AHandlerChoosesColoursBeforeTheDefaultDrawing)
{
    FGrid->SetOptions(FGrid->Options() | GridOption(dgAlwaysShowSelection));
    FGrid->Columns()->Items(1)->SetColor(0xCCFFCC); // pale green
    // The canvas as the handler found it. It is copied because the handler changes the canvas
    // afterwards.
    struct TSeen {
        int Qty;
        TColor Brush;
        TColor Font;
        bool Selected;
    };
    std::vector<TSeen> seen;
    FGrid->OnDrawColumnCell
        = [&](QObject* sender, const QRect& rect, int dataCol, TmyColumn* column, TGridDrawState state) {
              EXPECT_EQ(sender, FGrid);
              if (column->FieldName() == QStringLiteral("qty")) {
                  // Field reads give the record being drawn.
                  const int qty = Field(QStringLiteral("qty"))->AsInteger();
                  // Taken before the font is changed below. The record with 7 units turns it red,
                  // and the check for clWindowText on the other cells shows that the colour does
                  // not carry over to them.
                  seen.push_back({ qty, FGrid->Canvas().BrushColor, FGrid->Canvas().Font.Color,
                      (state & DrawState(gdSelected)) != 0 });
                  if (qty > 5)
                      FGrid->Canvas().Font.Color = 0x0000FF;
              }
              FGrid->DefaultDrawColumnCell(rect, dataCol, column, state);
          };
    FLines->SetRecNo(2);
    FGrid->SetSelectedIndex(1);
    const std::vector<TDrawn> drawn = Paint();
    // One call for the qty cell of each of the four records.
    ASSERT_EQ(seen.size(), 4u);
    for (const TSeen& s : seen) {
        SCOPED_TRACE(s.Qty);
        EXPECT_EQ(s.Selected, s.Qty == 1); // the current cell of record 2
        EXPECT_EQ(s.Brush, s.Selected ? clHighlight : 0xCCFFCC);
        EXPECT_EQ(s.Font, s.Selected ? clHighlightText : clWindowText);
    }
    // TColor holds red in its lowest byte, so the handler's 0x0000FF is QColor(255, 0, 0). The
    // default drawing put this 7 down in the normal colour first; TextColor returns the handler's
    // later one.
    EXPECT_EQ(TextColor(drawn, QStringLiteral("7")), QColor(255, 0, 0));
    EXPECT_EQ(TextColor(drawn, QStringLiteral("2")), FGrid->palette().color(QPalette::Text));
    EXPECT_EQ(TextColor(drawn, QStringLiteral("烏龍茶")), FGrid->palette().color(QPalette::Text));
    // The pale green fill under the qty cells, and the highlight under the current one.
    int green = 0, highlight = 0;
    for (const TDrawn& d : drawn)
        if (d.What == TDrawn::dkFill) {
            green += d.Color == QColor(0xCC, 0xFF, 0xCC);
            highlight += d.Color == FGrid->palette().color(QPalette::Highlight);
        }
    EXPECT_EQ(green, 2 * 3); // default drawing and the handler's, three records
    // The current cell, drawn by default and again by the handler.
    EXPECT_EQ(highlight, 2);
}

TEST_F(GridPaintTest, AFailingHandlerIsLoggedOnceAndNeverShown)
{
    int calls = 0;
    FGrid->OnDrawColumnCell = [&](QObject*, const QRect&, int, TmyColumn*, TGridDrawState) {
        ++calls;
        throw EConvertError(QStringLiteral("'red' is not a valid integer value"));
    };
    Paint();
    const std::vector<TDrawn> drawn = Paint();
    // Two paints of four records with two columns each: 2 * 4 * 2 = 16. A handler that has failed
    // is still called for every cell; just the logging stops after the first time.
    EXPECT_EQ(calls, 16);
    EXPECT_TRUE(FUi.Shown().isEmpty());
    ASSERT_EQ(FLog.size(), 1);
    EXPECT_TRUE(FLog.front().contains(QStringLiteral("'red' is not a valid integer value")));
    // The default drawing is there in spite of the failure.
    EXPECT_EQ(TextColor(drawn, QStringLiteral("jasmine")), FGrid->palette().color(QPalette::Text));
}

TEST_F(GridPaintTest, WithoutDefaultDrawingOnlyTheHandlerDraws)
{
    FGrid->SetDefaultDrawing(false);
    // No default drawing and no handler yet, so nothing at all is recorded.
    EXPECT_TRUE(Paint().empty());
    FGrid->OnDrawColumnCell
        = [this](QObject*, const QRect& rect, int dataCol, TmyColumn* column, TGridDrawState state) {
              if (column->FieldName() == QStringLiteral("item"))
                  FGrid->DefaultDrawColumnCell(rect, dataCol, column, state);
          };
    int texts = 0;
    for (const TDrawn& d : Paint())
        texts += d.What == TDrawn::dkText;
    // The handler passes on the item column alone, which leaves one text for each of the four
    // records.
    EXPECT_EQ(texts, 4);
}

TEST_F(GridPaintTest, OnlyTheRowsInViewArePaintedFromTheCache)
{
    // Starts at 5 because ids 1 to 4 are taken, and the last value made is 20000, so the table
    // then holds 20000 records.
    Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 5 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
                        " INSERT INTO lines (id, item, qty) SELECT i, 'item ' || i, i FROM n"));
    Reopen();
    int scrolls = 0;
    // Set after Reopen, so that moves made while opening are not counted.
    FLines->AfterScroll = [&](TDataSet*) { ++scrolls; };
    const auto texts = [this] {
        std::vector<QString> found;
        for (const TDrawn& d : Paint())
            if (d.What == TDrawn::dkText)
                found.push_back(d.Text);
        return found;
    };
    // The rows that fit whole, plus one that may be cut off. With a height of 200 and rows of 20
    // that is 11 rows, and at two columns at most 22 texts.
    const int rows = FGrid->viewport()->height() / FGrid->verticalHeader()->defaultSectionSize() + 1;
    std::vector<QString> top = texts();
    EXPECT_LE(top.size(), size_t(2 * rows));
    EXPECT_EQ(top.front(), QStringLiteral("烏龍茶"));
    FGrid->verticalScrollBar()->setValue(FGrid->verticalScrollBar()->maximum());
    std::vector<QString> bottom = texts();
    EXPECT_LE(bottom.size(), size_t(2 * rows));
    // With fewer than two texts the unsigned index below would wrap around.
    ASSERT_GE(bottom.size(), 2u);
    // A row's item is drawn before its qty, so the last but one text is the item of the last
    // record.
    EXPECT_EQ(bottom[bottom.size() - 2], QStringLiteral("item 20000"));
    EXPECT_EQ(scrolls, 0); // the cursor stayed on the first record
    EXPECT_EQ(FLines->RecNo(), 1);
}

TEST_F(GridPaintTest, TheNewRecordAndTheIndicatorShowTheEditingState)
{
    FLines->SetRecNo(2);
    FLines->Insert();
    Field(QStringLiteral("item"))->SetAsString(QStringLiteral("new"));
    const std::vector<TDrawn> drawn = Paint();
    std::vector<QString> items;
    // A rectangle that starts left of column 1 belongs to column 0, the item column.
    for (const TDrawn& d : drawn)
        if (d.What == TDrawn::dkText && d.Rect.left() < FGrid->columnViewportPosition(1))
            items.push_back(d.Text);
    EXPECT_EQ(items, (std::vector<QString> { "烏龍茶", "new", "green tea", "jasmine", "oolong" }));
    // The indicator marks the new record with "*".
    QImage indicator(FGrid->verticalHeader()->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, which could be taken for a mark.
    indicator.fill(Qt::white);
    FGrid->verticalHeader()->render(&indicator);
    const int newRow = FGrid->rowViewportPosition(1) + FGrid->verticalHeader()->defaultSectionSize() / 2;
    const int firstRow = FGrid->verticalHeader()->defaultSectionSize() / 2;
    // Looks for a dark pixel in a band of nine lines around the middle of a row, leaving out the
    // last pixel column. The first row serves as the counter-check: it has no mark, so a hit in
    // the new row does not come from the header's ordinary drawing.
    const auto marked = [&](int y) {
        for (int x = 0; x < indicator.width() - 1; ++x)
            for (int dy = -4; dy <= 4; ++dy)
                if (qGray(indicator.pixel(x, y + dy)) < 80)
                    return true;
        return false;
    };
    EXPECT_TRUE(marked(newRow));
    EXPECT_FALSE(marked(firstRow));
}

} // namespace
} // namespace Tarquil::Test
