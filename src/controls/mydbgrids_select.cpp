// Selection: the mouse on cells and on the indicator, multi-row selection into SelectedRows, the
// cell-click step.
#include "mydbgrids.h"
#include "mydbgrids_inplace.h"
#include "mydbgrids_p.h"
#include "platform/db/dataset.h"
#include "platform/ui/guarded.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace Tarquil {

namespace {

// The position of a bookmarked record among the visible ones (they are in bookmark order); -1 when
// it is gone.
int PositionOfBookmark(const TDataSet& dataSet, const TBookmark& bookmark)
{
    // Checked first, because the search below compares against this bookmark.
    if (!dataSet.BookmarkValid(bookmark))
        return -1;
    // Binary search, valid only while positions ascend in bookmark order. With 5 records and the
    // target at 3, middle 2 compares lower, low becomes 3, and middle 3 matches. With no records
    // high is -1 and the loop is skipped.
    int low = 0, high = dataSet.RecordCount() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = dataSet.CompareBookmarks(dataSet.BookmarkAt(middle), bookmark);
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

} // namespace

void TmyCustomDBGrid::ClearSelection()
{
    // Repaints only when something was selected. FSelecting is reset in any case, while the anchor
    // for Shift clicks stays.
    if (FBookmarks.Count() > 0) {
        FBookmarks.Clear();
        viewport()->update();
        FIndicator->viewport()->update();
    }
    FSelecting = false;
}

void TmyCustomDBGrid::SelectRange(const TBookmark& from, const TBookmark& to)
{
    TDataSet* dataSet = DataSet();
    const int first = dataSet ? PositionOfBookmark(*dataSet, from) : -1;
    const int last = dataSet ? PositionOfBookmark(*dataSet, to) : -1;
    // Both ends must be found before the old selection is cleared, so a failed range leaves it as
    // it was.
    if (first < 0 || last < 0)
        return;
    FBookmarks.Clear();
    // The ends may come in either order: an anchor at 7 and a click at 3 select 3 to 7.
    for (int position = std::min(first, last); position <= std::max(first, last); ++position)
        FBookmarks.Add(dataSet->BookmarkAt(position));
}

void TmyCustomDBGrid::ClickSelect(Qt::KeyboardModifiers shift)
{
    // Works on the dataset's current record, so callers must move there with GoToRow first.
    TDataSet* dataSet = DataSet();
    if (!dataSet || !HasOption(dgMultiSelect))
        return;
    const TBookmark current = dataSet->GetBookmark();
    FSelecting = false;
    // Ctrl wins when both keys are held; it toggles the row and moves the anchor. Shift leaves the
    // anchor alone, so a further Shift click spans from the same record again. With an anchor that
    // is no longer valid, Shift acts like a plain click.
    if (shift & Qt::ControlModifier) {
        FBookmarks.SetCurrentRowSelected(!FBookmarks.CurrentRowSelected());
        FSelectionAnchor = current;
    } else if ((shift & Qt::ShiftModifier) && dataSet->BookmarkValid(FSelectionAnchor)) {
        SelectRange(FSelectionAnchor, current);
    } else {
        FBookmarks.Clear();
        FBookmarks.SetCurrentRowSelected(true);
        FSelectionAnchor = current;
    }
    viewport()->update();
    FIndicator->viewport()->update();
}

void TmyCustomDBGrid::CellClick()
{
    // The cell-click step toggles check boxes; OnCellClick is never raised.
    const TmyColumn* column = CurrentColumn();
    if (column && column->ButtonStyle() == cbsCheck)
        ToggleCheckCell();
}

void TmyCustomDBGrid::mousePressEvent(QMouseEvent* event)
{
    // Set to true only as the last step below, so a press that returns early or throws leads to no
    // cell-click step on release.
    FPressed = false;
    // Focus already in the in-place editor is not pulled away from it.
    if (!hasFocus() && !(FInplaceEdit && FInplaceEdit->hasFocus()))
        setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    guarded([&] {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid() || !DataSet())
            return;
        const int row = index.row();
        const int col = index.column();
        // Taken before the moves below, which change the current cell. It makes the first click on
        // a cell only go there and a second one open the editor.
        const bool wasCurrent = row == CurrentRow() && col == FSelectedIndex;
        if (!wasCurrent)
            HideEditor();
        // The record first, then the column: both steps may be refused.
        GoToRow(row);
        ClickSelect(event->modifiers());
        MoveCol(col, 0);
        // Ctrl and Shift clicks are for selecting, so they do not open the editor.
        if (wasCurrent && !EditorMode() && !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
            ShowEditor();
        FPressed = true;
    });
}

void TmyCustomDBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const bool pressed = FPressed;
    FPressed = false;
    // The release must be over a cell, though not necessarily the one pressed; CellClick acts on
    // the current column either way.
    if (!pressed || event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid())
        return;
    guarded([this] { CellClick(); });
}

void TmyCustomDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The second press of a double click ends in the cell-click step too, as every click does.
    FPressed = indexAt(event->position().toPoint()).isValid() && DataSet();
    guarded([this] {
        if (OnDblClick)
            OnDblClick(this);
    });
}

void TmyCustomDBGrid::mouseMoveEvent(QMouseEvent*)
{
    // No drag selection: rows are selected by clicks and keys.
}

void TmyCustomDBGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const int col = columnAt(event->pos().x());
    // The column is found from the x position alone, so the space below the last row counts too.
    // Right of the last column columnAt gives -1, and the base class handles the event.
    QMenu* menu = col >= 0 && col < FColumns->Count() ? FColumns->Items(col)->PopupMenu() : nullptr;
    if (menu)
        menu->popup(event->globalPos());
    else
        QTableView::contextMenuEvent(event);
}

void TGridIndicator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = logicalIndexAt(event->position().toPoint());
    FGrid->setFocus(Qt::MouseFocusReason);
    guarded([&] {
        // Below the last row logicalIndexAt gives -1: the grid gets the focus but the record
        // stays.
        if (row < 0 || !FGrid->DataSet())
            return;
        if (row != FGrid->CurrentRow())
            FGrid->HideEditor();
        // The move must precede ClickSelect, which reads the current record. The current column is
        // not touched.
        FGrid->GoToRow(row);
        FGrid->ClickSelect(event->modifiers());
    });
}

} // namespace Tarquil
