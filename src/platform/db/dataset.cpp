/*
 * Runs a cursor over rows held in a cache. Open fetches the rows and builds a view of the visible
 * ones, FCurrent names the current cache row, and moves are counted in view positions and turned
 * into rows by RowAt. Edit and the inserts gather values in FEditValues, which Post hands to
 * WriteUpdate or WriteInsert and Cancel drops; a move made during an edit settles it first through
 * CheckBrowseMode. DataEvent tells the attached data sources of changes, unless DisableControls
 * holds it back. Calculated values are kept apart from the cache: FCalcValues for the current
 * record, FRowCalc for other rows.
 */
#include "dataset.h"

#include "connection.h"
#include "datasource.h"
#include "field.h"
#include "filter.h"
#include "lookupindex.h"
#include "masterlink_p.h"
#include "platform/rtl/exceptions.h"

#include <exception>

namespace Tarquil {

namespace {

// Restores a flag when the scope ends, whatever way it ends.
struct TStateGuard {
    TDataSetState& Target;
    TDataSetState Saved;
    // Writes the state directly instead of through SetState, so no event goes out for the passing
    // state and FModified keeps its value.
    TStateGuard(TDataSetState& target, TDataSetState value)
        : Target(target)
        , Saved(target)
    {
        Target = value;
    }
    ~TStateGuard() { Target = Saved; }
};

} // namespace

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner)
{
}

TDataSet::~TDataSet()
{
    // No events while going away; a held lock is released, nothing is written.
    if (FLockHeld && FLockOwner && FConnection && FConnection->InTransaction())
        FConnection->Rollback();
    FState = dsInactive;
    FMasterLink.reset();
    const std::vector<QPointer<TDataSource>> sources = FDataSources;
    FDataSources.clear();
    for (const QPointer<TDataSource>& source : sources) {
        if (!source)
            continue;
        source->FDataSet = nullptr;
        try {
            // Handlers may run here, and an exception leaving a destructor would end the program,
            // so errors are swallowed and the next source still gets its event.
            source->DataEvent(deUpdateState, nullptr); // the links go inactive
        } catch (...) {
        }
    }
    std::vector<TField*> fields;
    fields.swap(FFields);
    for (TField* field : fields) {
        // Each field is detached before it may be deleted, so it has no way back to the dying
        // dataset. Only the fields BindFields had made (FDefaultFields) are deleted; fields added
        // from outside are just unbound.
        field->FDataSet = nullptr;
        field->FFieldNo = -1;
        if (FDefaultFields)
            delete field;
    }
}

void TDataSet::SetConnection(TConnection* connection)
{
    CheckInactive();
    // Definitions read over the former connection may not fit the new one, so they are dropped and
    // FieldDefs reads them again when asked.
    FConnection = connection;
    FFieldDefs.Clear();
    FFieldDefs.SetUpdated(false);
}

void TDataSet::CheckActive() const
{
    if (FState == dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckInactive() const
{
    // The opening state passes too, so that AddField works while OpenCursor is still running.
    if (FState != dsInactive && FState != dsOpening)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

TConnection* TDataSet::RequireConnection() const
{
    // Asks Opened and not Connected: a MySQL connection found lost still passes, because the next
    // statement reopens it.
    if (!FConnection || !FConnection->Opened())
        throw EDatabaseError(QStringLiteral("%1: No database connection").arg(Name()));
    return FConnection;
}

void TDataSet::SetState(TDataSetState state)
{
    // Setting the state already in force sends nothing. Code that has prepared a state silently
    // therefore puts the old value back before calling this: Open writes dsInactive and then calls
    // SetState(dsBrowse), so that the links hear of it.
    if (FState == state)
        return;
    FState = state;
    FModified = false;
    DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent event, TField* field)
{
    // Recalculation and the field's own OnChange come before the disable check, so they run even
    // while the controls are disabled.
    if (event == deFieldChange && field) {
        if (field->FieldKind() == fkData && AutoCalcFields && OnCalcFields)
            CalculateFields();
        if (field->OnChange)
            field->OnChange(field);
    }
    if (FDisableCount > 0) {
        // Events are dropped while disabled, but a close or a layout change is remembered. After
        // Close and Open inside one disabled stretch the state is dsBrowse at both ends, and only
        // the stored deLayoutChange tells the links that the fields may be others.
        if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange)
            FEnableEvent = deLayoutChange;
        return;
    }
    if (FDataSources.empty())
        return;
    // Sources may go away inside a handler: walk a copy of weak handles.
    const std::vector<QPointer<TDataSource>> sources = FDataSources;
    for (const QPointer<TDataSource>& source : sources)
        if (source)
            source->DataEvent(event, field);
}

void TDataSet::DisableControls()
{
    // Calls nest, and only the outermost one records the state that EnableControls compares with
    // later.
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls()
{
    if (FDisableCount == 0)
        return;
    if (--FDisableCount > 0)
        return;
    // The state is announced only when it differs from the one at the outermost DisableControls.
    // The stored data event follows only when the dataset was open at both ends; if it was opened
    // or closed meanwhile, deUpdateState alone carries the news.
    if (FState != FDisableState)
        DataEvent(deUpdateState);
    if (FDisableState != dsInactive && FState != dsInactive)
        DataEvent(FEnableEvent);
}

void TDataSet::AddDataSource(TDataSource* source)
{
    FDataSources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source)
{
    // Handles whose source is already destroyed are swept out along with the one asked for.
    std::erase_if(FDataSources, [source](const QPointer<TDataSource>& s) { return !s || s == source; });
}

// Lifecycle

void TDataSet::SetActive(bool value)
{
    if (value)
        Open();
    else
        Close();
}

void TDataSet::Open()
{
    if (Active())
        return;
    Fire(BeforeOpen);
    {
        // The guard puts dsInactive back when the block ends, also after a failure, so a failed
        // fetch leaves a closed dataset and no event about it.
        TStateGuard opening(FState, dsOpening);
        try {
            BindMaster();
            OpenCursor();
            CompileFilter();
        } catch (...) {
            CloseCursor();
            throw;
        }
    }
    // The view is built in browse state because GetFieldValue answers null for every field while
    // the state is dsOpening or dsInactive.
    FState = dsBrowse;
    try {
        RebuildView();
    } catch (...) {
        FState = dsInactive;
        CloseCursor();
        throw;
    }
    DataChanged();
    // An empty result leaves FCurrent at -1 with FBof and FEof both true.
    FCurrent = VisibleCount() > 0 ? RowAt(0) : -1;
    FBof = true;
    FEof = VisibleCount() == 0;
    try {
        CalculateFields();
    } catch (...) {
        // Open all the same, and the links told so; the handler's error goes to the caller.
        FState = dsInactive;
        SetState(dsBrowse);
        throw;
    }
    FState = dsInactive;
    SetState(dsBrowse);
    Fire(AfterOpen);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    // A pending edit is not posted: its lock is released as not written, and CloseCursor clears
    // its buffer. The links hear of the close while the state is already dsInactive, so fields
    // they read then are null.
    Fire(BeforeClose);
    if (FLockHeld)
        ReleaseLock(false);
    SetState(dsInactive);
    CloseCursor();
    Fire(AfterClose);
}

void TDataSet::CloseCursor()
{
    // Also cleans up after a failed Open, so it must cope with a cursor that was only partly set
    // up. FFieldDefs stays as it is.
    FCache.Clear();
    ClearBuffers();
    FCalcValues.clear();
    FFilter.reset();
    FFindFilter.reset();
    FView.clear();
    FViewActive = false;
    DataChanged();
    FCurrent = -1;
    FBof = FEof = true;
    FCanWrite = false;
    if (FDefaultFields) {
        std::vector<TField*> fields;
        // The list is emptied and the flags reset before the first delete, so FFields does not
        // point to a deleted field at any moment.
        fields.swap(FFields);
        FDefaultFields = false;
        FHasCalcFields = false;
        for (TField* field : fields) {
            field->FDataSet = nullptr;
            delete field;
        }
    } else {
        for (TField* field : FFields)
            field->FFieldNo = -1;
    }
}

void TDataSet::RefetchRows()
{
    const bool defaults = FDefaultFields;
    FDefaultFields = false; // keep the field objects across the new fetch
    // An error is carried out of the guarded block instead of being handled there: the guard would
    // overwrite a state set inside it, and the failure path below has to end in dsInactive.
    std::exception_ptr failure;
    {
        TStateGuard opening(FState, dsOpening);
        FCache.Clear();
        try {
            OpenCursor();
            CompileFilter();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Must be back before the failure path, since CloseCursor deletes the default fields only when
    // this flag is set.
    FDefaultFields = defaults;
    if (!failure) {
        try {
            RebuildView();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // What was shown is gone: the dataset closes rather than show a half-read result.
        if (FLockHeld)
            ReleaseLock(false);
        SetState(dsInactive);
        CloseCursor();
        std::rethrow_exception(failure);
    }
    DataChanged();
}

void TDataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeRefresh);
    // Both ways of finding the place again are taken before the rows are replaced: the key first,
    // the record number as a fallback.
    const std::vector<Value> keys = CurrentKeyValues();
    const int recNo = RecNo();
    RefetchRows();
    int row = keys.empty() ? -1 : FindRowByKey(keys);
    // The record may be gone or no longer visible; then the cursor stays at about the same place.
    // With RecNo 5 and three rows left, 4 is clamped to 2, the last row; RecNo 0 gives the first
    // row.
    if (PositionOf(row) < 0)
        row = VisibleCount() > 0 ? RowAt(std::clamp(recNo - 1, 0, VisibleCount() - 1)) : -1;
    FCurrent = row;
    FBof = PositionOf(FCurrent) <= 0;
    FEof = VisibleCount() == 0;
    CalculateFields();
    DataEvent(deDataSetChange);
    Fire(AfterRefresh);
}

// Fields

void TDataSet::FieldIndexError(int index)
{
    throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TField* TDataSet::FindField(const QString& name) const
{
    // Letter case folds one code unit to one, so names of other lengths never match.
    for (TField* field : FFields)
        if (field->FieldName().size() == name.size()
            && field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* field = FindField(name);
    if (!field)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return field;
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (TField* field : FFields)
        names << field->FieldName();
    return names;
}

TFieldDefs& TDataSet::FieldDefs()
{
    if (!Active() && !FFieldDefs.Updated()) {
        // Read into a local first, so that when ReadFieldDefs raises, the old definitions stay and
        // the next call tries again.
        TFieldDefs defs;
        ReadFieldDefs(defs);
        FFieldDefs = defs;
        FFieldDefs.SetUpdated(true);
    }
    return FFieldDefs;
}

void TDataSet::AddField(TField* field)
{
    CheckInactive();
    FFields.push_back(field);
    CountCalcFields();
}

void TDataSet::RemoveField(TField* field)
{
    std::erase(FFields, field);
    CountCalcFields();
}

void TDataSet::CountCalcFields()
{
    // Lookup fields count as well as calculated ones. The flag lets CalculateFields and MoveBy
    // skip work, so it has to follow each change of FFields.
    FHasCalcFields = std::any_of(
        FFields.begin(), FFields.end(), [](const TField* field) { return field->FieldKind() != fkData; });
}

void TDataSet::BindFields()
{
    // Without fields added beforehand, one is created for each column, and the flag records that
    // the dataset must delete them on closing.
    if (FFields.empty()) {
        FDefaultFields = true;
        for (const TFieldDef& def : FFieldDefs.ItemsRef())
            def.CreateField(this, this);
    }
    for (TField* field : FFields) {
        field->FFieldNo = -1;
        if (field->FieldKind() != fkData)
            continue;
        const int column = FFieldDefs.IndexOf(field->FieldName());
        if (column < 0)
            throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name(), field->FieldName()));
        // The index in FFieldDefs is also the column index in the cache and the edit buffer.
        // Calculated and lookup fields keep -1; a data field without a matching column makes the
        // binding fail.
        field->FFieldNo = column;
        const TFieldDef& def = FFieldDefs.Items(column);
        field->SetFixedChar(def.FixedChar);
        field->SetIsKey(def.IsKey);
        field->SetAutoGenerated(def.AutoGenerated);
    }
}

// Cursor

int TDataSet::RecordCount() const
{
    return Active() ? VisibleCount() : 0;
}

bool TDataSet::IsEmpty() const
{
    // A record being inserted counts although it is not among the visible rows yet.
    return !Active() || (VisibleCount() == 0 && FState != dsInsert);
}

int TDataSet::RecNo() const
{
    // Numbers start at 1; 0 means closed, no current record, or a new record that has no place
    // yet.
    if (!Active() || FCurrent < 0 || FState == dsInsert)
        return 0;
    return PositionOf(FCurrent) + 1;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    if (VisibleCount() == 0)
        return;
    recNo = std::clamp(recNo, 1, VisibleCount());
    const int position = PositionOf(FCurrent);
    // Asking for the same record during an edit goes on to MoveBy(0), whose CheckBrowseMode posts
    // or cancels the edit.
    if (recNo - 1 == position && FState == dsBrowse)
        return;
    // The current record is not in the view, so there is no distance to move by and the cursor is
    // placed directly.
    if (position < 0) {
        CheckBrowseMode();
        DoBeforeScroll();
        FCurrent = RowAt(recNo - 1);
        FBof = FEof = false;
        CalculateFields();
        DataEvent(deDataSetChange);
        DoAfterScroll();
        return;
    }
    MoveBy(recNo - 1 - position);
}

// The cursor on the first visible record (or none), calculated, announced and scrolled to.
void TDataSet::SettleOnFirstVisible()
{
    FCurrent = VisibleCount() > 0 ? RowAt(0) : -1;
    FBof = true;
    FEof = VisibleCount() == 0;
    CalculateFields();
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    DoBeforeScroll();
    SettleOnFirstVisible();
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    DoBeforeScroll();
    FCurrent = VisibleCount() > 0 ? RowAt(VisibleCount() - 1) : -1;
    // Set at once here, while a MoveBy that lands exactly on the last record leaves FEof false
    // until a further step is tried.
    FEof = true;
    FBof = VisibleCount() == 0;
    CalculateFields();
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    // Browsing with nothing attached, CheckBrowseMode has nothing to do: a walk skips it.
    if (FState != dsBrowse || !FDataSources.empty())
        CheckBrowseMode();
    // Once an end has been hit, further steps that way return 0 without scroll handlers or events.
    if (distance == 0 || (distance > 0 && FEof) || (distance < 0 && FBof))
        return 0;
    FBof = FEof = false;
    DoBeforeScroll();
    const int count = VisibleCount();
    const int position = PositionOf(FCurrent);
    // The result is the distance really covered. With 10 rows at position 7, MoveBy(5) aims at 12,
    // is cut to 9, sets FEof and returns 2. MoveBy(1) from the last row returns 0 but sets FEof,
    // which is what ends a loop that runs until then. From position -1, a step of 1 lands on the
    // first row.
    int target = position + distance;
    if (target >= count) {
        target = count - 1;
        FEof = true;
    }
    if (target < 0) {
        target = count > 0 ? 0 : -1;
        FBof = true;
    }
    if (count == 0)
        FBof = FEof = true;
    const int moved = target - position;
    FCurrent = target >= 0 ? RowAt(target) : -1;
    if (moved != 0) {
        // Leftover values are checked as well as the flag, so that CalculateFields clears them
        // once the last calculated field is gone.
        if (FHasCalcFields || !FCalcValues.empty())
            CalculateFields();
        if (!FDataSources.empty() || FDisableCount > 0)
            DataEvent(deDataSetScroll);
    }
    DoAfterScroll();
    return moved;
}

// Editing

bool TDataSet::CanModify() const
{
    return Active() && !FReadOnly && FCanWrite;
}

void TDataSet::SetReadOnly(bool value)
{
    FReadOnly = value;
}

void TDataSet::ClearBuffers()
{
    // An empty FEditValues is itself a signal: GetFieldValue takes a filled one during
    // dsCalcFields to mean that an edit is under way.
    FEditValues.clear();
    FEditModified.clear();
    FInsertAt = -1;
}

void TDataSet::LoadEditBuffer()
{
    // Callers set FState first: dsEdit copies the current row into the buffer, while dsInsert
    // leaves each column null.
    const int columns = FCache.ColumnCount();
    FEditValues.assign(size_t(columns), Value::Null());
    FEditModified.assign(size_t(columns), false);
    if (FState == dsEdit && FCurrent >= 0)
        for (int c = 0; c < columns; ++c)
            FEditValues[size_t(c)] = CellValue(c, FCurrent);
}

void TDataSet::RunWithErrorHandler(const TDataSetErrorEvent& handler, const std::function<void()>& action)
{
    // Repeats the action for as long as the handler answers daRetry and the dataset is still in an
    // edit, insert or browse state. Otherwise the error goes on to the caller, with whatever the
    // handler changed in it, since it was passed by reference. Exceptions other than
    // EDatabaseError skip the handler.
    for (;;) {
        try {
            action();
            return;
        } catch (EDatabaseError& error) {
            TDataAction what = daFail;
            if (handler)
                handler(this, error, what);
            if (what == daAbort)
                Abort();
            if (what == daRetry && (FState == dsEdit || FState == dsInsert || FState == dsBrowse))
                continue;
            throw;
        }
    }
}

void TDataSet::Append()
{
    StartInsert(true);
}

void TDataSet::Insert()
{
    StartInsert(false);
}

// Append puts the new record after the last, Insert before the current one.
void TDataSet::StartInsert(bool append)
{
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    Fire(BeforeInsert);
    DoBeforeScroll();
    FInsertAppend = append;
    // A row index in the cache, not a view position: with 5 cached rows Append gives 5, and Insert
    // gives the current row, or 0 when there is none. FCurrent itself stays on the old record, so
    // Cancel can return to it.
    FInsertAt = append ? FCache.RowCount() : (FCurrent < 0 ? 0 : FCurrent);
    const int savedCurrent = FCurrent;
    const bool savedBof = FBof, savedEof = FEof;
    // LoadEditBuffer needs the insert state to give a blank record. The state then goes back to
    // dsBrowse so that SetState sees a change and announces it with the buffer already filled.
    FState = dsInsert;
    LoadEditBuffer();
    FillFromMaster();
    FCalcValues.assign(FFields.size(), Value::Null());
    FState = dsBrowse;
    SetState(dsInsert);
    try {
        Fire(OnNewRecord);
    } catch (...) {
        ClearBuffers();
        FCurrent = savedCurrent;
        FBof = savedBof;
        FEof = savedEof;
        SetState(dsBrowse);
        CalculateFields();
        throw;
    }
    // Values set by FillFromMaster and OnNewRecord do not count as changes, so CheckBrowseMode
    // cancels a new record nobody touched instead of posting it.
    FModified = false;
    FBof = false;
    FEof = append;
    DataEvent(deDataSetChange);
    Fire(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Edit()
{
    if (FState == dsEdit || FState == dsInsert)
        return;
    CheckActive();
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (VisibleCount() == 0 || FCurrent < 0) {
        Append();
        return;
    }
    Fire(BeforeEdit);
    // The lock comes before the buffer is filled and the state changes, so a refused lock leaves
    // the dataset browsing with nothing to undo.
    RunWithErrorHandler(OnEditError, [this] {
        if (PessimisticLocking())
            LockCurrentRow();
    });
    FState = dsEdit;
    LoadEditBuffer();
    FState = dsBrowse;
    SetState(dsEdit);
    DataEvent(deRecordChange);
    Fire(AfterEdit);
}

void TDataSet::UpdateRecord()
{
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    DataEvent(deUpdateRecord);
}

void TDataSet::CheckRequiredFields()
{
    for (TField* field : FFields) {
        if (field->FieldKind() != fkData || !field->Required() || field->ReadOnly() || field->AutoGenerated())
            continue;
        if (field->IsNull())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(field->DisplayName()));
    }
}

void TDataSet::Post()
{
    // Lets the controls write their pending values first. It raises when nothing is being edited;
    // dsSetKey passes it, and the next check then ends the call.
    UpdateRecord();
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    Fire(BeforePost);
    if (FState != dsEdit && FState != dsInsert)
        return; // the handler cancelled
    CheckRequiredFields();
    // The state is tested again on each try because OnPostError may have cancelled the edit before
    // asking for a retry; then EAbort ends it quietly. When the write fails for good, state and
    // buffer are untouched, so the user can correct the record and post again.
    RunWithErrorHandler(OnPostError, [this] {
        if (FState == dsInsert)
            WriteInsert();
        else if (FState == dsEdit)
            WriteUpdate();
        else
            throw EAbort();
    });
    if (FLockHeld)
        ReleaseLock(true);
    const bool inserted = FState == dsInsert;
    ClearBuffers();
    if (inserted)
        ViewInserted(FCurrent);
    // Calculated values stored for this row come from its old contents.
    if (FCurrent >= 0)
        FRowCalc.erase(FCache.RowId(FCurrent));
    DataChanged();
    SetState(dsBrowse);
    FBof = FEof = false;
    CalculateFields();
    DataEvent(deDataSetChange);
    Fire(AfterPost);
}

void TDataSet::Cancel()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    Fire(BeforeCancel);
    const bool wasInsert = FState == dsInsert;
    if (FLockHeld)
        ReleaseLock(false);
    ClearBuffers();
    SetState(dsBrowse);
    // StartInsert changed both flags for the new record, so they are worked out again from the
    // record the cursor never left. A cancelled edit did not touch them.
    if (wasInsert) {
        FBof = PositionOf(FCurrent) <= 0;
        FEof = VisibleCount() == 0;
    }
    CalculateFields();
    DataEvent(deDataSetChange);
    Fire(AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    // A new record has not been stored yet, so dropping its buffer is all there is to delete.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (VisibleCount() == 0 || FCurrent < 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    DataEvent(deCheckBrowseMode);
    Fire(BeforeDelete);
    DoBeforeScroll();
    RunWithErrorHandler(OnDeleteError, [this] { WriteDelete(); });
    if (FLockHeld)
        ReleaseLock(true);
    ClearBuffers();
    // Position and row id are taken while the row still exists. The following record then moves
    // into the same position; after deleting the last of five, position 4 is cut to 3, the new
    // last record.
    int position = PositionOf(FCurrent);
    FRowCalc.erase(FCache.RowId(FCurrent));
    FCache.RemoveRow(FCurrent);
    ViewRemoved(FCurrent);
    DataChanged();
    const int count = VisibleCount();
    if (position >= count)
        position = count - 1;
    FCurrent = position >= 0 ? RowAt(position) : -1;
    FBof = position <= 0;
    FEof = count == 0 || position == count - 1;
    FState = dsBrowse;
    FModified = false;
    // Sent directly because SetState would stay silent when the state was dsBrowse already, as it
    // is for a delete without an edit.
    DataEvent(deUpdateState);
    CalculateFields();
    DataEvent(deDataSetChange);
    Fire(AfterDelete);
    DoAfterScroll();
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (FState == dsEdit || FState == dsInsert) {
        // Text still pending in a control reaches the record here and sets FModified, so it must
        // come before the choice between Post and Cancel. An error from Post goes up and stops the
        // move that called this.
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
    }
}

// Field values

void TDataSet::CalculateFields()
{
    if (!FHasCalcFields) {
        FCalcValues.clear();
        return;
    }
    // Starts from nulls, so a field the handler leaves alone does not keep the previous record's
    // value.
    FCalcValues.assign(FFields.size(), Value::Null());
    if (!OnCalcFields || FState == dsInactive)
        return;
    if (FState != dsInsert && FCurrent < 0)
        return;
    // The current record's values, whatever row context is in force.
    const int context = FContextRow;
    FContextRow = -1;
    try {
        TStateGuard calc(FState, dsCalcFields);
        OnCalcFields(this);
    } catch (...) {
        FContextRow = context;
        throw;
    }
    FContextRow = context;
}

Value TDataSet::GetFieldValue(const TField* field) const
{
    // FContextRow chooses the record read below: -1 the current one, 0 or more that cache row, -2
    // none at all, which makes each field null.
    if (FState == dsInactive || FState == dsOpening)
        return Value::Null();
    // The current record being edited reads its edit buffer even inside a row context.
    const int context = FContextRow >= 0 && FContextRow == FCurrent && FState == dsEdit ? -1 : FContextRow;
    if (context == -2)
        return Value::Null();
    if (field->FieldKind() == fkLookup)
        return const_cast<TDataSet*>(this)->LookupFieldValue(field);
    if (field->FieldKind() != fkData) {
        const int index = field->Index();
        if (index < 0)
            return Value::Null();
        // Values of another row come from RowCalcValues, except for the row OnCalcFields is
        // working on right now: its values are just being built in FCalcValues.
        if (context >= 0 && context != FCalcBusyRow) {
            const std::vector<Value>& values = const_cast<TDataSet*>(this)->RowCalcValues(context);
            return size_t(index) < values.size() ? values[size_t(index)] : Value::Null();
        }
        if (size_t(index) >= FCalcValues.size())
            return Value::Null();
        return FCalcValues[size_t(index)];
    }
    const int column = field->FFieldNo;
    if (column < 0)
        return Value::Null();
    if (context >= 0)
        return context < FCache.RowCount() ? CellValue(column, context) : Value::Null();
    // A calculation that runs during an edit must see the unsaved values, and by then the state is
    // dsCalcFields, so the filled buffer tells.
    const bool editing
        = FState == dsEdit || FState == dsInsert || (FState == dsCalcFields && !FEditValues.empty());
    if (editing && size_t(column) < FEditValues.size())
        return FEditValues[size_t(column)];
    if (FCurrent < 0 || FCurrent >= FCache.RowCount())
        return Value::Null();
    return CellValue(column, FCurrent);
}

Value TDataSet::RowValue(int row, const TField* field)
{
    if (!Active() || !field)
        return Value::Null();
    // The current record goes the normal way, so its unsaved edits show. For other rows data
    // fields come straight from the cache, and only calculated and lookup fields need the row
    // context set for the call.
    if (row == CurrentRow() && FContextRow < 0)
        return GetFieldValue(field);
    if (row < 0 || row >= FCache.RowCount())
        return Value::Null();
    if (field->FieldKind() == fkData)
        return field->FFieldNo < 0 ? Value::Null() : CellValue(field->FFieldNo, row);
    const int saved = FContextRow;
    FContextRow = row;
    try {
        Value result = GetFieldValue(field);
        FContextRow = saved;
        return result;
    } catch (...) {
        FContextRow = saved;
        throw;
    }
}

const std::vector<Value>& TDataSet::RowCalcValues(int row)
{
    static const std::vector<Value> none;
    // Stored by row id, because row indexes shift when a row is removed.
    const int64_t id = FCache.RowId(row);
    auto found = FRowCalc.find(id);
    if (found != FRowCalc.end())
        return found->second;
    // Calculations for rows do not nest: a handler that reads a calculated field of yet another
    // row gets the empty list, which GetFieldValue turns into null.
    if (!OnCalcFields || FCalcBusyRow >= 0)
        return none;
    // OnCalcFields runs on that row; the current record's values stay untouched.
    std::vector<Value> saved(FFields.size(), Value::Null());
    // After the swap the handler writes into nulls, while the current record's values wait in
    // saved until restore swaps them back. The result is therefore copied out before restore runs.
    saved.swap(FCalcValues);
    const int savedContext = FContextRow;
    FContextRow = row;
    FCalcBusyRow = row;
    auto restore = [&] {
        FCalcBusyRow = -1;
        FContextRow = savedContext;
        FCalcValues.swap(saved);
    };
    try {
        TStateGuard calc(FState, dsCalcFields);
        OnCalcFields(this);
    } catch (...) {
        // Nothing is stored after an error, so the next read calls the handler again.
        restore();
        throw;
    }
    std::vector<Value> values = FCalcValues;
    restore();
    return FRowCalc.emplace(id, std::move(values)).first->second;
}

void TDataSet::SetFieldValue(TField* field, const Value& value)
{
    const bool calcState = FState == dsCalcFields;
    const bool calculated = field->FieldKind() == fkCalculated;
    if (field->FieldKind() == fkLookup)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    // Calculated fields are written only by OnCalcFields, data fields only in edit or insert state.
    if (calculated ? !calcState : !(FState == dsEdit || FState == dsInsert))
        throw EDatabaseError(calculated
                ? QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName())
                : QStringLiteral("Dataset not in edit or insert mode"));
    // A column whose definition names no base column has nothing to be written back to, so it is
    // refused like a read-only field.
    const bool computed = !calculated && field->FFieldNo >= 0
        && FFieldDefs.ItemsRef()[size_t(field->FFieldNo)].BaseColumn.isEmpty();
    if (!calcState && (field->ReadOnly() || computed))
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    // Converted before anything is touched, so a value that does not convert changes nothing.
    const Value converted = field->Convert(value);
    Value* slot = nullptr;
    if (calculated) {
        const int index = field->Index();
        if (index < 0)
            return;
        if (FCalcValues.size() < FFields.size())
            FCalcValues.resize(FFields.size(), Value::Null());
        slot = &FCalcValues[size_t(index)];
    } else {
        const int column = field->FFieldNo;
        if (column < 0 || size_t(column) >= FEditValues.size())
            throw EDatabaseError(
                QStringLiteral("Field '%1' is not bound to a column").arg(field->FieldName()));
        slot = &FEditValues[size_t(column)];
    }
    const Value old = *slot;
    *slot = converted;
    if (calcState)
        return;
    // The new value is already in place, so the handler reads it through the field. If it raises,
    // the old value returns and neither FEditModified nor FModified is set.
    if (field->OnValidate) {
        try {
            field->OnValidate(field);
        } catch (...) {
            *slot = old;
            throw;
        }
    }
    if (!calculated)
        FEditModified[size_t(field->FFieldNo)] = true;
    // Set without comparing old and new, so assigning an equal value also makes CheckBrowseMode
    // post the record.
    FModified = true;
    DataEvent(deFieldChange, field);
}

} // namespace Tarquil
