// The in-place editor with its pick list and lookup list.
#include "mydbgrids_inplace.h"

#include "mydbgrids_p.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/field.h"
#include "platform/ui/guarded.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScreen>
#include <QStringListModel>
#include <QTableView>
#include <QToolButton>

namespace Tarquil {

namespace {

// Implements the line editor laid over a grid cell, its button, and the two popup lists it can
// open: fixed items or records of a lookup dataset. UpdateContents sets the style and the active
// list for the current column and has to run before DropDown, which opens whatever list is active.
// CloseUp ends a list however it was closed, and it alone writes the choice back, through WriteKey
// or WritePick. FListVisible is the shared sign that a list is open; ListKey and CloseUp do
// nothing without it. Before typed changes are applied, the grid is asked to enter edit state.
bool NavigationKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown
        || key == Qt::Key_Home || key == Qt::Key_End;
}

} // namespace

// Drop-down window

TGridDropDown::TGridDropDown(TDBGridInplaceEdit* editor, QAbstractItemView* view)
    : QFrame(editor, Qt::Popup)
    , FEditor(editor)
    , FView(view)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // The popup becomes the view's parent and so deletes it; the caller hands over a view without
    // a parent.
    view->setParent(this);
    view->setFrameShape(QFrame::NoFrame);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two filters are needed because an item view receives keys itself but mouse events through
    // its viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    setFocusProxy(view);
}

// A view can have a current row that is not selected. That counts as no choice and gives -1, so
// closing the list then writes nothing.
int TGridDropDown::CurrentRow() const
{
    const QModelIndex current = FView->currentIndex();
    return current.isValid() && FView->selectionModel()->isSelected(current) ? current.row() : -1;
}

// A row out of range, such as the -1 for no match, clears the selection and shows the list from
// the top; CurrentRow then answers -1 as well.
void TGridDropDown::SetCurrentRow(int row)
{
    QAbstractItemModel* model = FView->model();
    if (row < 0 || row >= model->rowCount()) {
        FView->selectionModel()->clear();
        FView->scrollToTop();
        return;
    }
    // QTableView does not scroll to a cell in a hidden column, so the first visible one is used.
    // If all are hidden the loop ends at columnCount(), and std::min below brings the index back
    // into range.
    int column = 0;
    if (auto* table = qobject_cast<QTableView*>(FView))
        while (column < model->columnCount() && table->isColumnHidden(column))
            ++column;
    const QModelIndex index = model->index(row, std::min(column, model->columnCount() - 1));
    FView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FView->scrollTo(index, QAbstractItemView::PositionAtTop);
}

// Height of the popup for a number of rows, frame included: 7 rows of 20 pixels with a frame of 1
// give 142. For a table the default section size must already be set, as OpenDataList does; a list
// asks its first row and uses the font height when it is empty.
int TGridDropDown::HeightForRows(int rows) const
{
    int rowHeight = QFontMetrics(FView->font()).height() + 4;
    if (auto* table = qobject_cast<QTableView*>(FView))
        rowHeight = table->verticalHeader()->defaultSectionSize();
    else if (FView->model() && FView->model()->rowCount() > 0)
        rowHeight = std::max(rowHeight, FView->sizeHintForRow(0));
    return rows * rowHeight + 2 * frameWidth();
}

void TGridDropDown::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    FView->setGeometry(contentsRect());
}

bool TGridDropDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (NavigationKey(key->key()) && !(key->modifiers() & Qt::AltModifier))
            return false; // the list moves its selection
        // Enter, Escape and Alt+arrows close the list; typing goes on in the editor.
        guarded([&] {
            if (!FEditor->ListKey(key))
                QApplication::sendEvent(FEditor, key);
        });
        return true;
    }
    // The choice is taken on release of the left button over a row. A release over empty space
    // goes on to the view and leaves the list open.
    if (watched == FView->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && FView->indexAt(mouse->position().toPoint()).isValid()) {
            guarded([this] { FEditor->CloseUp(true); });
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// The attribute is set anew on each press, so after a press on the button a later press elsewhere
// is replayed to the widget under it again.
void TGridDropDown::mousePressEvent(QMouseEvent* event)
{
    // A press on the editor's button closes the list; it must not reach the button and open it again.
    setAttribute(Qt::WA_NoMouseReplay, FEditor->OverButton(event->globalPosition().toPoint()));
    QFrame::mousePressEvent(event);
}

void TGridDropDown::keyPressEvent(QKeyEvent* event)
{
    guarded([&] {
        if (!FEditor->ListKey(event))
            QApplication::sendEvent(FEditor, event);
    });
}

void TGridDropDown::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Closed by a click outside (or any other way): a close-up without a choice.
    guarded([this] { FEditor->CloseUp(false); });
}

// Editor

TDBGridInplaceEdit::TDBGridInplaceEdit(TmyCustomDBGrid* grid)
    : QLineEdit(grid->viewport())
    , FGrid(grid)
    , FButton(new QToolButton(this))
{
    setFrame(false);
    hide();
    FButton->setCursor(Qt::ArrowCursor);
    // The button takes no focus, so a click leaves it in the line. Otherwise the editor's
    // focusOutEvent would run and close the list.
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->hide();
    connect(FButton, &QToolButton::clicked, this, [this] { guarded([this] { ButtonClicked(); }); });
    // Changes that bypass the keys (the context menu, drag and drop) ask for edit state as well.
    connect(this, &QLineEdit::textEdited, this, [this] {
        guarded([this] {
            // The text has already changed when this runs, so a refusal must put the field's text
            // back, unlike in Type, which asks beforehand. Clearing the flag first keeps the
            // refused text from being written.
            if (!FGrid->FDataLink->Editing() && !FGrid->CanEditModify()) {
                setModified(false);
                FGrid->RefreshEditorText();
            }
        });
    });
}

// FLookupSource is a member and is gone before the base class deletes the child widgets, among
// them the view that owns the model. Detaching here keeps the model from holding a pointer to a
// destroyed source.
TDBGridInplaceEdit::~TDBGridInplaceEdit()
{
    if (FLookupModel)
        FLookupModel->SetDataSource(nullptr);
}

QAbstractItemView* TDBGridInplaceEdit::ActiveList() const
{
    return FActiveList ? FActiveList->View() : nullptr;
}

QWidget* TDBGridInplaceEdit::ActiveListWindow() const
{
    return FActiveList;
}

QWidget* TDBGridInplaceEdit::DataListWindow() const
{
    return FDataList;
}

// Built on first use. The model belongs to the view, the view to the popup and the popup to the
// editor, so all of them go with the editor.
TGridDropDown* TDBGridInplaceEdit::PickList()
{
    if (!FPickList) {
        auto* view = new QListView;
        FPickModel = new QStringListModel(view);
        view->setModel(FPickModel);
        FPickList = new TGridDropDown(this, view);
    }
    return FPickList;
}

// Built on first use like the pick list, but its model has no data source until OpenDataList
// attaches one, and CloseUp takes it away again.
TGridDropDown* TDBGridInplaceEdit::DataList()
{
    if (!FDataList) {
        auto* view = new QTableView;
        FLookupModel = new TDataSetModel(view);
        view->setModel(FLookupModel);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        view->setShowGrid(false);
        view->setWordWrap(false);
        // Fixed rows keep to the default section size, which is the height HeightForRows counts
        // with.
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setStretchLastSection(true);
        FDataList = new TGridDropDown(this, view);
    }
    return FDataList;
}

// Fits style, list, button, read-only state, font and colours to the grid's current column. It
// leaves the text alone, so it can run while something is being typed.
void TDBGridInplaceEdit::UpdateContents()
{
    bool useDataList = false;
    FEditStyle = FGrid->EditorStyle(useDataList);
    FUseDataList = useDataList;
    TGridDropDown* list = FEditStyle == esPickList ? PickList() : (FUseDataList ? DataList() : nullptr);
    // CloseUp works on FActiveList, so the old list has to be closed before the pointer changes.
    if (list != FActiveList)
        CloseUp(false);
    FActiveList = list;
    const bool button = FEditStyle != esSimple;
    FButton->setVisible(button);
    if (FEditStyle == esEllipsis) {
        FButton->setArrowType(Qt::NoArrow);
        FButton->setText(QStringLiteral("\u2026"));
    } else {
        FButton->setArrowType(Qt::DownArrow);
    }
    const TmyColumn* column = FGrid->CurrentColumn();
    const TField* field = column ? column->Field() : nullptr;
    // This stops typing only. A choice from the lookup list goes to the key field through WriteKey
    // and does not depend on the line being writable.
    setReadOnly(!column || column->ReadOnly() || FGrid->ReadOnly() || !field || !field->CanModify());
    if (column) {
        const TGridFont face = column->Font();
        setFont(face.Face);
        QPalette colours = palette();
        colours.setColor(QPalette::Base, GridColor(column->Color(), FGrid->palette()));
        colours.setColor(QPalette::Text, GridColor(face.Color, FGrid->palette()));
        setPalette(colours);
        setAlignment(HorizontalAlignment(column->Alignment()) | Qt::AlignVCenter);
    }
    PlaceButton();
}

void TDBGridInplaceEdit::PlaceButton()
{
    // isHidden() rather than isVisible(), because ShowEditor updates the contents before the
    // editor is shown, and a child of a hidden widget is not visible. The button is square up to
    // 18 pixels: a height of 15 gives a width of 15, a height of 24 gives 18. The text margin
    // keeps the text from running under it.
    const int width = FButton->isHidden() ? 0 : std::min(height(), 18);
    FButton->setGeometry(this->width() - width, 0, width, height());
    setTextMargins(0, 0, width, 0);
}

void TDBGridInplaceEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

bool TDBGridInplaceEdit::OverButton(const QPoint& global) const
{
    return !FButton->isHidden() && FButton->rect().contains(FButton->mapFromGlobal(global));
}

void TDBGridInplaceEdit::ButtonClicked()
{
    if (FEditStyle == esEllipsis)
        FGrid->EditButtonClick();
    else if (FListVisible)
        CloseUp(false);
    else
        DropDown();
}

// Opens the active list; without one, or with the list already open, nothing happens.
// UpdateContents decides which list that is.
void TDBGridInplaceEdit::DropDown()
{
    if (FListVisible || !FActiveList)
        return;
    TmyColumn* column = FGrid->CurrentColumn();
    if (!column)
        return;
    if (FActiveList == FDataList)
        OpenDataList(column);
    else
        OpenPickList(column);
}

// Attaches the lookup dataset to the list, arranges its columns, finds the row for the cell's text
// and shows the popup under the cell.
void TDBGridInplaceEdit::OpenDataList(TmyColumn* column)
{
    TDataSet* lookup = column->LookupDataSet();
    if (!lookup)
        return;
    const QString keyName = column->LookupKeyFields();
    lookup->FieldByName(keyName); // a key field that does not exist is reported here
    auto* view = static_cast<QTableView*>(FDataList->View());
    view->setFont(font());
    view->setPalette(palette());
    // Set before HeightForRows is called below, which reads this size.
    view->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    // The source gets its dataset before the model gets the source, and both before ColumnOf is
    // asked for the columns. CloseUp undoes the two steps in reverse.
    FLookupSource.SetDataSet(lookup);
    FLookupModel->SetDataSource(&FLookupSource);
    // Only the result fields show, side by side in their order.
    const QStringList shown = column->LookupResultField().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QFontMetrics metrics(font());
    // Counts the columns placed so far. For two result fields at model columns 2 and 0, column 2
    // moves to position 0 and column 0 to position 1; place ends at 2, and whatever stands at
    // position 2 or later is hidden below. Names without a field or model column are skipped and
    // take no position.
    int place = 0;
    for (const QString& name : shown) {
        TField* field = lookup->FindField(name.trimmed());
        const int logical = field ? FLookupModel->ColumnOf(field) : -1;
        if (logical < 0)
            continue;
        QHeaderView* header = view->horizontalHeader();
        header->moveSection(header->visualIndex(logical), place++);
        header->resizeSection(
            logical, field->DisplayWidth() * metrics.horizontalAdvance(QLatin1Char('0')) + 4);
    }
    QHeaderView* header = view->horizontalHeader();
    for (int logical = 0; logical < FLookupModel->columnCount(); ++logical)
        view->setColumnHidden(logical, header->visualIndex(logical) >= place);
    // The record whose key is the cell's text, letter case ignored; else the first that starts
    // with it; else none. An empty cell matches nothing.
    int row = -1;
    const QString text = this->text();
    // The full match is tried first, because a partial search alone could stop at a longer key:
    // "AB" might find "ABC" before "AB". RecNo counts from 1 and rows from 0, so record 3 selects
    // row 2. A match also moves the lookup dataset to that record.
    if (!text.isEmpty() && lookup->Active()
        && (lookup->Locate(keyName, Value(text), loCaseInsensitive)
            || lookup->Locate(keyName, Value(text), loCaseInsensitive | loPartialKey)))
        row = lookup->RecNo() - 1;
    const int rows = std::max(1, column->DropDownRows());
    const int width = column->DropDownWidth() > 0 ? column->DropDownWidth() : this->width();
    // Right under the cell, whatever room the screen has below.
    FDataList->setGeometry(
        QRect(mapToGlobal(QPoint(0, height())), QSize(width, FDataList->HeightForRows(rows))));
    // Set before show(), so events that arrive while the window opens already find the list marked
    // open.
    FListVisible = true;
    FDataList->show();
    // The row is set after show(), when the view has received its final size and can scroll the
    // row to the top.
    FDataList->SetCurrentRow(row);
}

// Fills the list with the column's items and opens it wide enough for the longest one, below the
// cell or above it.
void TDBGridInplaceEdit::OpenPickList(TmyColumn* column)
{
    const QStringList items = column->PickList();
    FPickModel->setStringList(items);
    QListView* view = static_cast<QListView*>(FPickList->View());
    view->setFont(font());
    // As many rows as there are items, but at least 1 and at most DropDownRows: with a limit of 7,
    // 3 items give 3 rows, 20 give 7 and none gives 1. The inner std::max keeps the upper bound
    // from falling below the lower one.
    const int rows = std::clamp(int(items.size()), 1, std::max(1, column->DropDownRows()));
    const QFontMetrics metrics(font());
    int width = this->width();
    for (const QString& item : items)
        width = std::max(width, metrics.horizontalAdvance(item) + 24);
    const int height = FPickList->HeightForRows(rows);
    QPoint at = mapToGlobal(QPoint(0, this->height()));
    // If the cell ends at y = 1000, the list is 142 high and the available area ends at 1079, then
    // 1142 is too far down and the list's lower edge is put at the cell's top instead.
    if (const QScreen* screen = this->screen()) {
        // Above the cell when the screen has no room below.
        if (at.y() + height > screen->availableGeometry().bottom())
            at = mapToGlobal(QPoint(0, -height));
    }
    FPickList->setGeometry(QRect(at, QSize(width, height)));
    FListVisible = true;
    FPickList->show();
    // An exact match, letter case included. Text that is not among the items gives -1 and leaves
    // nothing selected.
    FPickList->SetCurrentRow(int(items.indexOf(text())));
}

// Closes the open list and, if accept is set, writes the selected row. Calls with no list open
// return at once, so the various closing paths may overlap. The choice is read first, then the
// list is hidden and detached, and the write comes last, when a lookup list no longer shows the
// dataset.
void TDBGridInplaceEdit::CloseUp(bool accept)
{
    if (!FListVisible || !FActiveList)
        return;
    // A mouse grab still held by some widget is released so that it does not outlast the list.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    TGridDropDown* list = FActiveList;
    TmyColumn* column = FGrid->CurrentColumn();
    const int row = list->CurrentRow();
    Value key = Value::Null();
    QString pick;
    if (list == FDataList) {
        TDataSet* lookup = FLookupSource.DataSet();
        // The key has to be read now, while the dataset is attached; the source loses it a few
        // steps below. It is taken for the selected row, which need not be the dataset's current
        // record.
        if (lookup && column && row >= 0) {
            TRowContext context(lookup, row);
            key = lookup->FieldByName(column->LookupKeyFields())->Value();
        }
    } else if (row >= 0) {
        pick = FPickModel->stringList().value(row);
    }
    // Cleared before hide(), because hideEvent calls CloseUp(false) again. That nested call then
    // returns at once instead of detaching the source and calling the handler a second time.
    FListVisible = false;
    list->hide();
    if (list == FDataList) {
        FLookupModel->SetDataSource(nullptr);
        FLookupSource.SetDataSet(nullptr);
    }
    update();
    if (accept && column) {
        // Accepting without a choice writes nothing.
        if (list == FDataList && !key.IsNull() && !key.IsEmpty())
            WriteKey(column, key);
        else if (list == FPickList && row >= 0)
            WritePick(pick);
    }
    // The handler runs for a cancelled list as well as an accepted one, after the value has been
    // written.
    if (FGrid->OnColCloseUp)
        FGrid->OnColCloseUp(FGrid);
}

// Writes the chosen key to the column's key field, not to the field it displays. CanEditModify is
// not used because it tests the displayed field; the target's own CanModify and the link's Edit()
// decide here.
void TDBGridInplaceEdit::WriteKey(TmyColumn* column, const Value& key)
{
    TField* field = column->Field();
    if (!field)
        return;
    TField* target = field->DataSet()->FieldByName(column->KeyFields());
    if (target->CanModify() && FGrid->FDataLink->Edit())
        target->SetValue(key);
}

void TDBGridInplaceEdit::WritePick(const QString& text)
{
    if (!FGrid->CanEditModify())
        return;
    setText(text);
    // setText clears the modified flag, and UpdateData writes nothing without it, so it is set by
    // hand. UpdateData then clears it again.
    setModified(true);
    FGrid->UpdateData();
    selectAll();
}

// Handles the keys that close an open list and answers whether the key was used. Enter and Alt
// with Up or Down take the selected row, Escape does not. With no list open the answer is false,
// so Enter and Escape keep their meaning in the grid.
bool TDBGridInplaceEdit::ListKey(QKeyEvent* event)
{
    if (!FListVisible)
        return false;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CloseUp(true);
        return true;
    }
    if (key == Qt::Key_Escape) {
        CloseUp(false);
        return true;
    }
    if ((event->modifiers() & Qt::AltModifier) && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        CloseUp(true);
        return true;
    }
    return false;
}

// Tells whether a key would change the text, so that moving the cursor or copying does not start
// an edit. Ctrl+V matches Paste and counts; Ctrl+C matches none of the sequences and is ruled out
// by the Ctrl test at the end. Changes that slip past this test are caught by the textEdited
// handler in the constructor.
bool TDBGridInplaceEdit::ModifyingKey(const QKeyEvent* event) const
{
    for (const QKeySequence::StandardKey change :
        { QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
            QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
            QKeySequence::DeleteCompleteLine })
        if (event->matches(change))
            return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    return !event->text().isEmpty() && event->text().front().isPrint()
        && !(event->modifiers() & Qt::ControlModifier);
}

// The last stop for a key the grid did not use. A changing key is dropped if the dataset is not in
// edit state and cannot enter it; other keys, such as cursor moves, pass without asking.
void TDBGridInplaceEdit::Type(QKeyEvent* event)
{
    if (ModifyingKey(event) && !FGrid->FDataLink->Editing() && !FGrid->CanEditModify())
        return;
    // The base method is called by name, since this class's own keyPressEvent would send the key
    // back to the grid's EditorKey and from there here again.
    QLineEdit::keyPressEvent(event);
}

bool TDBGridInplaceEdit::event(QEvent* event)
{
    // Tab moves between the grid's cells, not to the next control.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && FGrid->HasOption(dgTabs)
            && !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
            // Calling keyPressEvent directly bypasses the focus change QWidget::event makes of
            // Tab; the key then reaches the grid's Tab through EditorKey.
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    // Stays true on every early return below and turns false only when the end of the block is
    // reached. The grid therefore gets just the keys that neither the list nor the button used.
    bool handled = true;
    guarded([&] {
        // An open list takes the keys first.
        if (ListKey(event))
            return;
        const int key = event->key();
        if (FListVisible) {
            QApplication::sendEvent(FActiveList->View(), event);
            return;
        }
        // Alt with an arrow opens the list if the column has one. Otherwise the key goes on to the
        // grid, where a plain arrow also changes the record.
        if ((event->modifiers() & Qt::AltModifier) && (key == Qt::Key_Down || key == Qt::Key_Up)
            && FActiveList) {
            DropDown();
            return;
        }
        // Ctrl+Enter does the work of the ellipsis button, which cannot be reached by keyboard
        // because it takes no focus. Plain Enter goes on to the grid and toggles the editor.
        if (FEditStyle == esEllipsis && (key == Qt::Key_Return || key == Qt::Key_Enter)
            && (event->modifiers() & Qt::ControlModifier)) {
            FGrid->EditButtonClick();
            return;
        }
        handled = false;
    });
    if (!handled)
        FGrid->EditorKey(event);
}

void TDBGridInplaceEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The grid is told about the editor's focus as if it were its own, so that both act as one
    // control.
    FGrid->FocusIn(this, event);
}

void TDBGridInplaceEdit::focusOutEvent(QFocusEvent* event)
{
    // Losing the focus (not to the list itself) closes an open list without a choice.
    if (event->reason() != Qt::PopupFocusReason)
        guarded([this] { CloseUp(false); });
    // An open list is already closed here unless a popup took the focus. The grid then decides
    // whether the whole control was left, and if so DoExit may still write the editor's pending
    // text.
    FGrid->FocusOut(this, event);
    QLineEdit::focusOutEvent(event);
}

} // namespace Tarquil
