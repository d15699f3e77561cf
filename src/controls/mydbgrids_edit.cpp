// Editing: the in-place editor's life, keys, moving between cells and records, check-box toggles,
// inserting and deleting records.
#include "mydbgrids.h"
#include "mydbgrids_inplace.h"
#include "mydbgrids_p.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/guarded.h"
#include "platform/ui/uiservices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>

namespace Tarquil {

// Drives the in-place editor over the current cell and turns keys into column moves, record moves,
// inserts, deletes and check-box toggles. Keys reach GridKey either from the grid through KeyDown
// or from the open editor through EditorKey, and what GridKey does not use becomes typing or goes
// on to the window. Typed text stays in the editor, marked by its modified flag, until UpdateData
// writes it to the field of the current column. That write has to happen before FSelectedIndex
// changes, which is why MoveCol hides the editor and calls ColExit first. ColEnter, ColExit and
// CheckColumnEntered share FCheckEntered and OriginalOptions to take dgEditing away while a
// check-box column is current.
bool TmyCustomDBGrid::CanEditShow() const
{
    const TmyColumn* column = CurrentColumn();
    // Masking both bits and comparing with dgEditing alone checks two things at once: editing is
    // on and row select is off. With both options set the masked value holds two bits and the
    // comparison fails.
    return (FOptions & (GridOption(dgRowSelect) | GridOption(dgEditing))) == GridOption(dgEditing)
        && DataSet() && column && column->Visible() && FModel->CurrentRow() >= 0;
}

// More than a question: when the column and field allow a change, this puts the dataset into edit
// state and answers whether that worked. Call it just before a change, not to find out whether one
// would be possible. Blob and graphic fields are refused because the editor handles plain text.
bool TmyCustomDBGrid::CanEditModify()
{
    TmyColumn* column = CurrentColumn();
    TField* field = column ? column->Field() : nullptr;
    if (FReadOnly || !FDataLink->Active() || FDataLink->ReadOnly() || !column || column->ReadOnly() || !field
        || !field->CanModify() || field->DataType() == ftBlob || field->DataType() == ftGraphic)
        return false;
    // Entering edit state announces the record again: the editor keeps what it shows.
    FEditModifying = true;
    // The guard resets the flag on every way out, including an exception from Edit(). A flag left
    // set would make RefreshEditorText return early from then on, and the editor would keep
    // showing stale text.
    auto done = qScopeGuard([this] { FEditModifying = false; });
    FDataLink->Edit();
    return FDataLink->Editing();
}

// Chooses the editor's kind for the current column. useDataList is set to true together with
// esDataList and is false for the other results, so a caller can rely on either. Whatever a lookup
// column lacks, be it a key field, a lookup dataset or the right to write, makes it fall back to
// esSimple.
TEditStyle TmyCustomDBGrid::EditorStyle(bool& useDataList)
{
    useDataList = false;
    TmyColumn* column = CurrentColumn();
    if (!column)
        return esSimple;
    TField* field = column->Field();
    switch (column->ButtonStyle()) {
    case cbsLookup: {
        TDataSet* dataSet = DataSet();
        if (!field || !dataSet)
            return esSimple;
        // A choice from the lookup list is written to this key field of the grid's own dataset,
        // not to the column's displayed field, so its CanModify is what counts below. A missing
        // key is logged once per column, because this method runs on each update of the editor.
        TField* key = dataSet->FindField(column->KeyFields());
        if (!key) {
            if (!column->MissingKeyReported()) {
                column->SetMissingKeyReported();
                Log(QStringLiteral("%1: Field '%2' not found; the lookup column on '%3' is edited as text")
                        .arg(objectName(), column->KeyFields(), column->FieldName()));
            }
            return esSimple;
        }
        // ReadOnly() counts here only when it was assigned to the column itself; a value the
        // column reports without that flag does not block the lookup list.
        const bool readOnlyColumn
            = (column->AssignedValues() & ColumnValue(cvReadOnly)) && column->ReadOnly();
        if (column->LookupDataSet() && key->CanModify() && !readOnlyColumn && !field->ReadOnly()
            && FDataLink->Active() && !FDataLink->ReadOnly()) {
            useDataList = true;
            return esDataList;
        }
        return esSimple;
    }
    case cbsEllipsis:
        return esEllipsis;
    case cbsAuto:
        // Lookup fields of the dataset get no list here: only cbsLookup columns do.
        return field && !column->PickList().isEmpty() && !column->ReadOnly() ? esPickList : esSimple;
    case cbsCheck:
    case cbsNone:
        return esSimple;
    }
    return esSimple;
}

bool TmyCustomDBGrid::EditorMode() const
{
    return FInplaceEdit && FInplaceEdit->isVisible();
}

void TmyCustomDBGrid::SetEditorMode(bool value)
{
    if (value)
        ShowEditor();
    else
        HideEditor();
}

// Creates the editor on first use and places it over the current cell. It does nothing when
// CanEditShow refuses, so callers that need the editor afterwards check that it is visible, as
// KeyPress does.
void TmyCustomDBGrid::ShowEditor()
{
    if (!CanEditShow())
        return;
    if (!FInplaceEdit)
        FInplaceEdit = new TDBGridInplaceEdit(this);
    // Compared before FEditorRow is overwritten on the next line. An editor still visible from
    // another row counts as not shown, so its text is loaded afresh.
    const bool shown = FInplaceEdit->isVisible() && FEditorRow == FModel->CurrentRow();
    FEditorRow = FModel->CurrentRow();
    // Scrolling comes before EditorRect(), which takes the cell's place from visualRect and would
    // otherwise give the position before the scroll.
    scrollTo(currentIndex());
    FInplaceEdit->UpdateContents();
    // An editor already open on this row keeps its text and modified flag, so a repeated call does
    // not lose typing. Otherwise the field's text is loaded and selected, which lets the first
    // typed character replace it.
    if (!shown) {
        TField* field = SelectedField();
        FInplaceEdit->setText(field ? field->Text() : QString());
        FInplaceEdit->setModified(false);
        FInplaceEdit->selectAll();
    }
    FInplaceEdit->setGeometry(EditorRect());
    FInplaceEdit->show();
    FInplaceEdit->setFocus(Qt::OtherFocusReason);
}

// Closes the editor and keeps what was typed: an open list closes without a choice, then
// UpdateData writes the text while the current column is still the edited one.
void TmyCustomDBGrid::HideEditor()
{
    if (!FInplaceEdit || !FInplaceEdit->isVisible())
        return;
    FInplaceEdit->CloseUp(false);
    UpdateData();
    // Read before hide(), because hiding a widget takes the focus from it. The grid takes the
    // focus over only if the editor had it, so closing the editor does not pull focus from another
    // control.
    const bool hadFocus = FInplaceEdit->hasFocus();
    FInplaceEdit->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

// Adapts an open editor to the current cell; a hidden one stays hidden. Unlike HideEditor it does
// not write pending text when the cell can no longer be edited.
void TmyCustomDBGrid::UpdateEditor()
{
    if (!FInplaceEdit || !FInplaceEdit->isVisible())
        return;
    if (!CanEditShow()) {
        // Cleared before hide(), since hiding can move the focus and lead through DoExit to
        // UpdateData, which writes whatever is still marked modified.
        FInplaceEdit->setModified(false);
        FInplaceEdit->hide();
        return;
    }
    FInplaceEdit->UpdateContents();
    UpdateEditorGeometry();
}

// The cell's rectangle less one pixel at the right and bottom where grid lines are drawn, so the
// editor does not cover them. A cell from x = 0 to 99 with column lines gives an editor from 0 to
// 98.
QRect TmyCustomDBGrid::EditorRect() const
{
    QRect rect = visualRect(currentIndex());
    if (HasOption(dgColLines))
        rect.setRight(rect.right() - 1);
    if (HasOption(dgRowLines))
        rect.setBottom(rect.bottom() - 1);
    return rect;
}

void TmyCustomDBGrid::UpdateEditorGeometry()
{
    if (FInplaceEdit && FInplaceEdit->isVisible())
        FInplaceEdit->setGeometry(EditorRect());
}

// Loads the field's text into a visible editor and drops whatever was typed. It is skipped while
// CanEditModify is entering edit state, as the text shown then is the one about to be changed.
void TmyCustomDBGrid::RefreshEditorText()
{
    if (!FInplaceEdit || !FInplaceEdit->isVisible() || FEditModifying)
        return;
    TField* field = SelectedField();
    const QString text = field ? field->Text() : QString();
    // Equal text is not set again, because setText would move the cursor and drop the selection.
    if (FInplaceEdit->text() != text) {
        FInplaceEdit->setText(text);
        FInplaceEdit->selectAll();
    }
    FInplaceEdit->setModified(false);
}

// The path from typed text to the field. An unmodified editor writes nothing, so the call can be
// repeated freely. If SetText throws, the flag below is not reached and the text stays pending.
void TmyCustomDBGrid::UpdateData()
{
    if (!FInplaceEdit || !FInplaceEdit->isModified())
        return;
    if (TField* field = SelectedField())
        field->SetText(FInplaceEdit->text());
    FInplaceEdit->setModified(false);
}

void TmyCustomDBGrid::EditingChanged()
{
    FIndicator->viewport()->update();
    // The flag is cleared separately from RefreshEditorText, which returns early for a hidden
    // editor and would leave it set.
    if (!FDataLink->Editing() && FInplaceEdit) {
        // Posted or cancelled: the editor shows the record's value again.
        FInplaceEdit->setModified(false);
        RefreshEditorText();
    }
}

void TmyCustomDBGrid::CheckColumnEntered()
{
    // A check-box column that is current without having been entered (the grid opened on it, or it
    // became one) follows the rule of one entered later.
    const TmyColumn* column = CurrentColumn();
    const bool check = column && column->ButtonStyle() == cbsCheck;
    // FCheckEntered keeps the options from being saved twice. A second save would store the set
    // already without dgEditing, and restoring it would leave editing off in the other columns.
    if (check && !FCheckEntered) {
        OriginalOptions = FOptions;
        FCheckEntered = true;
        SetOptions(FOptions & ~GridOption(dgEditing));
    } else if (!check && FCheckEntered) {
        FCheckEntered = false;
        SetOptions(OriginalOptions);
    }
}

// Must run while FSelectedIndex still names the column being left, as it looks at CurrentColumn().
// The options are restored before the handler runs, so OnColExit sees the grid's normal set.
void TmyCustomDBGrid::ColExit()
{
    const TmyColumn* column = CurrentColumn();
    if (column && column->ButtonStyle() == cbsCheck && FCheckEntered) {
        FCheckEntered = false;
        SetOptions(OriginalOptions);
    }
    if (OnColExit)
        OnColExit(this);
}

// The counterpart of ColExit, run once the new column is current. With dgEditing removed
// CanEditShow answers false, so no text editor opens over a check box; Space toggles it through
// GridKey instead.
void TmyCustomDBGrid::ColEnter()
{
    const TmyColumn* column = CurrentColumn();
    if (column && column->ButtonStyle() == cbsCheck) {
        OriginalOptions = FOptions;
        FCheckEntered = true;
        SetOptions(FOptions & ~GridOption(dgEditing));
    }
    if (OnColEnter)
        OnColEnter(this);
}

// Moves to column col or the nearest visible one, looking first in the direction of the move and
// then the other way. With columns 0 to 3 and column 3 hidden, Right on column 2 asks for 3, finds
// nothing forward, and falls back to 2, so the cell stays. A col outside the range, such as -1, is
// clamped first.
void TmyCustomDBGrid::MoveCol(int col, int direction)
{
    const int count = FColumns->Count();
    // Without columns the upper bound count - 1 would be -1, below the lower bound 0, which
    // std::clamp does not allow.
    if (count == 0)
        return;
    // The nearest visible column in the direction of the move (forward for a move to a place).
    const auto visibleFrom = [this, count](int from, int step) {
        for (int c = std::clamp(from, 0, count - 1); c >= 0 && c < count; c += step)
            if (FColumns->Items(c)->Visible())
                return c;
        return -1;
    };
    int target = visibleFrom(col, direction < 0 ? -1 : 1);
    if (target < 0)
        target = visibleFrom(col, direction < 0 ? 1 : -1);
    if (target < 0)
        return;
    if (target == FSelectedIndex) {
        SyncCurrentIndex(true);
        return;
    }
    // HideEditor writes pending text to the field of the column still current, so it comes before
    // FSelectedIndex changes.
    if (!HasOption(dgAlwaysShowEditor))
        HideEditor();
    ColExit();
    FSelectedIndex = target;
    SyncCurrentIndex();
    ColEnter();
    // Comes after ColEnter, which may have removed dgEditing; an editor still open is then hidden
    // here.
    UpdateEditor();
    if (HasOption(dgAlwaysShowEditor) && Entered())
        ShowEditor();
    viewport()->update();
}

// Moves to the next or previous visible column and wraps into the neighbouring record. With three
// columns, a forward Tab on column 2 reaches 3, calls NextRow and goes on from column 0. It needs
// at least one column, which GridKey checks before calling.
void TmyCustomDBGrid::Tab(bool forward)
{
    const int count = FColumns->Count();
    const int original = FSelectedIndex;
    int col = original;
    for (int step = 0; step <= count; ++step) {
        col += forward ? 1 : -1;
        if (col >= count) {
            NextRow(false, Qt::NoModifier);
            col = 0;
        } else if (col < 0) {
            PriorRow(false, Qt::NoModifier);
            col = count - 1;
        }
        // Back at the start, no other column is visible. The record may have changed on the way:
        // with a single column, Tab moves down one row and stays in that column.
        if (col == original)
            return;
        if (FColumns->Items(col)->Visible()) {
            MoveCol(col, forward ? 1 : -1);
            return;
        }
    }
}

// Moves the current record and, with dgMultiSelect and Shift, extends or shrinks the selection
// around FSelectionAnchor. A move without Shift or without select clears the selection.
void TmyCustomDBGrid::MoveRows(int distance, bool select, Qt::KeyboardModifiers shift)
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return;
    bool addAfter = false;
    if (HasOption(dgMultiSelect)) {
        if (select && (shift & Qt::ShiftModifier)) {
            if (!FSelecting) {
                FSelectionAnchor = dataSet->GetBookmark();
                FBookmarks.SetCurrentRowSelected(true);
                FSelecting = true;
                addAfter = true;
            } else {
                // Moving back towards the anchor unselects the row being left.
                const int direction = distance > 0 ? 1 : -1;
                // With the anchor on row 5 and the current row 3, Down gives a comparison of -1,
                // equal to -direction, so row 3 is unselected and row 4 is not added again. From
                // row 7 the comparison is 1, so row 8 is selected after the move.
                addAfter = dataSet->CompareBookmarks(dataSet->GetBookmark(), FSelectionAnchor) != -direction;
                if (!addAfter)
                    FBookmarks.SetCurrentRowSelected(false);
            }
        } else {
            ClearSelection();
        }
    }
    // SetCurrentRowSelected works on the current record, so a row being left is unselected before
    // this move and a row being reached is selected after it.
    dataSet->MoveBy(distance);
    if (addAfter)
        FBookmarks.SetCurrentRowSelected(true);
    viewport()->update();
    FIndicator->viewport()->update();
}

void TmyCustomDBGrid::NextRow(bool select, Qt::KeyboardModifiers shift)
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return;
    // Text in the editor reaches the field only through UpdateData, so Modified() alone would take
    // a record with fresh typing for an untouched one.
    const bool pendingText = FInplaceEdit && FInplaceEdit->isModified();
    if (dataSet->State() == dsInsert && !dataSet->Modified() && !pendingText) {
        // An untouched new record: at the end it stays, elsewhere it goes.
        if (!dataSet->Eof())
            dataSet->Cancel();
        return;
    }
    MoveRows(1, select, shift);
    // When the move ends at Eof, a new record is appended if the grid, link and dataset allow
    // changes. This is how Down, or Tab from the last column, starts a new row.
    if (dataSet->Eof() && dataSet->CanModify() && !FReadOnly && HasOption(dgEditing)
        && !FDataLink->ReadOnly())
        dataSet->Append();
}

void TmyCustomDBGrid::PriorRow(bool select, Qt::KeyboardModifiers shift)
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return;
    const bool pendingText = FInplaceEdit && FInplaceEdit->isModified();
    // Leaving an untouched new record at the end cancels it, and that counts as the whole move; a
    // further MoveBy would skip a record.
    if (dataSet->State() == dsInsert && !dataSet->Modified() && dataSet->Eof() && !pendingText) {
        dataSet->Cancel();
        return;
    }
    MoveRows(-1, select, shift);
}

void TmyCustomDBGrid::InsertRecord()
{
    TDataSet* dataSet = DataSet();
    if (dataSet && !FReadOnly && dataSet->CanModify() && HasOption(dgEditing) && !FDataLink->ReadOnly()) {
        ClearSelection();
        dataSet->Insert();
    }
}

// Deletes the selected records when more than one is selected, otherwise the current record, even
// if one row is selected. With dgConfirmDelete a refusal leaves records, selection and pending
// text as they were.
void TmyCustomDBGrid::DeleteRecords()
{
    TDataSet* dataSet = DataSet();
    if (!dataSet || FReadOnly || dataSet->IsEmpty() || !dataSet->CanModify() || FDataLink->ReadOnly())
        return;
    const bool confirm = HasOption(dgConfirmDelete);
    if (FBookmarks.Count() > 1) {
        if (!confirm || Ui().Confirm(QStringLiteral("Delete all selected records?"))) {
            // Pending text belongs to a record about to go. Dropping it first keeps UpdateData
            // from writing it to the record that becomes current afterwards.
            if (FInplaceEdit)
                FInplaceEdit->setModified(false);
            FBookmarks.Delete();
            FSelecting = false;
        }
    } else if (!confirm || Ui().Confirm(QStringLiteral("Delete record?"))) {
        if (FInplaceEdit)
            FInplaceEdit->setModified(false);
        dataSet->Delete();
        ClearSelection();
    }
    viewport()->update();
}

// Undoes one level per call: typed text first, then the record's edit or insert state. With both
// pending, the first call restores the field's text and a second one cancels the record.
void TmyCustomDBGrid::ResetEdit()
{
    if (FInplaceEdit && FInplaceEdit->isVisible() && FInplaceEdit->isModified()) {
        FInplaceEdit->setModified(false);
        RefreshEditorText();
        return;
    }
    TDataSet* dataSet = DataSet();
    if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
        dataSet->Cancel();
}

void TmyCustomDBGrid::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

// Flips the value of a check-box cell directly in the field, without the editor. dgEditing is not
// consulted, since ColEnter takes it away for just these columns; the read-only settings still
// apply.
void TmyCustomDBGrid::ToggleCheckCell()
{
    TmyColumn* column = CurrentColumn();
    TField* field = column && column->ButtonStyle() == cbsCheck ? column->Field() : nullptr;
    if (!field || FReadOnly || column->ReadOnly() || FDataLink->ReadOnly())
        return;
    field->DataSet()->Edit();
    const TFieldType type = field->DataType();
    if (type == ftBoolean) {
        field->SetAsBoolean(!field->AsBoolean());
    } else if (IsIntegerType(type) || type == ftFloat || type == ftCurrency || type == ftBCD
        || type == ftFMTBcd) {
        // Exactly 1 becomes 0 and any other number becomes 1, so 0, 5 and 2.5 all turn into 1.
        field->SetAsInteger(field->AsFloat() == 1.0 ? 0 : 1);
    } else if (type == ftString || type == ftWideString) {
        // The new text keeps the style of the old one: "1" and "0" swap, "t" gives "F", "true"
        // gives "False". Anything else, including an empty text and "False", becomes "True".
        const QString text = field->AsString();
        const QString upper = text.toUpper();
        QString next = QStringLiteral("True");
        if (text == QLatin1String("1"))
            next = QStringLiteral("0");
        else if (text == QLatin1String("0"))
            next = QStringLiteral("1");
        else if (upper == QLatin1String("T"))
            next = QStringLiteral("F");
        else if (upper == QLatin1String("F"))
            next = QStringLiteral("T");
        else if (upper == QLatin1String("TRUE"))
            next = QStringLiteral("False");
        field->SetAsString(next);
    }
}

// Carries out a navigation or command key and answers whether it was used. A false answer means no
// action was taken, so the caller can pass the key on.
bool TmyCustomDBGrid::GridKey(int key, Qt::KeyboardModifiers shift)
{
    TDataSet* dataSet = DataSet();
    const int count = FColumns->Count();
    if (!dataSet || count == 0)
        return false;
    const bool ctrl = shift & Qt::ControlModifier;
    const bool alt = shift & Qt::AltModifier;
    const TmyColumn* column = CurrentColumn();
    if (ctrl && !alt) {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_Home:
            ClearSelection();
            dataSet->First();
            return true;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
        case Qt::Key_End:
            ClearSelection();
            dataSet->Last();
            return true;
        case Qt::Key_Left:
            // The search runs inwards from the edge, so a hidden first or last column leads to the
            // nearest visible one.
            MoveCol(0, 1);
            return true;
        case Qt::Key_Right:
            MoveCol(count - 1, -1);
            return true;
        case Qt::Key_Delete:
            DeleteRecords();
            return true;
        default:
            return false;
        }
    }
    switch (key) {
    case Qt::Key_Up:
        PriorRow(true, shift);
        return true;
    case Qt::Key_Down:
        // On a lookup column with its editor open, Down opens the list instead of changing the
        // record.
        if (column && column->ButtonStyle() == cbsLookup && FInplaceEdit && FInplaceEdit->isVisible()
            && FInplaceEdit->UseDataList()) {
            FInplaceEdit->DropDown();
            return true;
        }
        NextRow(true, shift);
        return true;
    case Qt::Key_Left:
        MoveCol(FSelectedIndex - 1, -1);
        return true;
    case Qt::Key_Right:
        MoveCol(FSelectedIndex + 1, 1);
        return true;
    case Qt::Key_Home:
        MoveCol(0, 1);
        return true;
    case Qt::Key_End:
        MoveCol(count - 1, -1);
        return true;
    case Qt::Key_PageDown:
        ClearSelection();
        dataSet->MoveBy(VisibleRowCount());
        return true;
    case Qt::Key_PageUp:
        ClearSelection();
        dataSet->MoveBy(-VisibleRowCount());
        return true;
    case Qt::Key_Insert:
        if (shift != Qt::NoModifier)
            return false;
        InsertRecord();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (alt || !HasOption(dgTabs))
            return false;
        // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift; both move backwards.
        Tab(key == Qt::Key_Tab && !(shift & Qt::ShiftModifier));
        return true;
    case Qt::Key_Escape:
        // ResetEdit has to precede HideEditor, whose UpdateData would otherwise write the very
        // text that Escape gives up.
        ResetEdit();
        ClearSelection();
        if (!HasOption(dgAlwaysShowEditor))
            HideEditor();
        return true;
    case Qt::Key_F2:
        if (CanEditShow())
            SetEditorMode(!EditorMode());
        return true;
    case Qt::Key_Space:
        if (!column || column->ButtonStyle() != cbsCheck)
            return false;
        ToggleCheckCell();
        return true;
    default:
        return false;
    }
}

void TmyCustomDBGrid::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (GridKey(key, shift))
        key = 0;
}

// Enter toggles the editor unless dgAlwaysShowEditor keeps it open. A printable character opens
// the editor and is passed on; clearing key marks it as used.
void TmyCustomDBGrid::KeyPress(QChar& key)
{
    if (key == QLatin1Char('\r')) {
        if (!HasOption(dgAlwaysShowEditor)) {
            SetEditorMode(!EditorMode());
            key = QChar();
        }
        return;
    }
    if (!IsPrintableKey(key) || !CanEditShow())
        return;
    // Typing starts the editor; the key replaces its text.
    ShowEditor();
    if (FInplaceEdit && FInplaceEdit->isVisible()) {
        // A made-up key event carries the character into Type, so it passes the same check for
        // edit state as a key pressed in the editor itself. The key code does not matter, as the
        // text is what gets inserted.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(key));
        FInplaceEdit->Type(&typed);
        key = QChar();
    }
}

// True means the grid acts on the key and the editor's text does not get it. Left and Home leave
// the cell only with the cursor at the start and nothing selected, Right and End likewise at the
// end. Since ShowEditor selects the whole text, the first Left merely drops that selection. The
// editor must exist.
bool TmyCustomDBGrid::EditorTakes(int key, Qt::KeyboardModifiers shift) const
{
    const bool ctrl = shift & Qt::ControlModifier;
    const bool atStart = FInplaceEdit->cursorPosition() == 0 && !FInplaceEdit->hasSelectedText();
    const bool atEnd
        = FInplaceEdit->cursorPosition() == FInplaceEdit->text().size() && !FInplaceEdit->hasSelectedText();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Insert:
        return shift == Qt::NoModifier;
    case Qt::Key_Left:
    case Qt::Key_Home:
        return ctrl || atStart;
    case Qt::Key_Right:
    case Qt::Key_End:
        return ctrl || atEnd;
    case Qt::Key_Delete:
        return ctrl;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return !(shift & Qt::AltModifier);
    default:
        return false;
    }
}

void TmyCustomDBGrid::EditorKey(QKeyEvent* event)
{
    // The editor takes every key: what the grid does not move by is typed (or nothing).
    HandleKey(this, event,
        { [this](int& key, Qt::KeyboardModifiers shift) {
             if (EditorTakes(key, shift)) {
                 GridKey(key, shift);
                 key = 0;
             }
         },
            [this](QChar& key) {
                if (key == QLatin1Char('\r'))
                    KeyPress(key);
            },
            [this](QKeyEvent* typed) { FInplaceEdit->Type(typed); } });
    // Accepting stops Qt from offering the key to the parent widgets, where the grid would handle
    // it a second time.
    event->accept();
}

bool TmyCustomDBGrid::event(QEvent* event)
{
    // With dgTabs the grid keeps Tab for moving between cells (focus changes are the form's otherwise).
    if (event->type() == QEvent::KeyPress && HasOption(dgTabs)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & Qt::AltModifier) && !(key->modifiers() & Qt::ControlModifier)) {
            // QWidget::event would use Tab for a focus change before keyPressEvent saw it, hence
            // the direct call.
            keyPressEvent(key);
            return true;
        }
    }
    return QTableView::event(event);
}

void TmyCustomDBGrid::keyPressEvent(QKeyEvent* event)
{
    // Keys the grid does not take go on to its window.
    HandleKey(this, event,
        { [this](int& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); },
            [this](QChar& key) { KeyPress(key); }, [](QKeyEvent* unused) { unused->ignore(); } });
}

void TmyCustomDBGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    FocusIn(this, event);
}

void TmyCustomDBGrid::focusOutEvent(QFocusEvent* event)
{
    FocusOut(this, event);
    QTableView::focusOutEvent(event);
}

void TmyCustomDBGrid::FocusIn(QWidget* widget, QFocusEvent* event)
{
    HandleFocusIn(widget, event, [this] { DoEnter(); });
}

void TmyCustomDBGrid::FocusOut(QWidget* widget, QFocusEvent* event)
{
    // Between the grid and its editor the focus stays in the control.
    QWidget* next = QApplication::focusWidget();
    // The editor is a child of the viewport, so isAncestorOf covers it. With no focus widget at
    // all, as when the application loses the focus, the control counts as left.
    if (next && (next == this || isAncestorOf(next)))
        return;
    HandleFocusOut(widget, event, [this] { DoExit(); });
}

void TmyCustomDBGrid::DoEnter()
{
    viewport()->update();
    if (HasOption(dgAlwaysShowEditor))
        ShowEditor();
}

// On leaving the control, dgCancelOnExit drops a new record that nobody has filled in; otherwise
// pending text goes to the field. Typed text counts as filling in, even though the dataset does
// not know of it yet. The record is not posted here.
void TmyCustomDBGrid::DoExit()
{
    viewport()->update();
    if (TDataSet* dataSet = DataSet()) {
        const bool pendingText = FInplaceEdit && FInplaceEdit->isModified();
        if (HasOption(dgCancelOnExit) && dataSet->State() == dsInsert && !dataSet->Modified() && !pendingText)
            dataSet->Cancel();
        else
            UpdateData();
    }
}

} // namespace Tarquil
