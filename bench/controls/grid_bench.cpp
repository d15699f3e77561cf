// The data grid over a 1,000,000-row table: scrolling from the top to the bottom page by page, painted
// offscreen, against walking the dataset's cursor over every row and drawing the same cells with
// plain QPainter calls on pages of the same size; and the time to the grid's first painted page
// against opening the dataset alone.
#include "benchfigures.h"
#include "controls/mydbgrids.h"
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace Tarquil {
namespace {

constexpr int Rows = 1000000;
const char* const Fields[] = { "id", "name", "qty", "done" }; // "done" is a check-box column

struct Fixture {
    QTemporaryDir Dir;
    std::unique_ptr<TConnection> Connection;
    TTable Table;
    TDataSource Source;

    Fixture()
    {
        Connection = ConnectSqlite(Dir.filePath(QStringLiteral("grid.db")));
        Connection->ExecDirect(QStringLiteral(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30), qty INTEGER, done BOOLEAN)"));
        Connection->ExecDirect(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                                              " WHERE i < %1) INSERT INTO t SELECT i, 'customer ' || i,"
                                              " i % 1000, i % 2 FROM n")
                                   .arg(Rows));
        Table.SetConnection(Connection.get());
        Table.SetTableName(QStringLiteral("t"));
        Source.SetDataSet(&Table);
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// Counts the paints of the grid's cells.
class PaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        Paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A grid as a card shows it: in a window, 600 x 400, one column per field.
struct GridWindow {
    QWidget Window;
    TmyDBGrid* Grid;
    PaintCounter Counter;

    explicit GridWindow(TDataSource* source)
        : Grid(new TmyDBGrid(&Window))
    {
        Window.resize(600, 400);
        Grid->setGeometry(Window.rect());
        Grid->Columns()->BeginUpdate();
        for (const char* name : Fields) {
            TmyColumn* column = Grid->Columns()->Add();
            column->SetFieldName(QString::fromLatin1(name));
            if (column->FieldName() == QLatin1String("done"))
                column->SetButtonStyle(cbsCheck);
        }
        Grid->Columns()->EndUpdate();
        Grid->SetDataSource(source);
        Grid->viewport()->installEventFilter(&Counter);
        Window.show();
        QApplication::processEvents(); // exposed: painting reaches the window
    }
};

void GridScroll(benchmark::State& state)
{
    Fixture& data = Data();
    if (!data.Table.Active())
        data.Table.Open();
    GridWindow shown(&data.Source);
    QScrollBar* bar = shown.Grid->verticalScrollBar();
    PaintCounter& counter = shown.Counter;
    int pages = 0;
    for (auto _ : state) {
        pages = 0;
        counter.Paints = 0;
        bar->setValue(0);
        shown.Grid->viewport()->update();
        // What a scroll repaints (the cells, the indicator, the scroll bar), painted and flushed as
        // the event loop does it.
        QApplication::processEvents();
        for (;;) {
            ++pages;
            if (bar->value() >= bar->maximum())
                break;
            bar->setValue(bar->value() + bar->pageStep());
            QApplication::processEvents();
        }
    }
    // The grid painted every page, and the last one shows the last record.
    const QRect last = shown.Grid->visualRect(shown.Grid->model()->index(Rows - 1, 0));
    if (counter.Paints < pages || !last.intersects(shown.Grid->viewport()->rect()))
        Bench::FailFigure(
            "controls.grid_scroll_vs_walk", "the grid did not paint every page down to the last row");
    state.counters["pages"] = pages;
    state.counters["paints"] = counter.Paints;
}
BENCHMARK(GridScroll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same cells as the grid's, drawn with plain calls while the cursor walks every row.
void CursorWalkDrawingRows(benchmark::State& state)
{
    Fixture& data = Data();
    if (!data.Table.Active())
        data.Table.Open();
    // The page and cell sizes the grid uses.
    GridWindow shown(&data.Source);
    QWidget* viewport = shown.Grid->viewport();
    const int rowHeight = shown.Grid->verticalHeader()->defaultSectionSize();
    const int rowsPerPage = viewport->height() / rowHeight;
    std::vector<int> widths;
    for (int c = 0; c < 4; ++c)
        widths.push_back(shown.Grid->horizontalHeader()->sectionSize(c));
    std::vector<TField*> fields;
    for (const char* name : Fields)
        fields.push_back(data.Table.FieldByName(QString::fromLatin1(name)));
    QImage page(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    QStyle* style = shown.Grid->style();
    QStyleOptionButton check;
    const int box = style->pixelMetric(QStyle::PM_IndicatorWidth);
    const QColor base = shown.Grid->palette().color(QPalette::Base);
    int drawn = 0;
    for (auto _ : state) {
        drawn = 0;
        data.Table.First();
        while (!data.Table.Eof()) {
            QPainter painter(&page);
            painter.setFont(shown.Grid->font());
            painter.fillRect(page.rect(), base);
            for (int r = 0; r < rowsPerPage && !data.Table.Eof(); ++r, ++drawn) {
                int x = 0;
                for (size_t c = 0; c < fields.size(); ++c) {
                    const QRect cell(x, r * rowHeight, widths[c] - 1, rowHeight - 1);
                    painter.fillRect(cell, base);
                    if (c == 3) {
                        check.rect = QRect(0, 0, box, box);
                        check.rect.moveCenter(cell.center());
                        check.state = QStyle::State_Enabled
                            | (fields[c]->AsBoolean() ? QStyle::State_On : QStyle::State_Off);
                        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &painter);
                    } else {
                        painter.drawText(cell.adjusted(2, 0, -2, 0),
                            int(Qt::AlignVCenter | (c == 1 ? Qt::AlignLeft : Qt::AlignRight)),
                            fields[c]->DisplayText());
                    }
                    x += widths[c];
                }
                data.Table.Next();
            }
        }
    }
    if (drawn != Rows)
        Bench::FailFigure("controls.grid_scroll_vs_walk", "the walk did not draw every row");
}
BENCHMARK(CursorWalkDrawingRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// For the record: the walk alone, reading the same fields' texts and drawing nothing.
void CursorWalk(benchmark::State& state)
{
    Fixture& data = Data();
    if (!data.Table.Active())
        data.Table.Open();
    std::vector<TField*> fields;
    for (const char* name : Fields)
        fields.push_back(data.Table.FieldByName(QString::fromLatin1(name)));
    for (auto _ : state) {
        size_t length = 0;
        for (data.Table.First(); !data.Table.Eof(); data.Table.Next())
            for (TField* field : fields)
                length += size_t(field->DisplayText().size());
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(CursorWalk)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void OpenDataSet(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state) {
        state.PauseTiming();
        data.Table.Close();
        state.ResumeTiming();
        data.Table.Open();
    }
}
BENCHMARK(OpenDataSet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// Opening the dataset, then the grid shown with its first page painted.
void OpenAndShowGrid(benchmark::State& state)
{
    Fixture& data = Data();
    int painted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data.Table.Close();
        state.ResumeTiming();
        data.Table.Open();
        auto shown = std::make_unique<GridWindow>(&data.Source);
        painted = shown->Counter.Paints;
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
    if (painted == 0)
        Bench::FailFigure("controls.grid_first_paint_vs_open", "the grid painted nothing");
}
BENCHMARK(OpenAndShowGrid)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

const bool scrollFigure
    = Bench::AddFigure("controls.grid_scroll_vs_walk", "GridScroll", "CursorWalkDrawingRows", 3);
const bool firstPaintFigure
    = Bench::AddFigure("controls.grid_first_paint_vs_open", "OpenAndShowGrid", "OpenDataSet", 1.1);

} // namespace
} // namespace Tarquil
