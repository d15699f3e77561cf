#pragma once

#include "datasource.h"
#include "field.h"
#include "fieldtypes.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace Tarquil {

// A control's tie to a data source: it hears the dataset's changes through the virtual callbacks.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource.data(); }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The source is enabled and its dataset open.
    bool Active() const { return FActive; }
    // The dataset is in edit or insert state (and the link is not read-only).
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // Asks for edit state (the source's AutoEdit decides); returns Editing().
    bool Edit();
    // Writes the control's pending value into the record (UpdateData), once.
    void UpdateRecord();

    virtual void ActiveChanged() { }
    virtual void EditingChanged() { }
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) { }
    virtual void UpdateData() { }
    virtual void CheckBrowseMode() { }
    virtual void FocusControl(TField* /*field*/) { }

private:
    friend class TDataSource;
    QPointer<TDataSource> FDataSource;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
    void DataEvent(TDataEvent event, TField* field);
    void UpdateState();
};

// A link to one field of the source's dataset, found by FieldName when the link becomes active.
class TFieldDataLink : public TDataLink {
public:
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name);
    TField* Field() const { return FField.data(); }
    bool CanModify() const;
    // Edit state for this field: false when the field or dataset cannot be modified.
    bool Edit();
    // The control's text differs from the field's; cleared after the data-change callback.
    bool Modified() const { return FModified; }
    void Modify() { FModified = true; }
    // Shows the field's value again, dropping the control's change.
    void Reset();

    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnActiveChange;
    std::function<void()> OnUpdateData;

    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    QString FFieldName;
    QPointer<TField> FField;
    bool FModified = false;
    void UpdateField();
};

} // namespace Tarquil
