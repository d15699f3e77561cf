#pragma once

#include "controlbase.h"
#include "datacontrol.h"

#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QRadioButton;

namespace Tarquil {

// A captioned frame of radio buttons, one an item, in Columns columns filled top to bottom, the
// buttons sharing the frame's inside evenly. Created at the classic radio group size.
//
// Events (controlbase.h): OnClick after the user chose an option (not when the program sets
// ItemIndex); OnEnter and OnExit when the focus moves onto or off the group's buttons from or to
// another control (not the window's deactivation, a popup or a menu).
class TCustomRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
public:
    explicit TCustomRadioGroup(QWidget* parent = nullptr);

    const QStringList& Items() const { return FItems; }
    // New items clear the selection.
    void SetItems(const QStringList& items);
    void AddItem(const QString& item);
    // The selected item, -1 for none; a value outside the items is clamped to them.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    // 1 to 16.
    int Columns() const { return FColumns; }
    void SetColumns(int columns);
    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }
    // Whether Tab moves the focus onto the group (a click still does).
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool tabStop);
    // The button of an item; nullptr outside the items.
    QRadioButton* Button(int index) const;

    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    // Asked before the user's choice changes the selection; false keeps the selection.
    virtual bool CanModify() { return true; }
    // After the user chose an option (ItemIndex holds it): raises OnClick.
    virtual void Click();
    // After Items changed.
    virtual void ItemsChanged() { }
    // Leaving the group, before OnExit.
    virtual void DoExit() { }

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList FItems;
    std::vector<QRadioButton*> FButtons;
    int FItemIndex = -1;
    int FColumns = 1;
    bool FTabStop = true;
    bool FEntered = false;

    void RebuildButtons();
    void AddButton(int index);
    void ArrangeButtons();
    void ShowSelection();
    void ButtonClicked(int index);
};

// The unbound radio group. Each option has a value, kept as a list beside the items; Hint reads
// as the values joined by ";" (and writing it splits a text there), while Values and Value keep
// an empty value or one that holds ";" in its place.
class TRadioGroup : public TCustomRadioGroup {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TRadioGroup(QWidget* parent = nullptr)
        : TCustomRadioGroup(parent)
    {
    }

    const QStringList& Values() const { return FValues; }
    void SetValues(const QStringList& values) { FValues = values; }
    void AddValue(const QString& value) { FValues.append(value); }
    // The value of the selected option; empty without a selection or past the values.
    QString Value() const { return FValues.value(ItemIndex()); }

    QString Hint() const { return FValues.join(u';'); }
    void SetHint(const QString& hint);

private:
    QStringList FValues;
};

// The radio group bound to a field: the option whose value equals the field's text is selected
// (none when no option's does). An option's value is its entry of Values, or its caption where
// that entry is empty or missing. Choosing an option puts the dataset into edit state and writes
// the option's value into the field at once; a group that cannot edit (read-only, no field, a
// dataset that cannot be modified) keeps its selection.
class TDBRadioGroup : public TCustomRadioGroup, public TDataControl, public TControlHint {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);

    const QStringList& Values() const { return FValues; }
    void SetValues(const QStringList& values);
    void AddValue(const QString& value);
    // The value an option stands for.
    QString ButtonValue(int index) const;
    // The field's text as last shown, or the value of the option last chosen.
    QString Value() const { return FValue; }

    // After Value changed.
    TNotifyEvent OnChange;

protected:
    bool CanModify() override { return FDataLink.Edit(); }
    void Click() override;
    void ItemsChanged() override { SelectValue(); }
    void DoExit() override { FDataLink.UpdateRecord(); }

private:
    QStringList FValues;
    QString FValue;

    void SetValue(const QString& value);
    void SelectValue();
    void DataChange();
    void UpdateData();
};

} // namespace Tarquil
