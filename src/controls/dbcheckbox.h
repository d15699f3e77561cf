#pragma once

#include "checkbox.h"
#include "datacontrol.h"

namespace Tarquil {

// The data-aware check box. A Boolean field shows as its value; any other field is checked when its
// text matches one of the ";"-separated texts of ValueChecked, unchecked when it matches one of
// ValueUnchecked (letter case ignored), grayed otherwise and when it is null. A click needs edit
// state; leaving writes null (grayed), the Boolean, or the first text of ValueChecked or
// ValueUnchecked.
class TDBCheckBox : public TCustomCheckBox, public TDataControl {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE SetValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ ValueUnchecked WRITE SetValueUnchecked)
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);

    QString ValueChecked() const { return FValueCheck; }
    void SetValueChecked(const QString& value);
    QString ValueUnchecked() const { return FValueUncheck; }
    void SetValueUnchecked(const QString& value);

protected:
    void Toggle() override;
    void KeyPress(QChar& key) override;
    void DoExit() override { FDataLink.UpdateRecord(); }

private:
    Qt::CheckState FieldState() const;
    void DataChange();
    void UpdateData();

    QString FValueCheck = QStringLiteral("True");
    QString FValueUncheck = QStringLiteral("False");
};

} // namespace Tarquil
