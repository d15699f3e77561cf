#pragma once

#include "checkbox.h"
#include "fieldtext.h"
#include "platform/db/datalink.h"

namespace Tarquil {

// The data-aware check box. A Boolean field shows as its value; any other field is checked when its
// text matches one of the ";"-separated texts of ValueChecked, unchecked when it matches one of
// ValueUnchecked (letter case ignored), grayed otherwise and when it is null. A click needs edit
// state; leaving writes null (grayed), the Boolean, or the first text of ValueChecked or
// ValueUnchecked.
class TDBCheckBox : public TCustomCheckBox {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE SetValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ ValueUnchecked WRITE SetValueUnchecked)
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
    QString DataField() const { return FDataLink.FieldName(); }
    void SetDataField(const QString& name) { FDataLink.SetFieldName(name); }
    TField* Field() const { return FDataLink.Field(); }
    bool ReadOnly() const { return FDataLink.ReadOnly(); }
    void SetReadOnly(bool value) { FDataLink.SetReadOnly(value); }
    QString ValueChecked() const { return FValueCheck; }
    void SetValueChecked(const QString& value);
    QString ValueUnchecked() const { return FValueUncheck; }
    void SetValueUnchecked(const QString& value);
    TFieldDataLink& DataLink() { return FDataLink; }

protected:
    void Toggle() override;
    void KeyPress(QChar& key) override;
    void DoExit() override { FDataLink.UpdateRecord(); }

private:
    QObject* DataSourceObject() const;
    void SetDataSourceObject(QObject* source) { SetDataSource(AsDataSource(source)); }
    Qt::CheckState FieldState() const;
    void DataChange();
    void UpdateData();

    TFieldDataLink FDataLink;
    QString FValueCheck = QStringLiteral("True");
    QString FValueUncheck = QStringLiteral("False");
};

} // namespace Tarquil
