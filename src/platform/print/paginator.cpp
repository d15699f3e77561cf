/*
 * Lays a parsed report out in pages and keeps, for each page, the fills, pictures, glyph runs and
 * text lines to draw. Format makes a TLayout for one run; its LayoutFlow walks the root's items
 * and is called again, through tables and their cells, for nested content. An item of the root is
 * emitted to its pages as soon as it is placed, and its layout data is then released. Layout
 * positions run on as one tall column; emitting takes the page's index times the page height off
 * them. DrawPage and TextLines read just the stored pages.
 */
#include "paginator.h"

#include "platform/rtl/exceptions.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QScopeGuard>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

// The rules below are those of QTextDocument's layout (Qt 6.4), step by step where they decide
// positions: a flow of blocks and tables per frame, margins collapsed only between two blocks,
// line heights rounded up, an empty block before or after a table hidden, tables sized from the
// minimum and maximum widths of their cells, a row whose first line would not start above the
// page's bottom moved to the next page with the row above it stretched to the page's end.
// Lengths are in HTML pixels (96 to the inch, before the viewer's print scale).

namespace Tarquil {

// Layout result of one block, hung on the block itself until ReleaseItem drops it. Text lines live
// in the block's QTextLayout instead; the pictures here serve a block of images.
struct TReportBlockLayout {
    QPointF Position; // in its flow's frame
    struct TPicture {
        QRectF Rect; // relative to Position
        QImage Image;
    };
    std::vector<TPicture> Pictures;
};

// What one page draws, in coordinates from the page's top left. DrawPage paints fills, then
// pictures, then texts, so a cell's background cannot cover its text whatever order they were
// emitted in.
struct TPaginator::TPage {
    struct TFill {
        QRectF Rect;
        QColor Color;
    };
    struct TText {
        QPointF Origin;
        QGlyphRun Run;
        QColor Color;
    };
    struct TPicture {
        QRectF Rect;
        QImage Image;
    };
    std::vector<TFill> Fills;
    std::vector<TPicture> Pictures;
    std::vector<TText> Texts;
    std::vector<TPageTextLine> Lines;
};

namespace {

// QFixed's largest value, which Qt's layout uses for "no limit".
constexpr double FixedMax = 2147483647.0 / 64.0;

// QFixed::fromReal: to 1/64 of a pixel, toward zero.
double Fixed(double value)
{
    // Example: 10.02 is 641.28 sixty-fourths and becomes 641 / 64 = 10.015625.
    return std::trunc(value * 64.0) / 64.0;
}

double Round(double value)
{
    // The cut to 64ths comes before the rounding: 2.5 gives 3, 2.49 gives 2.
    return std::floor(Fixed(value) + 0.5);
}

double Ceil(double value)
{
    // An excess under 1/64 vanishes first, so 5.01 stays 5 while 5.02 becomes 6.
    return std::ceil(Fixed(value));
}

int Truncate(double value)
{
    return int(std::floor(Fixed(value)));
}

// QTextLayoutStruct: the state of laying out one frame's flow.
struct TFlowState {
    // XLeft, XRight and Y are measured in the frame but PageBottom from the document's top, so
    // comparing Y with it needs AbsoluteY.
    double XLeft = 0;
    double XRight = 0;
    double Y = 0; // in the frame
    double FrameY = 0; // the frame's top, from the document's top
    double PageHeight = FixedMax;
    double PageTopMargin = 0;
    double PageBottomMargin = 0;
    double PageBottom = FixedMax;
    // Minimum and maximum width of the content laid out so far, from which a table sizes its
    // columns. FixedMax as the maximum means that nothing has set one yet.
    double MinimumWidth = 0;
    double MaximumWidth = FixedMax;
    double ContentsWidth = 0;

    double AbsoluteY() const { return FrameY + Y; }
    int CurrentPage() const { return PageHeight == 0 ? 0 : Truncate(AbsoluteY() / PageHeight); }
    double ContentHeight() const { return PageHeight - PageBottomMargin - PageTopMargin; }
    void NewPage()
    {
        if (PageHeight == FixedMax)
            return;
        // PageBottom moves first because Y is worked out from it. With pages of 100, both margins
        // 5 and a frame at 30, PageBottom goes from 95 to 195 and Y to at least 195 - 100 + 5 + 5
        // - 30 = 75; that is 105 in the document, just under the next page's top margin. The
        // maximum keeps Y from moving back.
        PageBottom += PageHeight;
        Y = std::max(Y, PageBottom - PageHeight + PageBottomMargin + PageTopMargin - FrameY);
    }
};

// What Qt's layout keeps of a table (QTextTableData with its frame data).
struct TTableGeometry {
    QPointF Position; // in the parent frame
    double Border = 0;
    // The border around a single cell, while Border is that of the table's frame. With collapsed
    // borders this and Spacing are 0, and grid lines may be drawn instead.
    double BorderCell = 0;
    double Spacing = 0;
    double CellPadding = 0;
    double Padding = 0; // the frame's own (none from HTML)
    bool Collapse = false;
    bool DrawGrid = false;
    double EffectiveTopBorder = 0, EffectiveBottomBorder = 0, EffectiveLeftBorder = 0,
           EffectiveRightBorder = 0;
    double EffectiveTopMargin = 0, EffectiveBottomMargin = 0; // with the parents' frames
    double ContentsWidth = 0;
    // One entry per column or row, except VerticalOffsets, which has one per grid place (column
    // plus row times columns). Positions count from the table's top left.
    std::vector<double> MinWidths, MaxWidths, Widths, ColumnPositions, RowPositions, Heights, VerticalOffsets;
    double Width = 0, Height = 0;
    double MinimumWidth = 0, MaximumWidth = FixedMax;

    double CellWidth(int column, int span) const
    {
        // A span takes in the gaps between its columns: with columns at 4 and 58 that are 50 and
        // 60 wide, a span of both is 58 + 60 - 4 = 114.
        return ColumnPositions[size_t(column + span - 1)] + Widths[size_t(column + span - 1)]
            - ColumnPositions[size_t(column)];
    }
    QRectF CellRect(const TReportCell& cell) const
    {
        const size_t last = size_t(cell.Row + cell.RowSpan - 1);
        return QRectF(ColumnPositions[size_t(cell.Column)], RowPositions[size_t(cell.Row)],
            CellWidth(cell.Column, cell.ColumnSpan),
            RowPositions[last] + Heights[last] - RowPositions[size_t(cell.Row)]);
    }
};

// The values index the `outer` array in LayoutTable.
enum class TEdge { Top, Right, Bottom, Left };

// Thrown by Reached when the caller's callback returns false: it unwinds the nested flows in one
// go, and Format turns it into a false result.
struct TStopped { };

} // namespace

class TPaginator::TLayout {
public:
    // Keeps references to the arguments, so the object must not outlive the Format call that makes
    // it.
    TLayout(TReportDocument& document, const QSizeF& pageSize, const TImageRequest& images,
        const TPageDone& pageDone, std::vector<TPage>& pages)
        : FDocument(document)
        , FPageSize(pageSize)
        , FImages(images)
        , FPageDone(pageDone)
        , FPages(pages)
    {
    }

    void Run();

private:
    // Layout
    void LayoutFlow(
        TReportFlow& flow, TFlowState& state, double width, const TTableGeometry* parentTable, bool root);
    void LayoutBlock(TReportBlock& block, TFlowState& state, const TReportBlock* previous);
    void LayoutPictures(TReportBlock& block, TFlowState& state);
    void LayoutTableFrame(
        TReportTable& table, double frameWidth, double parentY, const TTableGeometry* parentTable);
    void LayoutTable(TReportTable& table, TTableGeometry& g, double parentY);
    TFlowState LayoutCell(TReportTable& table, TTableGeometry& g, TReportCell& cell, double width,
        double tableY, bool withPageBreaks);
    double FlowPosition(const TReportFlow& flow) const;
    double EdgeWidth(
        const TReportTable& table, const TTableGeometry& g, const TReportCell& cell, TEdge edge) const;
    double TopPadding(const TReportTable& t, const TTableGeometry& g, const TReportCell& c) const
    {
        return g.CellPadding + CellBorderWidth(t, g, c, TEdge::Top);
    }
    double BottomPadding(const TReportTable& t, const TTableGeometry& g, const TReportCell& c) const
    {
        return g.CellPadding + CellBorderWidth(t, g, c, TEdge::Bottom);
    }
    double LeftPadding(const TReportTable& t, const TTableGeometry& g, const TReportCell& c) const
    {
        return g.CellPadding + CellBorderWidth(t, g, c, TEdge::Left);
    }
    double RightPadding(const TReportTable& t, const TTableGeometry& g, const TReportCell& c) const
    {
        return g.CellPadding + CellBorderWidth(t, g, c, TEdge::Right);
    }
    double CellBorderWidth(
        const TReportTable& t, const TTableGeometry& g, const TReportCell& c, TEdge edge) const
    {
        const double width = EdgeWidth(t, g, c, edge);
        // Collapsed neighbours share a grid line, so each gives half of it from its own room.
        return g.Collapse ? width / 2 : width;
    }
    QTextLayout& TextLayout(TReportBlock& block);
    const QImage& Picture(const QString& source);
    void Reached(double absoluteY);

    // Pages
    int PageOf(double y) const { return std::max(0, int(std::floor(y / FPageSize.height()))); }
    TPage& Page(int index);
    void AddFill(const QRectF& rect, const QColor& color);
    // `origin` is where the flow is painted, `laid` where it was laid out (tables paint at whole
    // pixels, as Qt's do); the text lines report the latter.
    void EmitItem(TReportItem& item, const QPointF& origin, const QPointF& laid);
    void EmitBlock(TReportBlock& block, const QPointF& origin, const QPointF& laid);
    void EmitTable(TReportTable& table, const QPointF& origin, const QPointF& laid);
    void EmitBorder(const QRectF& rect, double topMargin, double bottomMargin, double border,
        const QColor& color, bool outset);
    void ReleaseItem(TReportItem& item);

    TReportDocument& FDocument;
    QSizeF FPageSize;
    const TImageRequest& FImages;
    const TPageDone& FPageDone;
    std::vector<TPage>& FPages;
    // LayoutFlow and LayoutTable hold a reference to an entry while nested tables add theirs. An
    // unordered_map keeps such references valid as it grows; a QHash or a vector would not.
    std::unordered_map<const TReportTable*, TTableGeometry> FTables;
    QHash<QString, QImage> FPictures;
    // Wrap mode for the cells being laid out. LayoutTable switches it for a table that is too wide
    // and puts it back at its end, so tables inside that one inherit it.
    QTextOption::WrapMode FWrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;
    // A cell's widths measured without a width limit depend on its content and the wrap mode
    // only: measured once, so that nested tables take time in proportion to their cells, not to
    // 2 to the power of their depth.
    struct TMeasured {
        double Minimum, Maximum;
    };
    // Index 1 is for WrapAnywhere, 0 for the other mode; a cell can have an entry in both.
    std::unordered_map<const TReportCell*, TMeasured> FMeasured[2];
    // Pages already reported. The count does not go back, so laying a table out twice does not
    // report a page twice.
    int FPagesDone = 0;
    int FTableDepth = 0;
};

// Builds the block's text layout on first use and keeps it with the block, since a cell's text is
// laid out once to be measured and again in place.
QTextLayout& TPaginator::TLayout::TextLayout(TReportBlock& block)
{
    if (!block.TextLayout) {
        const TReportStyle& base = FDocument.Styles[size_t(block.Style)];
        auto layout = std::make_shared<QTextLayout>(block.Text, base.Font);
        layout->setCacheEnabled(true);
        // A single run in the block's own style needs no formats: the base font covers it.
        if (block.Runs.size() > 1 || (block.Runs.size() == 1 && block.Runs[0].Style != block.Style)) {
            QList<QTextLayout::FormatRange> formats;
            formats.reserve(qsizetype(block.Runs.size()));
            for (const TReportRun& run : block.Runs) {
                QTextLayout::FormatRange range;
                range.start = run.Start;
                range.length = run.Length;
                range.format.setFont(FDocument.Styles[size_t(run.Style)].Font);
                formats.append(range);
            }
            layout->setFormats(formats);
        }
        block.TextLayout = std::move(layout);
    }
    return *block.TextLayout;
}

// Asks for a source once per run and remembers the answer, failures too. The result is not null,
// so LayoutPictures can divide by its width and height. The reference lasts until another source
// is added, since QHash may move its values.
const QImage& TPaginator::TLayout::Picture(const QString& source)
{
    auto it = FPictures.constFind(source);
    if (it == FPictures.constEnd()) {
        QImage image;
        if (FImages) {
            try {
                image = FImages(source);
            } catch (...) {
                image = QImage();
            }
        }
        if (image.isNull()) {
            // As the QTextDocument path shows a missing picture: one transparent pixel.
            image = QImage(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        it = FPictures.insert(source, image);
    }
    return *it;
}

void TPaginator::TLayout::Reached(double absoluteY)
{
    if (FPageSize.height() <= 0)
        return;
    const int page = PageOf(absoluteY);
    // A page is done when the position has passed its end: with pages 100 high, 250 reports pages
    // 1 and 2 while page 3 is still being filled. One long item can complete several pages, hence
    // the loop.
    while (FPagesDone < page) {
        ++FPagesDone;
        if (FPageDone && !FPageDone(FPagesDone))
            throw TStopped {};
    }
}

void TPaginator::TLayout::LayoutPictures(TReportBlock& block, TFlowState& state)
{
    // A line of pictures as QTextLayout makes one of inline objects: each stands on the baseline,
    // a blank between them brings the font's width and descent, and the line's height is rounded
    // up while its advance is a pixel less (Qt gives such lines a leading of -1).
    if (!block.Layout)
        block.Layout = std::make_shared<TReportBlockLayout>();
    TReportBlockLayout& layout = *block.Layout;
    layout.Pictures.clear();
    const QFontMetricsF metrics(FDocument.Styles[size_t(block.Style)].Font);
    const double blank = metrics.horizontalAdvance(QLatin1Char(' '));
    const double available = state.XRight - state.XLeft;
    struct TRow {
        size_t First, Last;
        double Width, Ascent, Descent;
    };
    std::vector<TRow> rows;
    double minimum = 0, maximum = 0;
    for (size_t i = 0; i < block.Images.size(); ++i) {
        const TReportImage& image = block.Images[i];
        const QImage& picture = Picture(image.Source);
        // A negative side stands for one not given and follows from the other by the picture's own
        // proportions: height 50 for a picture of 200 by 100 gives width 100. With neither given,
        // the picture's own size is used.
        QSizeF size(image.Width, image.Height);
        const QSizeF own = picture.deviceIndependentSize();
        if (image.Width < 0)
            size.setWidth(
                image.Height < 0 ? own.width() : std::round(image.Height * (own.width() / own.height())));
        if (image.Height < 0)
            size.setHeight(
                image.Width < 0 ? own.height() : std::round(image.Width * (own.height() / own.width())));
        layout.Pictures.push_back({ QRectF(QPointF(), size), picture });
        const double advance = size.width() + (image.BlankAfter ? blank : 0);
        // The least width is that of the widest picture, the greatest that of them all in one row.
        minimum = std::max(minimum, size.width());
        maximum += advance;
        // A picture that does not fit beside those before it starts a row. One wider than the room
        // gets a row to itself, and the width test keeps an empty row from being left before it.
        if (rows.empty() || (rows.back().Width > 0 && rows.back().Width + size.width() > available))
            rows.push_back({ i, i, 0, 0, 0 });
        TRow& row = rows.back();
        row.Last = i;
        row.Width += advance;
        row.Ascent = std::max(row.Ascent, size.height());
        if (image.BlankAfter) {
            // The blank is text, so its font's ascent and descent can make the row higher than the
            // pictures do.
            row.Ascent = std::max(row.Ascent, metrics.ascent());
            row.Descent = std::max(row.Descent, metrics.descent());
        }
    }
    const double cy = state.Y;
    double bottom = state.Y;
    for (const TRow& row : rows) {
        const double height = std::ceil(Fixed(row.Ascent + row.Descent));
        const double lineHeight = std::ceil(Fixed(row.Ascent + row.Descent - 1));
        // A row that crosses the page's bottom moves on, unless it is taller than a page's
        // content: without that test the loop would have no end, since no page could hold it.
        while (state.PageHeight > 0 && state.AbsoluteY() + height > state.PageBottom
            && state.ContentHeight() >= height)
            state.NewPage();
        double x = 0;
        if (block.Align & Qt::AlignRight)
            x = available - row.Width;
        else if (block.Align & Qt::AlignHCenter)
            x = (available - row.Width) / 2;
        for (size_t i = row.First; i <= row.Last; ++i) {
            QRectF& rect = layout.Pictures[i].Rect;
            // Pictures stand on the row's baseline: with an ascent of 50, one 30 high starts 20
            // below the row's top. The offset counts from the block's start, so a row moved to the
            // next page leaves a gap inside the block.
            rect.moveTopLeft(QPointF(x, state.Y - cy + row.Ascent - rect.height()));
            x += rect.width() + (block.Images[i].BlankAfter ? blank : 0);
        }
        bottom = state.Y + height;
        state.Y += lineHeight;
        state.ContentsWidth = std::max(state.ContentsWidth, row.Width);
    }
    // The last row counts in full: two rows 50 high start at 0 and 49, which leaves Y at 98, and
    // this takes it to the second one's bottom, 99.
    state.Y = std::max(state.Y, bottom);
    state.MinimumWidth = std::max(state.MinimumWidth, minimum);
    if (maximum > 0)
        state.MaximumWidth = state.MaximumWidth == FixedMax ? maximum : std::max(state.MaximumWidth, maximum);
}

void TPaginator::TLayout::LayoutBlock(TReportBlock& block, TFlowState& state, const TReportBlock* previous)
{
    // Of two meeting margins the larger one counts: 12 below and 8 above give 12. Without a block
    // before it (first in the flow, or after a table) the block's top margin is not added.
    if (previous)
        state.Y += Fixed(std::max(block.TopMargin, previous->BottomMargin));
    if (!block.Layout)
        block.Layout = std::make_shared<TReportBlockLayout>();
    block.Layout->Position = QPointF(state.XLeft, state.Y);
    if (block.Marker)
        return; // no height, as the QTextDocument path makes its mark's block
    if (!block.Images.empty()) {
        LayoutPictures(block, state);
        return;
    }

    QTextLayout& layout = TextLayout(block);
    layout.setPosition(block.Layout->Position);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(FWrapMode);
    option.setAlignment(block.Align);
    layout.setTextOption(option);
    // Taken before the loop, because the option's mode changes inside it.
    const bool wordOrAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
    const double cy = state.Y;
    const double left = state.XLeft;
    const double right = state.XRight;
    double bottom = state.Y;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(right - left);
        // Breaking between words may leave a line wider than the room. It is laid again, and if
        // that does not help it takes its natural width and stands out, which also widens
        // ContentsWidth. The option is switched around that call because a line is broken by the
        // mode in force when its width is set; WordWrap then holds for the lines after it.
        if (Fixed(line.naturalTextWidth()) > Fixed(right - left)) {
            line.setLineWidth(right - left);
            if (Fixed(line.naturalTextWidth()) > Fixed(right - left)) {
                if (wordOrAnywhere) {
                    option.setWrapMode(QTextOption::WrapAnywhere);
                    layout.setTextOption(option);
                }
                line.setLineWidth(std::max(line.naturalTextWidth(), right - left));
                if (wordOrAnywhere) {
                    option.setWrapMode(QTextOption::WordWrap);
                    layout.setTextOption(option);
                }
            }
        }
        const double height = Fixed(line.height());
        const double lineHeight = Fixed(std::ceil(line.ascent() + line.descent() + line.leading()));
        // As in LayoutPictures, the last condition ends the loop for a line taller than a page's
        // content, which stays where it is.
        while (state.PageHeight > 0 && state.AbsoluteY() + height > state.PageBottom
            && state.ContentHeight() >= height)
            state.NewPage();
        // Lines are placed relative to the block's top, so a line sent to the next page leaves a
        // gap inside the layout while the block's Position stays. FlowPosition adds the first
        // line's offset for that reason.
        line.setPosition(QPointF(0, state.Y - cy));
        bottom = state.Y + height;
        state.Y += lineHeight;
        state.ContentsWidth = std::max(state.ContentsWidth, Fixed(line.x() + line.naturalTextWidth()));
    }
    state.Y = std::max(state.Y, bottom);
    layout.endLayout();
    state.MinimumWidth = std::max(state.MinimumWidth, Fixed(layout.minimumWidth()));
    // LayoutFlow sets MaximumWidth to 0 before a block, so what this leaves there is the width of
    // this block alone.
    const double maxWidth = Fixed(layout.maximumWidth());
    if (maxWidth > 0)
        state.MaximumWidth
            = state.MaximumWidth == FixedMax ? maxWidth : std::max(state.MaximumWidth, maxWidth);
}

// Where the flow's first content starts, in its frame. LayoutTable uses it to see whether a cell
// begins above the page's bottom; an empty flow counts as starting at the top.
double TPaginator::TLayout::FlowPosition(const TReportFlow& flow) const
{
    if (flow.Items.empty())
        return 0;
    const TReportItem& first = flow.Items.front();
    if (first.Table) {
        auto it = FTables.find(first.Table.get());
        return it == FTables.end() ? 0 : it->second.Position.y();
    }
    const TReportBlock& block = *first.Block;
    if (!block.Layout)
        return 0;
    double y = block.Layout->Position.y();
    if (block.TextLayout && block.TextLayout->lineCount() > 0)
        y += block.TextLayout->lineAt(0).y();
    return y;
}

// Places a flow's items from top to bottom, with `state` carrying the position along. The root
// passes width 0 and a table there resolves its own width; a cell passes its width, which a table
// inside takes whole. `parentTable` hands the enclosing table's margins on to tables inside, and
// `root` sends items to their pages at once.
void TPaginator::TLayout::LayoutFlow(
    TReportFlow& flow, TFlowState& state, double width, const TTableGeometry* parentTable, bool root)
{
    const TReportBlock* previousBlock = nullptr; // the item before, when a block
    const TReportTable* previousTable = nullptr;
    double maximumBlockWidth = 0;
    for (size_t i = 0; i < flow.Items.size(); ++i) {
        TReportItem& item = flow.Items[i];
        if (item.Table) {
            TReportTable& table = *item.Table;
            if (table.BreakBefore)
                state.NewPage();
            TTableGeometry& g = FTables[&table];
            // LayoutTable reads this position for its page arithmetic, so it is set before the
            // call, and again when the table moves.
            g.Position = QPointF(state.XLeft, state.Y);
            // In the root, a table of 50% in 600 pixels gets 300, and one without a width gets the
            // 600 as its limit.
            const double frameWidth = width != 0
                ? width
                : std::max(0.0, table.Width.value(std::max(0.0, state.XRight - state.XLeft)));
            LayoutTableFrame(table, frameWidth, state.FrameY, parentTable);
            const double childY = g.Position.y() + g.RowPositions[0] + state.FrameY;
            if (childY > state.PageBottom) {
                // The whole table moves when its first row would start on the next page.
                state.NewPage();
                g.Position.setY(state.Y);
                LayoutTableFrame(table, frameWidth, state.FrameY, parentTable);
            }
            // Alignment has to wait for the layout, which settles the table's width. It moves the
            // table sideways, so the page arithmetic still holds.
            if (state.XRight - state.XLeft > g.Width) {
                if (table.Align & Qt::AlignRight)
                    g.Position.rx() += state.XRight - g.Width;
                else if (table.Align & Qt::AlignHCenter)
                    g.Position.rx() += (state.XRight - g.Width) / 2;
            }
            state.Y += g.Height;
            // The table has crossed pages by itself, so the page's bottom is worked out anew from
            // where it ended: at 250 with pages of 100, the bottom becomes 300.
            const int page = state.CurrentPage();
            state.PageBottom = (page + 1) * state.PageHeight - state.PageBottomMargin;
            state.MinimumWidth = std::max(state.MinimumWidth, g.MinimumWidth);
            state.MaximumWidth = std::min(state.MaximumWidth, g.MaximumWidth);
            previousBlock = nullptr;
            previousTable = &table;
        } else {
            TReportBlock& block = *item.Block;
            const TReportBlock* lastBlock = previousBlock;
            if (block.BreakBefore)
                state.NewPage();
            const double originalY = state.Y;
            const double originalPageBottom = state.PageBottom;
            const double originalMaximumWidth = state.MaximumWidth;
            // Starts at 0 so that this block's own width can be read off afterwards. The saved
            // value is put back below: tables lower it, while the blocks' widths gather in
            // maximumBlockWidth.
            state.MaximumWidth = 0;
            LayoutBlock(block, state, lastBlock);
            // A block with a page break or a marker is not hidden; its BreakAfter is carried out
            // in the other branch.
            const bool beforeTable = i + 1 < flow.Items.size() && flow.Items[i + 1].Table && block.IsEmpty()
                && !block.BreakBefore && !block.BreakAfter && !block.Marker;
            if (beforeTable) {
                // An empty block before a table takes no room.
                state.Y
                    = originalY + Fixed(std::max(lastBlock ? lastBlock->BottomMargin : 0.0, block.TopMargin));
                // Put back together with Y, because laying the block out may have moved both to
                // the next page.
                state.PageBottom = originalPageBottom;
            } else {
                if (previousTable && block.IsEmpty() && !block.Marker) {
                    // Nor does one after a table: it stands at the table's bottom right.
                    const auto found = FTables.find(previousTable);
                    const TTableGeometry g = found != FTables.end() ? found->second : TTableGeometry();
                    const double height = block.TextLayout ? block.TextLayout->boundingRect().height() : 0;
                    block.Layout->Position
                        = QPointF(g.Position.x() + g.Width, g.Position.y() + g.Height - height);
                    if (block.TextLayout)
                        block.TextLayout->setPosition(block.Layout->Position);
                    state.Y = originalY;
                    state.PageBottom = originalPageBottom;
                }
                if (block.BreakAfter)
                    state.NewPage();
            }
            maximumBlockWidth = std::max(maximumBlockWidth, state.MaximumWidth);
            state.MaximumWidth = originalMaximumWidth;
            previousBlock = &block;
            previousTable = nullptr;
        }
        if (root) {
            // A laid-out item of the document does not move again: it goes onto its pages.
            EmitItem(item, QPointF(0, 0), QPointF(0, 0));
            ReleaseItem(item);
            Reached(state.AbsoluteY());
        }
    }
    // Without tables the maximum is the widest block's, otherwise the larger of the tables' figure
    // and the blocks'. If nothing gave a width, FixedMax stays and tells LayoutTable that none is
    // known.
    if (state.MaximumWidth == FixedMax && maximumBlockWidth > 0)
        state.MaximumWidth = maximumBlockWidth;
    else
        state.MaximumWidth = std::max(state.MaximumWidth, maximumBlockWidth);
}

double TPaginator::TLayout::EdgeWidth(
    const TReportTable& table, const TTableGeometry& g, const TReportCell& cell, TEdge edge) const
{
    // Cells of the subset have no borders of their own: with collapsed borders a grid line, the
    // table's border on the outer edges when wider; otherwise nothing.
    if (!g.DrawGrid)
        return 0;
    // Example with Border 3 and two columns: the first cell of a row has 3 on its left edge and 1
    // on its right, the second 1 and 3. A spanning cell is judged by the column and row it ends
    // in.
    const bool outermost = (edge == TEdge::Left && cell.Column == 0) || (edge == TEdge::Top && cell.Row == 0)
        || (edge == TEdge::Right && cell.Column + cell.ColumnSpan >= table.Columns)
        || (edge == TEdge::Bottom && cell.Row + cell.RowSpan >= table.Rows);
    if (outermost && table.Border > 1.0)
        return table.Border;
    return 1.0;
}

// Sets the frame's borders and margins and lays the table out within them. It runs a second time
// when LayoutFlow moves the table to a new page, so the values are set afresh.
void TPaginator::TLayout::LayoutTableFrame(
    TReportTable& table, double frameWidth, double parentY, const TTableGeometry* parentTable)
{
    TTableGeometry& g = FTables[&table];
    g.Border = Round(table.Border);
    g.Padding = 0;
    double parentTop = 0, parentBottom = 0;
    if (parentTable) {
        // Inside another table the page margins grow by what the outer one puts around its
        // content, so that its borders and padding have room where a page ends. An outer margin of
        // 1 with spacing 2, border 1 and padding 3 gives 7.
        parentTop = parentTable->EffectiveTopMargin + parentTable->Spacing + parentTable->Border
            + parentTable->CellPadding;
        parentBottom = parentTable->EffectiveBottomMargin + parentTable->Spacing + parentTable->Border
            + parentTable->CellPadding;
    }
    g.EffectiveTopMargin = parentTop + g.Border + g.Padding;
    g.EffectiveBottomMargin = parentBottom + g.Border + g.Padding;
    g.ContentsWidth = Fixed(frameWidth) - 2 * (g.Border + g.Padding);
    LayoutTable(table, g, parentY);
}

// Lays a cell's flow out from the top left of its content. Without page breaks it serves to
// measure: the page has no limit then, and the caller reads just the minimum and maximum widths.
// With them, the result's Y is the content's height, a jump to the next page included.
TFlowState TPaginator::TLayout::LayoutCell(TReportTable& table, TTableGeometry& g, TReportCell& cell,
    double width, double tableY, bool withPageBreaks)
{
    TFlowState state;
    state.MinimumWidth = 0;
    state.MaximumWidth = FixedMax;
    state.Y = 0;
    const double topPadding = TopPadding(table, g, cell);
    if (withPageBreaks)
        state.FrameY = tableY + g.RowPositions[size_t(cell.Row)] + topPadding;
    state.XLeft = 0;
    state.XRight = width;
    state.PageHeight = withPageBreaks && FPageSize.height() > 0 ? Fixed(FPageSize.height()) : FixedMax;
    // Needs FrameY and PageHeight from above; Y is still 0, so this is the page on which the
    // cell's content begins.
    const int page = state.CurrentPage();
    state.PageTopMargin = g.EffectiveTopMargin + g.Spacing + g.Border + g.CellPadding;
    state.PageBottomMargin
        = g.EffectiveBottomMargin + g.Spacing + g.EffectiveBottomBorder + BottomPadding(table, g, cell);
    state.PageBottom = (page + 1) * state.PageHeight - state.PageBottomMargin;
    const double pageTop = page * state.PageHeight + state.PageTopMargin - state.FrameY;
    // Content that would start in the page's top margin is pushed below it. Further down the page
    // pageTop is under 0 and changes nothing.
    state.Y = std::max(state.Y, pageTop);
    LayoutFlow(cell.Flow, state, width, &g, false);
    return state;
}

// Settles the columns, then the rows, then the cells' vertical offsets and the table's own size.
// Columns come from measuring the cells without a width limit, rows from laying them out at the
// final widths with page breaks, so the column loop has to end first.
void TPaginator::TLayout::LayoutTable(TReportTable& table, TTableGeometry& g, double parentY)
{
    ++FTableDepth;
    // Lowers the depth also when TStopped or another exception leaves the function.
    const auto depth = qScopeGuard([this] { --FTableDepth; });
    const int rows = table.Rows;
    const int columns = table.Columns;
    std::vector<QTextLength> constraints = table.ColumnWidths;
    // Columns without an entry become variable ones, QTextLength's default.
    constraints.resize(size_t(columns));

    g.Collapse = table.Collapse;
    g.BorderCell = g.Collapse ? 0 : g.Border;
    g.Spacing = Round(g.Collapse ? 0 : table.Spacing);
    g.DrawGrid = g.Collapse && table.Border >= 1;
    g.EffectiveTopBorder = g.EffectiveBottomBorder = g.EffectiveLeftBorder = g.EffectiveRightBorder
        = g.Border;
    if (g.Collapse) {
        double outer[4] = { 0, 0, 0, 0 };
        auto widest = [&](const TReportCell& cell, TEdge edge) {
            outer[int(edge)] = std::max(outer[int(edge)], EdgeWidth(table, g, cell, edge));
        };
        for (int r = 0; r < rows; ++r) {
            if (r == 0)
                for (int c = 0; c < columns; ++c)
                    widest(table.CellAt(r, c), TEdge::Top);
            if (r == rows - 1)
                for (int c = 0; c < columns; ++c)
                    widest(table.CellAt(r, c), TEdge::Bottom);
            widest(table.CellAt(r, 0), TEdge::Left);
            widest(table.CellAt(r, columns - 1), TEdge::Right);
        }
        // Half of an outer grid line lies beyond the cells' rectangles and needs room there: a
        // line of 3 gives 1.5, rounded to 2.
        g.EffectiveTopBorder = Round(outer[int(TEdge::Top)] / 2);
        g.EffectiveBottomBorder = Round(outer[int(TEdge::Bottom)] / 2);
        g.EffectiveLeftBorder = Round(outer[int(TEdge::Left)] / 2);
        g.EffectiveRightBorder = Round(outer[int(TEdge::Right)] / 2);
    }
    g.CellPadding = Fixed(table.Padding);
    const double leftMargin = g.Padding + g.EffectiveLeftBorder;
    const double rightMargin = g.Padding + g.EffectiveRightBorder;
    const double topMargin = g.Padding + g.EffectiveTopBorder;
    // The table's top in the document. RowPositions are relative to the table, so the page tests
    // below add this and the page limits have it taken off.
    const double tableY = parentY + g.Position.y();
    const QTextOption::WrapMode oldWrapMode = FWrapMode;
    const double pageHeight = FPageSize.height() > 0 ? Fixed(FPageSize.height()) : FixedMax;

    while (true) {
        // Becomes what is left for the columns themselves. In a room of 400 with two columns, cell
        // borders of 1 and spacing 2, that is 400 - 4 - 2 - 4 = 390.
        double remaining = g.ContentsWidth;
        remaining -= columns * 2 * g.BorderCell;
        remaining -= (columns - 1) * g.Spacing;
        remaining -= 2 * g.Spacing;
        if (g.Collapse)
            remaining -= g.EffectiveLeftBorder + g.EffectiveRightBorder;
        const double initialTotalWidth = remaining;

        g.Widths.assign(size_t(columns), 0);
        g.MinWidths.assign(size_t(columns), 1);
        g.MaxWidths.assign(size_t(columns), FixedMax);
        for (int i = 0; i < columns; ++i) {
            for (int row = 0; row < rows; ++row) {
                TReportCell& cell = const_cast<TReportCell&>(table.CellAt(row, i));
                const int span = cell.ColumnSpan;
                // A cell over several columns is taken at its first column, or it would be shared
                // out again at the others.
                if (span > 1 && i != cell.Column)
                    continue;
                const double widthPadding = LeftPadding(table, g, cell) + RightPadding(table, g, cell);
                auto& measures = FMeasured[FWrapMode == QTextOption::WrapAnywhere ? 1 : 0];
                auto known = measures.find(&cell);
                if (known == measures.end()) {
                    const TFlowState laid = LayoutCell(table, g, cell, FixedMax, tableY, false);
                    // Measuring a cell with a table inside adds that table's cells to the same
                    // map, so the iterator is taken from emplace and not from before the call.
                    known = measures.emplace(&cell, TMeasured { laid.MinimumWidth, laid.MaximumWidth }).first;
                }
                const TMeasured measured = known->second;
                // The cell's minimum is shared over its columns: each gets an equal part of what
                // is still left, or keeps its own minimum when that is larger. Over two columns
                // with minimums 1 and 70, a cell of 100 gives 50 to the first, and the second's 70
                // covers the 50 left.
                double toDistribute = measured.Minimum + widthPadding;
                for (int n = 0; n < span; ++n) {
                    const size_t col = size_t(i + n);
                    const double w = toDistribute / (span - n);
                    g.MinWidths[col] = Ceil(std::max(g.MinWidths[col], w));
                    toDistribute -= g.MinWidths[col];
                    if (toDistribute <= 0)
                        break;
                }
                double maxW = g.MaxWidths[size_t(i)];
                if (measured.Maximum != FixedMax)
                    maxW = maxW == FixedMax ? measured.Maximum + widthPadding
                                            : std::max(maxW, measured.Maximum + widthPadding);
                if (maxW == FixedMax)
                    continue;
                maxW = Ceil(maxW);
                // Maximums are shared the same way; a known one is not lowered, and none falls
                // under its column's minimum.
                toDistribute = maxW;
                for (int n = 0; n < span; ++n) {
                    const size_t col = size_t(i + n);
                    double w = toDistribute / (span - n);
                    if (g.MaxWidths[col] != FixedMax)
                        w = std::max(g.MaxWidths[col], w);
                    g.MaxWidths[col] = std::max(g.MinWidths[col], w);
                    toDistribute -= g.MaxWidths[col];
                    if (toDistribute <= 0)
                        break;
                }
            }
        }

        double totalPercentage = 0;
        int variableColumns = 0;
        double totalMinWidth = 0;
        for (int i = 0; i < columns; ++i) {
            const QTextLength& length = constraints[size_t(i)];
            // A fixed width gives way to the column's minimum: 40 asked for with content that
            // needs 55 makes 55.
            if (length.type() == QTextLength::FixedLength) {
                g.MinWidths[size_t(i)] = g.Widths[size_t(i)]
                    = std::max(Fixed(length.rawValue()), g.MinWidths[size_t(i)]);
                remaining -= g.Widths[size_t(i)];
            } else if (length.type() == QTextLength::PercentageLength) {
                totalPercentage += Fixed(length.rawValue());
            } else {
                ++variableColumns;
                g.Widths[size_t(i)] = g.MinWidths[size_t(i)];
                remaining -= g.MinWidths[size_t(i)];
            }
            totalMinWidth += g.MinWidths[size_t(i)];
        }
        {
            // Percentages are of the room before the fixed columns took theirs: 25% of 400 is 100.
            // The clamp below holds a column back to leave the later ones their minimums, but does
            // not press it under its own.
            const double totalPercentagedWidth = initialTotalWidth * totalPercentage / 100;
            double remainingMinWidths = totalMinWidth;
            for (int i = 0; i < columns; ++i) {
                remainingMinWidths -= g.MinWidths[size_t(i)];
                if (constraints[size_t(i)].type() != QTextLength::PercentageLength)
                    continue;
                const double allotted = Fixed(constraints[size_t(i)].rawValue());
                const double percentWidth = totalPercentagedWidth * allotted / totalPercentage;
                if (percentWidth >= g.MinWidths[size_t(i)])
                    g.Widths[size_t(i)] = std::clamp(percentWidth, g.MinWidths[size_t(i)],
                        std::max(g.MinWidths[size_t(i)], remaining - remainingMinWidths));
                else
                    g.Widths[size_t(i)] = g.MinWidths[size_t(i)];
                remaining -= g.Widths[size_t(i)];
            }
        }
        // The rest goes to variable columns with a known maximum, in equal parts and not beyond
        // that maximum. With 100 left and two columns that lack 20 and 200, the first takes 20 and
        // the second 80. A round that changes nothing ends the loop: the columns are full, or the
        // parts fall under 1/64.
        if (variableColumns > 0 && remaining > 0) {
            std::vector<int> proper;
            for (int i = 0; i < columns; ++i)
                if (constraints[size_t(i)].type() == QTextLength::VariableLength
                    && g.MaxWidths[size_t(i)] != FixedMax)
                    proper.push_back(i);
            double lastRemaining = remaining;
            while (remaining > 0) {
                for (size_t k = 0; k < proper.size(); ++k) {
                    const size_t col = size_t(proper[k]);
                    const double left = double(proper.size() - k);
                    const double w = std::min(g.MaxWidths[col] - g.Widths[col], Fixed(remaining / left));
                    g.Widths[col] += w;
                    remaining -= w;
                }
                if (remaining == lastRemaining)
                    break;
                lastRemaining = remaining;
            }
            // A table with a width of its own shares the rest out even past the columns' maximums;
            // one without leaves it unused.
            if (remaining > 0 && table.Width.type() != QTextLength::VariableLength) {
                const double perColumn = Fixed(remaining / variableColumns);
                for (int col = 0; col < columns; ++col)
                    if (constraints[size_t(col)].type() == QTextLength::VariableLength)
                        g.Widths[size_t(col)] += perColumn;
            }
        }
        // Widths become whole pixels, with the rounding error carried to the next column so that
        // it does not add up: three of 33.25 become 33, 34 and 33.
        double error = 0;
        for (int i = 0; i < columns; ++i) {
            const double original = g.Widths[size_t(i)];
            g.Widths[size_t(i)] = Round(g.Widths[size_t(i)] - error);
            error = g.Widths[size_t(i)] - original;
        }
        g.ColumnPositions.assign(size_t(columns), 0);
        // Example with border 1, spacing 2 and columns of 50 and 60, not collapsed: the first
        // starts at 1 + 2 + 1 = 4, the second at 4 + 50 + 2 + 2 = 58. The contents are then 120
        // wide, and the table 122 with its border on both sides.
        g.ColumnPositions[0] = leftMargin + g.Spacing + g.Border;
        for (int i = 1; i < columns; ++i)
            g.ColumnPositions[size_t(i)]
                = g.ColumnPositions[size_t(i - 1)] + g.Widths[size_t(i - 1)] + 2 * g.BorderCell + g.Spacing;
        const double contentsWidth
            = g.ColumnPositions.back() + g.Widths.back() + g.Padding + g.Border + g.Spacing - leftMargin;
        // The retry happens once, since the mode is WrapAnywhere after it. That mode stays for the
        // rows below, which have to break words as the measuring did.
        if (FWrapMode == QTextOption::WrapAtWordBoundaryOrAnywhere && contentsWidth > g.ContentsWidth) {
            // Too wide: Qt lays the cells out again breaking words anywhere.
            FWrapMode = QTextOption::WrapAnywhere;
            continue;
        }
        g.ContentsWidth = contentsWidth;
        break;
    }

    g.Heights.assign(size_t(rows), 0);
    g.RowPositions.assign(size_t(rows), 0);
    g.RowPositions[0] = topMargin + g.Spacing + g.Border;
    bool spannedRows = false;
    std::vector<double> cellHeights;
    cellHeights.reserve(size_t(rows * columns));
    // By column, the height of a cell over several rows that the rows to come still have to
    // provide.
    std::vector<double> heightToDistribute(size_t(columns), 0);
    bool droppedTable = false;
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            g.RowPositions[size_t(r)]
                = g.RowPositions[size_t(r - 1)] + g.Heights[size_t(r - 1)] + 2 * g.BorderCell + g.Spacing;
        const int tableStartPage = Truncate(tableY / pageHeight);
        const int currentPage = Truncate((g.RowPositions[size_t(r)] + tableY) / pageHeight);
        // Limits of the row's page, relative to the table's top like RowPositions. They leave room
        // for the borders of this table and of those around it.
        const double pageBottom
            = (currentPage + 1) * pageHeight - g.EffectiveBottomMargin - tableY - g.Spacing - g.Border;
        const double pageTop
            = currentPage * pageHeight + g.EffectiveTopMargin - tableY + g.Spacing + g.Border;
        const double nextPageTop = pageTop + pageHeight;
        // A row that would start in the page's bottom margin goes to the next page; one that would
        // start in a top margin goes down to where content may begin.
        if (g.RowPositions[size_t(r)] > pageBottom)
            g.RowPositions[size_t(r)] = nextPageTop;
        else if (g.RowPositions[size_t(r)] < pageTop)
            g.RowPositions[size_t(r)] = pageTop;

        // Stays true as long as no cell of the row starts its content above the page's bottom.
        bool dropRow = true;
        const size_t cellCountBefore = cellHeights.size();
        double dropDistance = 0;
        bool restart = false;
        while (true) {
            const int rowStartPage = Truncate((g.RowPositions[size_t(r)] + tableY) / pageHeight);
            // The first row has landed on a later page than the table's top. The rows start over
            // from there, once; LayoutFlow then finds the first row beyond the page's bottom and
            // moves the table as a whole.
            if (r == 0 && rowStartPage > tableStartPage && !droppedTable) {
                g.RowPositions[0] = nextPageTop;
                cellHeights.clear();
                droppedTable = true;
                restart = true;
                break;
            }
            int rowCells = 0;
            for (int c = 0; c < columns; ++c) {
                TReportCell& cell = const_cast<TReportCell&>(table.CellAt(r, c));
                const int rowSpan = cell.RowSpan;
                if (cell.ColumnSpan > 1 && cell.Column != c)
                    continue;
                if (rowSpan > 1) {
                    spannedRows = true;
                    if (cell.Row != r) {
                        // The cell ends in this row, which grows if the rest of the cell's height
                        // needs it. When this row has moved down, the row above was stretched and
                        // has already given the cell that much room, so dropDistance comes off.
                        if (cell.Row + rowSpan - 1 == r)
                            g.Heights[size_t(r)] = Round(
                                std::max(g.Heights[size_t(r)], heightToDistribute[size_t(c)] - dropDistance));
                        continue;
                    }
                }
                const double topPadding = TopPadding(table, g, cell);
                const double bottomPadding = BottomPadding(table, g, cell);
                const double widthPadding = LeftPadding(table, g, cell) + RightPadding(table, g, cell);
                ++rowCells;
                const double width = g.CellWidth(c, cell.ColumnSpan) - widthPadding;
                const TFlowState laid = LayoutCell(table, g, cell, width, tableY, true);
                const double height = Round(laid.Y + bottomPadding + topPadding);
                // A cell over several rows does not set this row's height; the row it ends in
                // makes up what is missing. dropDistance is added here because it is taken off
                // after the row, while this cell has moved along with the row.
                if (rowSpan > 1)
                    heightToDistribute[size_t(c)] = height + dropDistance;
                else
                    g.Heights[size_t(r)] = std::max(g.Heights[size_t(r)], height);
                cellHeights.push_back(laid.Y);
                const double childPosition = g.RowPositions[size_t(r)] + topPadding + FlowPosition(cell.Flow);
                if (childPosition < pageBottom)
                    dropRow = false;
            }
            // Nothing in the row starts on this page, so it is laid out again from the next page's
            // top, with its heights withdrawn. dropRow has to become false: the cells of the
            // second pass lie beyond this page's bottom and would drop the row again.
            if (rowCells > 0 && dropRow) {
                dropDistance = nextPageTop - g.RowPositions[size_t(r)];
                g.RowPositions[size_t(r)] = nextPageTop;
                g.Heights[size_t(r)] = 0;
                dropRow = false;
                cellHeights.resize(cellCountBefore);
                if (r > 0)
                    g.Heights[size_t(r - 1)] = pageBottom - g.RowPositions[size_t(r - 1)];
                continue;
            }
            break;
        }
        if (restart) {
            // The loop's increment turns this into row 0.
            r = -1;
            continue;
        }
        if (spannedRows) {
            // Example: a cell 50 high over two rows, the first row 20 high, cell borders 1 and
            // spacing 2. The row and its gap take 24, which leaves 26 for the second row.
            const double effectiveHeight = g.Heights[size_t(r)] + 2 * g.BorderCell + g.Spacing;
            for (int c = 0; c < columns; ++c)
                heightToDistribute[size_t(c)]
                    = std::max(heightToDistribute[size_t(c)] - effectiveHeight - dropDistance, 0.0);
        }
        // Tables inside cells are laid out repeatedly and at places that may still change, so the
        // outermost one reports the progress.
        if (FTableDepth == 1)
            Reached(tableY + g.RowPositions[size_t(r)]);
    }

    g.VerticalOffsets.assign(size_t(rows * columns), 0);
    size_t cellIndex = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const TReportCell& cell = table.CellAt(r, c);
            // This has to skip the same places as the row loop above, because cellIndex pairs a
            // cell with the height pushed there.
            if (cell.Row != r || cell.Column != c)
                continue;
            const size_t last = size_t(r + cell.RowSpan - 1);
            const double available = g.RowPositions[last] + g.Heights[last] - g.RowPositions[size_t(r)];
            const double cellHeight = (cellIndex < cellHeights.size() ? cellHeights[cellIndex] : 0)
                + TopPadding(table, g, cell) + BottomPadding(table, g, cell);
            ++cellIndex;
            // In a room of 60, content 20 high starts at 20 for the middle and at 40 for the
            // bottom. Such room comes from higher neighbours, from spans or from a row stretched
            // to the page's end.
            double offset = 0;
            if (cell.VAlign == TCellAlign::Middle)
                offset = Fixed((available - cellHeight) / 2);
            else if (cell.VAlign == TCellAlign::Bottom)
                offset = available - cellHeight;
            for (int rd = 0; rd < cell.RowSpan; ++rd)
                for (int cd = 0; cd < cell.ColumnSpan; ++cd)
                    g.VerticalOffsets[size_t((c + cd) + (r + rd) * columns)] = offset;
        }
    }

    // The table's own limits, which the flow around it passes on to size an outer table's columns.
    // Columns with no known maximum add nothing to MaximumWidth.
    g.MinimumWidth = g.ColumnPositions[0];
    for (int i = 0; i < columns; ++i)
        g.MinimumWidth += g.MinWidths[size_t(i)] + 2 * g.BorderCell + g.Spacing;
    g.MinimumWidth += rightMargin - g.Border;
    g.MaximumWidth = g.ColumnPositions[0];
    for (int i = 0; i < columns; ++i)
        if (g.MaxWidths[size_t(i)] != FixedMax)
            g.MaximumWidth += g.MaxWidths[size_t(i)] + 2 * g.BorderCell + g.Spacing;
    g.MaximumWidth += rightMargin - g.Border;

    const double effectiveBottom = g.EffectiveBottomBorder + g.Padding;
    const double effectiveLeft = g.EffectiveLeftBorder + g.Padding;
    const double effectiveRight = g.EffectiveRightBorder + g.Padding;
    g.Height = g.RowPositions.back() + g.Heights.back() + g.Padding + g.Border + g.Spacing + effectiveBottom;
    g.Width = effectiveLeft + g.ContentsWidth + effectiveRight;
    // Back to the mode of the table around this one, whose next cells would otherwise break words
    // anywhere too.
    FWrapMode = oldWrapMode;
}

// Adds pages as they are asked for. The reference lasts until the vector grows, so EmitBlock takes
// it anew for each line. Testing the limit here stops an overlong report while it is being
// emitted, before Run comes to count its pages.
TPaginator::TPage& TPaginator::TLayout::Page(int index)
{
    if (index >= MaxPages)
        throw Exception(QStringLiteral("The report runs to more than %1 pages").arg(MaxPages));
    if (index >= int(FPages.size()))
        FPages.resize(size_t(index + 1));
    return FPages[size_t(index)];
}

void TPaginator::TLayout::AddFill(const QRectF& rect, const QColor& color)
{
    if (!color.isValid() || rect.isEmpty())
        return;
    const double height = FPageSize.height();
    const int first = PageOf(rect.top());
    // The small subtraction keeps a fill that ends exactly at a page's bottom off the next one:
    // 150 to 200 with pages of 100 is on page 1 (from 0) alone. A fill over several pages is
    // stored whole on each, and the viewer's clip cuts it.
    const int last = PageOf(rect.bottom() - 1e-6);
    for (int page = first; page <= last; ++page)
        Page(page).Fills.push_back({ rect.translated(0, -page * height), color });
}

// Draws four strips around `rect`, with the right and bottom ones beyond it, so callers pass a
// size less one border: a frame 100 wide with border 2 comes as 98, and its right strip covers 98
// to 100. Over several pages the box is closed at the margins of each. `outset` puts the lighter
// colour at the top and left, otherwise it goes to the bottom and right.
void TPaginator::TLayout::EmitBorder(const QRectF& rect, double topMargin, double bottomMargin, double border,
    const QColor& color, bool outset)
{
    const double height = FPageSize.height();
    const int topPage = PageOf(rect.top());
    const int bottomPage = PageOf(rect.bottom() + border);
    const QColor light = color.lighter();
    for (int page = topPage; page <= bottomPage; ++page) {
        QRectF clipped = rect;
        if (page > topPage)
            clipped.setTop(std::max(clipped.top(), page * height + topMargin));
        if (page < bottomPage)
            clipped.setBottom(std::min(clipped.bottom(), (page + 1) * height - bottomMargin));
        if (!clipped.isValid())
            continue;
        const double l = clipped.left(), t = clipped.top(), r = clipped.right(), b = clipped.bottom();
        AddFill(QRectF(QPointF(l, t), QPointF(l + border, b + border)), outset ? light : color);
        AddFill(QRectF(QPointF(l + border, t), QPointF(r + border, t + border)), outset ? light : color);
        AddFill(QRectF(QPointF(r, t + border), QPointF(r + border, b)), outset ? color : light);
        AddFill(QRectF(QPointF(l + border, b), QPointF(r + border, b + border)), outset ? color : light);
    }
}

void TPaginator::TLayout::EmitBlock(TReportBlock& block, const QPointF& origin, const QPointF& laid)
{
    if (block.Marker || !block.Layout)
        return;
    const double pageHeight = FPageSize.height();
    const QPointF position = origin + block.Layout->Position;
    for (const TReportBlockLayout::TPicture& picture : block.Layout->Pictures) {
        const QRectF rect = picture.Rect.translated(position);
        // A picture higher than a page is stored on each page it touches. The tolerances keep one
        // that just meets a page's edge off the neighbouring page.
        const int first = PageOf(rect.top() + 1e-6);
        const int last = PageOf(rect.bottom() - 1e-6);
        for (int page = first; page <= last; ++page)
            Page(page).Pictures.push_back({ rect.translated(0, -page * pageHeight), picture.Image });
    }
    if (!block.TextLayout)
        return;
    const QTextLayout& layout = *block.TextLayout;
    const QPointF base = origin + layout.position();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const double top = base.y() + line.y();
        // A line goes as a whole to the page it starts on.
        const int index = PageOf(top + 1e-6);
        TPage& page = Page(index);
        const double pageTop = index * pageHeight;
        const int start = line.textStart();
        const int end = start + line.textLength();
        const QPointF at = laid + layout.position() + line.position() - QPointF(0, pageTop);
        // Both line.position() and naturalTextRect() include the line's x, so it is taken off
        // once.
        page.Lines.push_back({ index,
            QRectF(at.x() + line.naturalTextRect().x() - line.x(), at.y(), line.naturalTextWidth(),
                line.height()),
            block.Text.mid(start, end - start).remove(QChar(QChar::LineSeparator)) });
        // The glyphs' positions already hold the line's offset in the layout, so painting starts
        // from the block's place and not from the line's.
        const QPointF paintAt(base.x(), base.y() - pageTop);
        for (const TReportRun& run : block.Runs) {
            // The part of the run on this line: characters 5 to 12 on a line of 0 to 8 give 5 to
            // 8. A run on other lines gives an empty range and is passed over.
            const int from = std::max(run.Start, start);
            const int to = std::min(run.Start + run.Length, end);
            if (from >= to)
                continue;
            const QColor& color = FDocument.Styles[size_t(run.Style)].Color;
            const QList<QGlyphRun> runs
                = block.Runs.size() == 1 ? line.glyphRuns() : line.glyphRuns(from, to - from);
            for (const QGlyphRun& glyphs : runs)
                if (!glyphs.glyphIndexes().isEmpty())
                    page.Texts.push_back({ paintAt, glyphs, color });
        }
    }
}

void TPaginator::TLayout::EmitTable(TReportTable& table, const QPointF& origin, const QPointF& laid)
{
    const TTableGeometry& g = FTables[&table];
    const QPointF offset = QPointF((origin + g.Position).toPoint());
    const QPointF laidOffset = laid + g.Position;
    const QRectF frame(offset, QSizeF(g.Width, g.Height));
    if (!g.Collapse) {
        if (table.Background.isValid())
            AddFill(frame.adjusted(g.Border, g.Border, -g.Border, -g.Border), table.Background);
        if (g.Border != 0)
            EmitBorder(QRectF(frame.left(), frame.top(), frame.width() - g.Border, frame.height() - g.Border),
                g.EffectiveTopMargin, g.EffectiveBottomMargin, g.Border, table.BorderColor, true);
    }
    for (int r = 0; r < table.Rows; ++r) {
        for (int c = 0; c < table.Columns; ++c) {
            TReportCell& cell = const_cast<TReportCell&>(table.CellAt(r, c));
            if (cell.Row != r || cell.Column != c)
                continue;
            const QRectF rect = g.CellRect(cell).translated(offset);
            // The cell's rectangle lies inside its border, so the border is drawn one width
            // further out, with the light on the opposite sides from the table's own.
            if (!g.Collapse && g.Border != 0)
                EmitBorder(QRectF(rect.left() - g.Border, rect.top() - g.Border, rect.width() + g.Border,
                               rect.height() + g.Border),
                    g.EffectiveTopMargin + g.Spacing + g.Border,
                    g.EffectiveBottomMargin + g.Spacing + g.Border, g.Border, table.BorderColor, false);
            AddFill(rect, cell.Background);
            // Lines are centred on the cell's edges. A cell draws its top and left ones; the right
            // and bottom are added where the table ends, since elsewhere the neighbour draws them
            // as its own left or top.
            if (g.DrawGrid) {
                const double top = EdgeWidth(table, g, cell, TEdge::Top);
                const double left = EdgeWidth(table, g, cell, TEdge::Left);
                AddFill(QRectF(rect.left() - left / 2, rect.top() - top / 2, rect.width() + left, top),
                    table.BorderColor);
                AddFill(QRectF(rect.left() - left / 2, rect.top() - top / 2, left, rect.height() + top),
                    table.BorderColor);
                if (cell.Column + cell.ColumnSpan >= table.Columns) {
                    const double right = EdgeWidth(table, g, cell, TEdge::Right);
                    AddFill(
                        QRectF(rect.right() - right / 2, rect.top() - top / 2, right, rect.height() + top),
                        table.BorderColor);
                }
                if (cell.Row + cell.RowSpan >= table.Rows) {
                    const double bottom = EdgeWidth(table, g, cell, TEdge::Bottom);
                    AddFill(QRectF(rect.left() - left / 2, rect.bottom() - bottom / 2, rect.width() + left,
                                bottom),
                        table.BorderColor);
                }
            }
            // The flow was laid out from 0 at this corner: the cell's padding and border, plus the
            // shift for its vertical alignment.
            const QPointF inset(LeftPadding(table, g, cell),
                TopPadding(table, g, cell) + g.VerticalOffsets[size_t(c + r * table.Columns)]);
            const QPointF content = rect.topLeft() + inset;
            const QPointF laidContent = g.CellRect(cell).translated(laidOffset).topLeft() + inset;
            for (TReportItem& item : cell.Flow.Items)
                EmitItem(item, content, laidContent);
        }
    }
}

void TPaginator::TLayout::EmitItem(TReportItem& item, const QPointF& origin, const QPointF& laid)
{
    if (item.Table)
        EmitTable(*item.Table, origin, laid);
    else
        EmitBlock(*item.Block, origin, laid);
}

// Frees what the layout hung on an item, the tables inside it included, once its pages are written
// or the run has ended early. The blocks belong to the document, which stays with the paginator
// for further runs, so their layouts would otherwise stay too.
void TPaginator::TLayout::ReleaseItem(TReportItem& item)
{
    if (item.Block) {
        item.Block->TextLayout.reset();
        item.Block->Layout.reset();
        return;
    }
    for (TReportCell& cell : item.Table->Cells)
        for (TReportItem& inner : cell.Flow.Items)
            ReleaseItem(inner);
    FTables.erase(item.Table.get());
}

void TPaginator::TLayout::Run()
{
    FPages.clear();
    TFlowState root;
    root.XLeft = 0;
    root.XRight = Fixed(FPageSize.width());
    root.PageHeight = FPageSize.height() > 0 ? Fixed(FPageSize.height()) : FixedMax;
    root.PageBottom = root.PageHeight;
    try {
        LayoutFlow(FDocument.Root, root, 0, nullptr, true);
    } catch (...) {
        for (TReportItem& item : FDocument.Root.Items)
            ReleaseItem(item);
        FPages.clear();
        throw;
    }
    // Content that ends exactly at a page's bottom adds no page: 200 with pages of 100 makes 2,
    // and 201 makes 3. The small subtraction absorbs rounding errors.
    const double pages = std::ceil(root.Y / root.PageHeight - 1e-9);
    if (pages > MaxPages)
        throw Exception(QStringLiteral("The report runs to more than %1 pages").arg(MaxPages));
    const int count = std::max(1, int(pages));
    // Pages on which nothing was emitted exist too, as blank ones.
    FPages.resize(size_t(count));
    // Reports what is left, the last page included, which no later position would pass.
    Reached(count * FPageSize.height());
}

TPaginator::TPaginator(std::unique_ptr<TReportDocument> document)
    : FDocument(std::move(document))
{
}

TPaginator::~TPaginator() = default;

bool TPaginator::Format(const QSizeF& pageSize, const TImageRequest& images, const TPageDone& pageDone)
{
    FPages.clear();
    // A page without an area gives no pages yet counts as done, so a caller that needs at least
    // one has to see to that itself.
    if (pageSize.width() <= 0 || pageSize.height() <= 0)
        return true;
    TLayout layout(*FDocument, pageSize, images, pageDone, FPages);
    try {
        layout.Run();
    } catch (const TStopped&) {
        FPages.clear();
        return false;
    }
    return true;
}

int TPaginator::PageCount() const
{
    return int(FPages.size());
}

void TPaginator::DrawPage(int index, QPainter& painter) const
{
    if (index < 0 || index >= int(FPages.size()))
        return;
    const TPage& page = FPages[size_t(index)];
    painter.save();
    painter.setPen(Qt::NoPen);
    // A rule drawn smaller than a device pixel (a border in a preview below 100%) would fall between
    // the pixels: it keeps one pixel, where its middle is.
    const QTransform toDevice = painter.worldTransform();
    // Widening thin rules works on upright device rectangles, so it is left out when the painter
    // rotates or shears, or maps a window to a different viewport.
    const bool upright = toDevice.type() <= QTransform::TxScale && painter.window() == painter.viewport();
    for (const TPage::TFill& fill : page.Fills) {
        QRectF device = upright ? toDevice.mapRect(fill.Rect) : QRectF();
        if (!upright || (device.width() >= 1 && device.height() >= 1)) {
            painter.fillRect(fill.Rect, fill.Color);
            continue;
        }
        // At half size, a rule one pixel high covers 0.5 of a device pixel: its height becomes 1
        // and its top that of the pixel holding its middle. The rectangle is in device pixels
        // already, hence the identity transform while it is filled.
        if (device.width() < 1)
            device.setRect(std::floor(device.center().x()), device.y(), 1, device.height());
        if (device.height() < 1)
            device.setRect(device.x(), std::floor(device.center().y()), device.width(), 1);
        painter.setWorldTransform(QTransform());
        painter.fillRect(device, fill.Color);
        painter.setWorldTransform(toDevice);
    }
    for (const TPage::TPicture& picture : page.Pictures)
        painter.drawImage(picture.Rect, picture.Image);
    QColor current;
    for (const TPage::TText& text : page.Texts) {
        // Text without a colour prints black. `current` starts as an invalid colour, which differs
        // from the ones here, so the first text sets the pen, which is off until then.
        const QColor color = text.Color.isValid() ? text.Color : QColor(Qt::black);
        if (color != current) {
            painter.setPen(color);
            current = color;
        }
        painter.drawGlyphRun(text.Origin, text.Run);
    }
    painter.restore();
}

QList<TPageTextLine> TPaginator::TextLines() const
{
    // Lines come page by page and, within a page, in the order they were emitted: those of a table
    // go cell by cell along the rows, not by their height on the page.
    QList<TPageTextLine> lines;
    for (const TPage& page : FPages)
        for (const TPageTextLine& line : page.Lines)
            lines.append(line);
    return lines;
}

} // namespace Tarquil
