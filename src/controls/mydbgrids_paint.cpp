// Painting: the data cells (text, check boxes, highlight, focus, lines) and the indicator column.
#include "mydbgrids.h"
#include "mydbgrids_p.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"

#include <QPainter>
#include <QScopeGuard>

#include <optional>

namespace Tarquil {

namespace {

constexpr int IndicatorWidth = 14;

// Gives the flags for drawItemText. TextSingleLine turns line breaks into spaces, so a multi-line
// value stays on one line and does not spill out of its row.
int TextAlignment(TAlignment alignment)
{
    return int(HorizontalAlignment(alignment) | Qt::AlignVCenter | Qt::TextSingleLine);
}

} // namespace

void TGridDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    FGrid->PaintCell(painter, option.rect, index.row(), index.column());
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The height is the same for each row and comes from the vertical header; the width is
    // whatever the title's section has now, so no cell content is measured.
    const int height = FGrid->verticalHeader()->defaultSectionSize();
    return QSize(FGrid->horizontalHeader()->sectionSize(index.column()), height);
}

TGridIndicator::TGridIndicator(TmyCustomDBGrid* grid)
    : QHeaderView(Qt::Vertical, grid)
    , FGrid(grid)
{
    // Clicks are handled by this class's own mousePressEvent, so the header's section clicking and
    // highlighting stay off.
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize TGridIndicator::sizeHint() const
{
    // Fixed: the header's own hint would measure the sections' labels.
    return QSize(IndicatorWidth, defaultSectionSize());
}

void TGridIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    FGrid->PaintIndicator(painter, rect, logicalIndex);
}

bool TmyCustomDBGrid::RowSelected(int row) const
{
    // With nothing selected this ends before any lookup, which matters because PaintCell asks for
    // each cell it draws.
    TDataSet* dataSet = FBookmarks.Count() > 0 ? DataSet() : nullptr;
    if (!dataSet)
        return false;
    const int position = FModel->PositionOfRow(row);
    int index = 0;
    // A negative position means the row has no stored record behind it, as with a record being
    // inserted, so it is never shown as selected. Find needs `index` as an output, but only its
    // result counts here.
    return position >= 0 && FBookmarks.Find(dataSet->BookmarkAt(position), index);
}

bool TmyCustomDBGrid::HighlightCell(int row, int col, bool rowSelected) const
{
    // A row in SelectedRows is highlighted across all its cells, with or without focus. Otherwise
    // only the current row can be, and only while the grid has focus or dgAlwaysShowSelection is
    // set. With FSelectedIndex 2 that is the cell in column 2 alone, or the whole row under
    // dgRowSelect.
    if (rowSelected)
        return true;
    if (row != FModel->CurrentRow() || !(HasOption(dgAlwaysShowSelection) || hasFocus()))
        return false;
    return HasOption(dgRowSelect) || col == FSelectedIndex;
}

void TmyCustomDBGrid::PaintCell(QPainter* painter, const QRect& cellRect, int row, int col) noexcept
{
    try {
        if (col < 0 || col >= FColumns->Count())
            return;
        TmyColumn* column = FColumns->Items(col);
        // `rect` is the area for content and handlers, `cellRect` the whole cell. A cell with left
        // 0 and width 100 has right() 99; with dgColLines the content ends at 98 and the line is
        // drawn at 99.
        QRect rect = cellRect;
        if (HasOption(dgColLines))
            rect.setRight(rect.right() - 1);
        if (HasOption(dgRowLines))
            rect.setBottom(rect.bottom() - 1);
        const bool current = row == FModel->CurrentRow();
        TGridDrawState state = 0;
        if (current && col == FSelectedIndex && hasFocus())
            state |= DrawState(gdFocused);
        if (HighlightCell(row, col, RowSelected(row)))
            state |= DrawState(gdSelected);
        // The canvas carries the colours and font to the default drawing and to the handlers. It
        // is filled anew for each cell, so what a handler changes does not leak into the next one.
        FCanvas.Painter = painter;
        FCanvas.BrushColor = column->Color();
        FCanvas.Font = column->Font();
        // Must follow the column's own colours, which it overrides.
        if (state & DrawState(gdSelected)) {
            FCanvas.BrushColor = clHighlight;
            FCanvas.Font.Color = clHighlightText;
        }
        // The painter is valid only during this paint call, so the guard drops the pointer on each
        // way out from here, an exception included.
        auto release = qScopeGuard([this] { FCanvas.Painter = nullptr; });
        // Field reads return the record being drawn, for the handlers too; the new record is the
        // current one and needs no context.
        TDataSet* dataSet = DataSet();
        const int position = FModel->PositionOfRow(row);
        std::optional<TRowContext> context;
        // The context lives to the end of the outer try block and so still covers the handlers
        // below.
        if (dataSet && position >= 0)
            context.emplace(dataSet, position);
        // Comes before the handlers, so they can draw over it. With FDefaultDrawing off,
        // background and text are left to them.
        if (FDefaultDrawing)
            DefaultDrawColumnCell(rect, col, column, state);
        // A failing handler is caught here and not by the outer block, so the focus frame and the
        // grid lines are still drawn.
        try {
            // OnDrawDataCell is raised only while the columns are the default ones;
            // OnDrawColumnCell follows it in either case.
            if (OnDrawDataCell && FColumns->State() == csDefault)
                OnDrawDataCell(this, rect, column->Field(), state);
            if (OnDrawColumnCell)
                OnDrawColumnCell(this, rect, col, column, state);
        } catch (...) {
            // Only the first failure is logged, since a broken handler would otherwise write an
            // entry for each cell at each repaint. The flag is set before the text is built, so an
            // error while logging is not tried again.
            if (!FDrawFailureLogged) {
                FDrawFailureLogged = true;
                QString reason = QStringLiteral("unknown error");
                try {
                    // Rethrows the exception being handled to learn its type; one of neither type
                    // keeps the "unknown error" text.
                    throw;
                } catch (const Exception& e) {
                    reason = e.Message();
                } catch (const std::exception& e) {
                    reason = QString::fromUtf8(e.what());
                } catch (...) {
                }
                Log(QStringLiteral("%1: drawing a cell failed: %2").arg(objectName(), reason));
            }
        }
        // Drawn after the handlers so that they cannot cover it. Under dgRowSelect the whole row
        // is marked, so no single cell gets a frame.
        if (FDefaultDrawing && (state & DrawState(gdFocused)) && !HasOption(dgRowSelect)) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect;
            focus.backgroundColor = GridColor(FCanvas.BrushColor, palette());
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
        }
        // Uses the full cell rectangle, thus exactly the pixels that were cut from `rect` above.
        if (HasOption(dgColLines) || HasOption(dgRowLines)) {
            painter->setPen(palette().color(QPalette::Mid));
            if (HasOption(dgColLines))
                painter->drawLine(cellRect.topRight(), cellRect.bottomRight());
            if (HasOption(dgRowLines))
                painter->drawLine(cellRect.bottomLeft(), cellRect.bottomRight());
        }
    } catch (...) {
        // Painting never raises: a cell that cannot be read stays as far as it was drawn.
    }
}

void TmyCustomDBGrid::DefaultDrawColumnCell(
    const QRect& rect, int /*dataCol*/, TmyColumn* column, TGridDrawState)
{
    // PaintCell clears the painter when a cell is done, so a call made after that draws nothing.
    // Colours and font come from the canvas, not the column, so a handler can change them and call
    // this again.
    QPainter* painter = FCanvas.Painter;
    if (!painter || !column)
        return;
    FCellOption.rect = rect;
    FCellOption.backgroundBrush = GridColor(FCanvas.BrushColor, palette());
    style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &FCellOption, painter, this);
    TField* field = column->Field();
    // The background is already painted by now, so a column without a field still shows its
    // colour.
    if (!field || !DataSet())
        return;
    if (column->ButtonStyle() == cbsCheck)
        DrawCheckBox(rect, CheckedState(field));
    else
        DrawCellText(rect, field->DisplayText(), column->Alignment());
}

void TmyCustomDBGrid::DrawCheckBox(const QRect& rect, bool checked)
{
    const int width = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    // The box shrinks to the cell if it must: a 13 by 13 indicator in a cell 10 wide becomes 10 by
    // 13.
    QRect box(0, 0, std::min(width, rect.width()), std::min(height, rect.height()));
    box.moveCenter(rect.center());
    FCheckOption.rect = box;
    FCheckOption.palette = palette();
    FCheckOption.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &FCheckOption, FCanvas.Painter, this);
}

void TmyCustomDBGrid::DrawCellText(const QRect& rect, const QString& text, TAlignment alignment)
{
    QPainter* painter = FCanvas.Painter;
    if (painter->font() != FCanvas.Font.Face)
        painter->setFont(FCanvas.Font.Face);
    painter->setPen(GridColor(FCanvas.Font.Color, palette()));
    // Leaves 2 pixels free on each side, so 96 of 100 remain for the text. NoRole makes the style
    // keep the pen set above; a palette role would replace the highlight or column colour.
    style()->drawItemText(painter, rect.adjusted(2, 0, -2, 0), TextAlignment(alignment), palette(), true,
        text, QPalette::NoRole);
}

bool TmyCustomDBGrid::CheckedState(const TField* field)
{
    // Null counts as unchecked. Numbers are checked only when exactly 1, so 2 and -1 are not.
    // Strings are checked for "1", "t" and "true" in any case, but not for "Y" or " 1", as nothing
    // is trimmed. Other types are unchecked.
    if (!field || field->IsNull())
        return false;
    const TFieldType type = field->DataType();
    if (type == ftBoolean)
        return field->AsBoolean();
    if (IsIntegerType(type) || type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd)
        return field->AsFloat() == 1.0;
    if (type == ftString || type == ftWideString) {
        const QString text = field->AsString();
        const QString upper = text.toUpper();
        return text == QLatin1String("1") || upper == QLatin1String("T") || upper == QLatin1String("TRUE");
    }
    return false;
}

void TmyCustomDBGrid::PaintIndicator(QPainter* painter, const QRect& rect, int row) const noexcept
{
    try {
        // Background and lines come before the dataset test, so the column looks complete without
        // data too.
        painter->fillRect(rect, GridColor(FFixedColor, palette()));
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        TDataSet* dataSet = DataSet();
        if (!dataSet)
            return;
        const bool current = row == FModel->CurrentRow();
        const bool selected = RowSelected(row);
        const QColor mark = GridColor(clBtnText, palette());
        painter->setPen(mark);
        painter->setBrush(mark);
        const QPoint centre = rect.center();
        // The dot makes room for the arrow. In a section 14 wide starting at 0 the centre is 6: on
        // the current row the dot's middle is at 3 and the arrow runs from 5 to 9; on other rows
        // the dot sits at 6. An arrow without a dot runs from 3 to 7.
        if (selected) {
            const int x = current ? rect.left() + 2 : centre.x() - 1;
            painter->drawEllipse(QPoint(x + 1, centre.y()), 2, 2);
        }
        if (!current)
            return;
        const TDataSetState state = dataSet->State();
        if (state == dsEdit) {
            // The I-beam of a record being edited.
            painter->drawLine(centre.x(), centre.y() - 4, centre.x(), centre.y() + 4);
            painter->drawLine(centre.x() - 2, centre.y() - 4, centre.x() + 2, centre.y() - 4);
            painter->drawLine(centre.x() - 2, centre.y() + 4, centre.x() + 2, centre.y() + 4);
        } else if (state == dsInsert) {
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        } else {
            const int x = selected ? centre.x() + 1 : centre.x() - 1;
            const QPoint arrow[]
                = { QPoint(x - 2, centre.y() - 4), QPoint(x + 2, centre.y()), QPoint(x - 2, centre.y() + 4) };
            painter->drawPolygon(arrow, 3);
        }
    } catch (...) {
    }
}

} // namespace Tarquil
