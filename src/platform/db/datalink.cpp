/*
 * Passes a data source's events on to the virtual callbacks of a link, after filtering them by the
 * link's own state. UpdateState derives FActive and FEditing from the source's state and raises a
 * callback only when one of them flips; other events, apart from the field and record ones held
 * back during an update, need just an active link. The field link adds a field looked up by name,
 * and FModified, which decides whether UpdateData has anything to write. Both sides unregister: a
 * link leaves its old source before joining a new one and on destruction.
 */
#include "datalink.h"

#include "dataset.h"
#include "datasource.h"
#include "field.h"

namespace Tarquil {

TDataLink::~TDataLink()
{
    if (TDataSource* source = FDataSource.data())
        source->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == FDataSource.data())
        return;
    if (TDataSource* old = FDataSource.data())
        old->RemoveLink(this);
    FDataSource = source;
    if (source)
        source->AddLink(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value)
{
    if (value == FReadOnly)
        return;
    FReadOnly = value;
    UpdateState();
}

void TDataLink::UpdateState()
{
    const bool active = FDataSource && FDataSource->State() != dsInactive;
    if (active != FActive) {
        // The flag is stored before the callback, so a nested call to UpdateState finds no change
        // and does not repeat it.
        FActive = active;
        ActiveChanged();
    }
    // Read again because ActiveChanged may have changed the source or its state.
    const TDataSetState state = FDataSource ? FDataSource->State() : dsInactive;
    const bool editing = !FReadOnly && (state == dsEdit || state == dsInsert);
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

bool TDataLink::Edit()
{
    if (!FReadOnly && FDataSource)
        FDataSource->Edit();
    // The answer comes from the flag that the source's deUpdateState event has updated, so a
    // refused request simply returns false.
    return FEditing;
}

void TDataLink::UpdateRecord()
{
    if (FUpdating)
        return;
    // While the control writes its value, the resulting field change comes back through DataEvent,
    // which drops it as long as this flag is set; otherwise the control would be refilled in
    // mid-write.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TDataLink::DataEvent(TDataEvent event, TField* field)
{
    switch (event) {
    case deUpdateState:
        UpdateState();
        break;
    case deFieldChange:
    case deRecordChange:
        if (FActive && !FUpdating)
            RecordChanged(field);
        break;
    case deDataSetChange:
        if (FActive)
            DataSetChanged();
        break;
    case deDataSetScroll:
        if (FActive)
            DataSetScrolled(0);
        break;
    case deLayoutChange:
        if (FActive)
            LayoutChanged();
        break;
    case deUpdateRecord:
        if (FActive)
            UpdateRecord();
        break;
    case deCheckBrowseMode:
        if (FActive)
            CheckBrowseMode();
        break;
    case deFocusControl:
        if (FActive)
            FocusControl(field);
        break;
    }
}

void TFieldDataLink::SetFieldName(const QString& name)
{
    if (name == FFieldName)
        return;
    FFieldName = name;
    UpdateField();
}

void TFieldDataLink::UpdateField()
{
    TField* field = nullptr;
    if (Active() && !FFieldName.isEmpty())
        if (TDataSet* dataSet = DataSet())
            field = dataSet->FindField(FFieldName);
    // The callbacks run only if a different field was found. After a close the lookup yields null,
    // so the control is told to show nothing.
    if (field != FField.data()) {
        FField = field;
        EditingChanged();
        RecordChanged(nullptr);
    }
}

bool TFieldDataLink::CanModify() const
{
    return !ReadOnly() && FField && FField->CanModify();
}

bool TFieldDataLink::Edit()
{
    if (CanModify())
        TDataLink::Edit();
    return Editing();
}

void TFieldDataLink::Reset()
{
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::LayoutChanged()
{
    UpdateField();
    TDataLink::LayoutChanged();
}

void TFieldDataLink::RecordChanged(TField* field)
{
    // A null field stands for the whole record and always passes; a change to another field is
    // ignored.
    if (field && field != FField.data())
        return;
    if (OnDataChange)
        OnDataChange();
    // Cleared last, because a callback that fills the control may itself call Modify().
    FModified = false;
}

void TFieldDataLink::UpdateData()
{
    if (FModified) {
        // If the callback throws, FModified stays set and the value is still pending. Without a
        // bound field the change is dropped.
        if (FField && OnUpdateData)
            OnUpdateData();
        FModified = false;
    }
}

} // namespace Tarquil
