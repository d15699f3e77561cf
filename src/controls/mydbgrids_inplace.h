#pragma once

#include "mydbgrids.h"
#include "platform/db/datasource.h"

#include <QLineEdit>
#include <QPointer>

class QAbstractItemView;
class QStringListModel;
class QToolButton;

namespace Tarquil {

class TDataSetModel;
class TGridDropDown;

// The edit box the grid places over the current cell, with a button for the ellipsis, pick-list and
// lookup-list styles. The pick list offers the column's PickList; the lookup list the records of the
// column's LookupDataSet (its LookupResultField fields side by side, DropDownRows rows high,
// DropDownWidth pixels wide, right under the cell) and writes the chosen record's LookupKeyFields
// value into the KeyFields field of the grid's record. Each time a list closes after being open, the
// grid raises OnColCloseUp, after the write.
class TDBGridInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBGridInplaceEdit(TmyCustomDBGrid* grid);
    ~TDBGridInplaceEdit() override;

    TmyCustomDBGrid* Grid() const { return FGrid; }
    TEditStyle EditStyle() const { return FEditStyle; }
    // The lookup list is offered (the grid sets it when it decides the style).
    bool UseDataList() const { return FUseDataList; }
    // The list that drops down (pick list or lookup list), or nullptr; and whether it is open.
    QAbstractItemView* ActiveList() const;
    QWidget* ActiveListWindow() const;
    bool ListVisible() const { return FListVisible; }
    // The lookup list's window once it was first needed (hidden between drop-downs).
    QWidget* DataListWindow() const;

    // Takes the grid's editor style, list, read-only state, font and colours for the current column.
    void UpdateContents();
    // Opens the active list (nothing when none or when it is open).
    void DropDown();
    // Closes the open list; `accept` writes the chosen value. Then raises OnColCloseUp. Nothing when
    // no list is open.
    void CloseUp(bool accept);
    // A key for the open list: Enter accepts, Escape refuses, Alt+Up or Alt+Down accept, the others
    // move in the list. False when the key is not the list's.
    bool ListKey(QKeyEvent* event);
    // A key typed into the text: taken only when the grid lets the cell be changed.
    void Type(QKeyEvent* event);
    // The screen point lies on the editor's button.
    bool OverButton(const QPoint& global) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TmyCustomDBGrid* FGrid;
    QToolButton* FButton;
    TGridDropDown* FPickList = nullptr;
    TGridDropDown* FDataList = nullptr;
    QStringListModel* FPickModel = nullptr;
    TDataSetModel* FLookupModel = nullptr;
    TDataSource FLookupSource;
    TGridDropDown* FActiveList = nullptr;
    TEditStyle FEditStyle = esSimple;
    bool FUseDataList = false;
    bool FListVisible = false;

    void ButtonClicked();
    void PlaceButton();
    bool ModifyingKey(const QKeyEvent* event) const;
    TGridDropDown* PickList();
    TGridDropDown* DataList();
    void OpenDataList(TmyColumn* column);
    void OpenPickList(TmyColumn* column);
    void WriteKey(TmyColumn* column, const Value& key);
    void WritePick(const QString& text);
};

} // namespace Tarquil
