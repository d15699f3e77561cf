#pragma once

#include "datacontrol.h"
#include "edit.h"
#include "fieldtext.h"
#include "inputcontrol.h"
#include "speedbutton.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>

#include <memory>
#include <vector>

namespace Tarquil {

class TDBLookupCombo;

enum TDBLookupListOption : unsigned { loColLines = 1, loRowLines = 2, loTitles = 4 };
using TDBLookupListOptions = unsigned;

enum TDBLookupComboStyle { csDropDown, csDropDownList };

// A list of the records of a lookup dataset (its LookupSource) whose chosen row gives a key value
// (`Value`, the text of LookupField) and a display value (the text of the first field of
// LookupDisplay), written into the field of the list's own data source.
//
// Columns: the fields named in LookupDisplay (";"-separated) in order, or the key field alone; the
// last column fills the width when that leaves at least 15 pixels, and always when it is the only
// one. Rows are painted from the lookup dataset's record cache: painting never moves its cursor.
// The row whose key text equals Value is highlighted, or the current record's while the user
// selects with the mouse. Up, Down, PgUp and PgDn move the lookup dataset's cursor and, when the
// list can edit, choose that record; a click (press, drag, release) chooses the row released on.
// Without a data source the list can always edit; with one, only while the source is editing.
//
// The data source and the lookup source may not be the same nor share their dataset:
// EInvalidOperation "Unable to use duplicate DataSource and LookupSource". A key field or first
// display field that the lookup dataset lacks: EInvalidOperation "Field '%s' not found".
class TDBLookupList : public TInputControl<QAbstractScrollArea>, public TDataControl {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QObject* LookupSource READ LookupSourceObject WRITE SetLookupSourceObject)
    Q_PROPERTY(QString LookupDisplay READ LookupDisplay WRITE SetLookupDisplay)
    Q_PROPERTY(QString LookupField READ LookupField WRITE SetLookupField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    Q_PROPERTY(QString DisplayValue READ DisplayValue WRITE SetDisplayValue)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TDBLookupList(QWidget* parent = nullptr);
    ~TDBLookupList() override;

    void SetDataSource(TDataSource* source) override;
    TDataSource* LookupSource() const;
    void SetLookupSource(TDataSource* source);
    QString LookupDisplay() const { return FLookupDisplay; }
    void SetLookupDisplay(const QString& names);
    QString LookupField() const { return FLookupField; }
    void SetLookupField(const QString& name);
    TDBLookupListOptions Options() const { return FOptions; }
    void SetOptions(TDBLookupListOptions options);

    // The key value; setting it clears the display value unless the key field is the display
    // field (the list does not search for the key).
    QString Value() const { return FValue; }
    void SetValue(const QString& value);
    QString DisplayValue() const { return FDisplayValue; }
    // With the key field as the display field the value follows; otherwise both are cleared.
    void SetDisplayValue(const QString& value);

    TDataSet* LookupDataSet() const;
    TField* ValueField() const { return FValueFld.data(); }
    TField* DisplayField() const { return FDisplayFld.data(); }
    int ColumnCount() const { return int(FColumns.size()); }
    TField* ColumnField(int column) const;
    int ColumnWidth(int column) const;

    // Geometry the drop-down is computed from: a data row's height without its line, the line (1
    // with loRowLines), the title row (1 with loTitles), the data rows the list has (the lookup
    // dataset's records, at least 1) and those that fit in the client area.
    int RowHeight() const;
    int RowLine() const { return (FOptions & loRowLines) ? 1 : 0; }
    int TitleOffset() const { return FTitleOffset; }
    int RowCount() const;
    int VisibleRowCount() const;
    // The first record shown (0-based among the visible records).
    int TopRow() const;
    // The record shown highlighted (0-based), -1 when none of the rows shown is.
    int HighlightedRow() const;

    TNotifyEvent OnListClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar& key) override;
    void DoEnter() override;
    void DoExit() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    virtual bool CanEdit() const;
    // A press on a data row: the field link is to enter edit state.
    virtual void BeginSelect();
    // A row was chosen.
    virtual void ListClick();
    // The lookup dataset opened or closed.
    virtual void LookupActiveChanged();
    // Moves the lookup dataset as a grid key does; true for the keys it takes.
    bool MoveByKey(int key);
    // Called from the combo's keys: a moving key goes to the list.
    void NavigateKey(int key);

    bool Selecting() const { return FInCellSelect; }
    // The visible record at a point of the viewport (-1 above the data rows or past the last).
    int RowAt(const QPoint& point) const;
    void EndSelect();

private:
    class TLookupLink;
    friend class TLookupLink;
    friend class TDBLookupCombo;

    std::unique_ptr<TLookupLink> FLookupLink;
    QString FLookupDisplay;
    QString FLookupField;
    QPointer<TField> FDisplayFld;
    QPointer<TField> FValueFld;
    std::vector<QPointer<TField>> FColumns;
    std::vector<int> FWidths;
    QString FValue;
    QString FDisplayValue;
    TDBLookupListOptions FOptions = 0;
    int FTitleOffset = 0;
    bool FInCellSelect = false;
    QPoint FSelectPoint;
    QBasicTimer FSelectTimer;

    QObject* LookupSourceObject() const;
    void SetLookupSourceObject(QObject* source) { SetLookupSource(qobject_cast<TDataSource*>(source)); }
    // Finds the fields again; raises for a missing key or first display field when `report`.
    void Rebuild(bool report);
    void LayoutColumns();
    void UpdateScrollRange();
    void ScrollToCurrent();
    int CurrentRow() const;
    void SelectRowAt(const QPoint& point);
    void DataChange();
    // Sets the value without the duplicate check.
    void AssignValue(const QString& value);
};

// The drop-down list of a lookup combo: a pop-up window over the combo's LookupSource; it never
// takes the focus (keys typed while it is open go to the combo). Releasing the mouse on it closes
// it; a press outside closes it too.
class TPopupGrid : public TDBLookupList {
    Q_OBJECT
public:
    explicit TPopupGrid(TDBLookupCombo* combo);

    TDBLookupCombo* Combo() const { return FCombo.data(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

    bool CanEdit() const override;
    void BeginSelect() override;
    void LookupActiveChanged() override;

private:
    friend class TDBLookupCombo;
    QPointer<TDBLookupCombo> FCombo;
    bool FPressed = false; // a press began on the list, or a drag from the combo reached it
};

// The combo's drop-down button, showing the combo box arrow: a press focuses the combo (nothing
// more when it cannot take the focus), then opens or closes its list.
class TComboButton : public TSpeedButton {
    Q_OBJECT
public:
    explicit TComboButton(TDBLookupCombo* combo, QWidget* parent);

private:
    QPointer<TDBLookupCombo> FCombo;
};

// An edit with a drop-down button that opens a TPopupGrid under it, writing the chosen key into
// its own field and showing the display text.
//
// Text mode (no data source, or the key field is the display field and Style is csDropDown): the
// text is typed and is the value; typing locates the first record beginning with it (letter case
// ignored) while the list is open, and the characters ".", "0"-"9", letters and "_" open it.
// Otherwise list mode: the text is the chosen record's display value and cannot be typed.
//
// Closing the list (CloseUp, Esc, the button, a click outside, the window losing activation)
// writes the field, then raises OnCloseUp: in text mode the text, in edit state (a field that
// cannot enter edit state is not written); in list mode the chosen value, and nothing when no row
// was chosen while the list was open. A combo narrower than 21 pixels never opens its list.
class TDBLookupCombo : public TCustomEdit, public TDataControl {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QObject* LookupSource READ LookupSourceObject WRITE SetLookupSourceObject)
    Q_PROPERTY(QString LookupDisplay READ LookupDisplay WRITE SetLookupDisplay)
    Q_PROPERTY(QString LookupField READ LookupField WRITE SetLookupField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
    Q_PROPERTY(int DropDownWidth READ DropDownWidth WRITE SetDropDownWidth)
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    Q_PROPERTY(QString DisplayValue READ DisplayValue WRITE SetDisplayValue)
public:
    explicit TDBLookupCombo(QWidget* parent = nullptr);
    ~TDBLookupCombo() override;

    void SetDataSource(TDataSource* source) override;
    TDataSource* LookupSource() const { return FGrid->LookupSource(); }
    void SetLookupSource(TDataSource* source);
    QString LookupDisplay() const { return FGrid->LookupDisplay(); }
    void SetLookupDisplay(const QString& names);
    QString LookupField() const { return FGrid->LookupField(); }
    void SetLookupField(const QString& name);
    TDBLookupListOptions Options() const { return FGrid->Options(); }
    void SetOptions(TDBLookupListOptions options) { FGrid->SetOptions(options); }
    TDBLookupComboStyle Style() const { return FStyle; }
    void SetStyle(TDBLookupComboStyle style);
    void SetReadOnly(bool value) override;
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int count) { FDropDownCount = count; }
    int DropDownWidth() const { return FDropDownWidth; }
    void SetDropDownWidth(int width) { FDropDownWidth = width; }
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }

    // Text mode: the text; list mode: the list's key value.
    QString Value() const;
    void SetValue(const QString& value);
    QString DisplayValue() const { return text(); }
    void SetDisplayValue(const QString& value);

    bool TextMode() const;
    // No data source, or the source is editing and the combo is in text mode.
    bool CanEdit() const;
    TPopupGrid* List() const { return FGrid; }
    bool ListVisible() const;
    void DropDown();
    void CloseUp();
    // The smallest height for the font; a smaller one is raised to it.
    int MinHeight() const;
    int TextMargin() const { return FTextMargin; }

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar& key) override;
    void DoEnter() override;
    void DoExit() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    friend class TPopupGrid;
    friend class TComboButton;

    int FDropDownCount = 8;
    int FDropDownWidth = 0;
    int FTextMargin = 0;
    TPopupGrid* FGrid = nullptr;
    TComboButton* FButton = nullptr;
    QWidget* FBtnControl = nullptr;
    TDBLookupComboStyle FStyle = csDropDown;
    bool FAutoSelect = true;
    bool FLoading = false; // the text is being set from the field or the list
    bool FChosen = false; // a row was chosen since the list opened

    QObject* LookupSourceObject() const { return LookupSource(); }
    void SetLookupSourceObject(QObject* source) { SetLookupSource(qobject_cast<TDataSource*>(source)); }
    void DataChange();
    void UpdateData();
    void EditingChange();
    void LookupActiveChanged();
    void TextChanged();
    void UserEdited();
    void ListClicked();
    void ListHidden();
    void ToggleList();
    void ShowText(const QString& text);
    void LayoutButton();
    void UpdateMetrics();
    bool Writable() const;
};

} // namespace Tarquil
