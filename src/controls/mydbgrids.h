#pragma once

#include "controlbase.h"
#include "mydbgrids_columns.h"
#include "platform/db/bookmarklist.h"

#include <QPointer>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <functional>
#include <memory>

namespace Tarquil {

class TDataSetModel;
class TDataSource;
class TDBGridInplaceEdit;
class TGridDataLink;
class TGridIndicator;
class TGridModel;

// The grid's options, in the platform's order.
enum TDBGridOption : uint8_t {
    dgEditing,
    dgAlwaysShowEditor,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
    dgConfirmDelete,
    dgCancelOnExit,
    dgMultiSelect,
    dgTitleClick,
    dgTitleHotTrack,
};
using TDBGridOptions = unsigned;
constexpr TDBGridOptions GridOption(TDBGridOption option)
{
    return 1u << option;
}
// dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete,
// dgCancelOnExit, dgTitleClick and dgTitleHotTrack: the set value 27901.
inline constexpr TDBGridOptions DefaultGridOptions = GridOption(dgEditing) | GridOption(dgTitles)
    | GridOption(dgIndicator) | GridOption(dgColumnResize) | GridOption(dgColLines) | GridOption(dgRowLines)
    | GridOption(dgTabs) | GridOption(dgConfirmDelete) | GridOption(dgCancelOnExit) | GridOption(dgTitleClick)
    | GridOption(dgTitleHotTrack);

// How a cell is being drawn.
enum TGridDrawStateItem : uint8_t { gdSelected, gdFocused, gdFixed };
using TGridDrawState = unsigned;
constexpr TGridDrawState DrawState(TGridDrawStateItem item)
{
    return 1u << item;
}

// How the in-place editor edits the current cell.
enum TEditStyle : uint8_t { esSimple, esEllipsis, esPickList, esDataList };

// What a cell is drawn with. Before OnDrawColumnCell the brush is the column's colour and the font
// the column's font (the highlight colours on a selected cell); the handler may change both, then
// call DefaultDrawColumnCell. The painter is set only while a cell is drawn.
struct TGridCanvas {
    TColor BrushColor = clWindow;
    TGridFont Font;
    QPainter* Painter = nullptr;
};

// The data grid: the records of the data source's dataset, one row each (the record being inserted
// at its place), one column per TmyColumn, with the indicator column, titles, in-place editing,
// check-box and lookup columns and multi-row selection into SelectedRows.
//
// It paints only the rows in view, reading each cell from the dataset's record cache without moving
// the cursor; the cursor and the current row follow each other through the dataset model. Painting
// never raises and never shows a dialog: a drawing handler that fails is logged once (OnLog) and the
// cell keeps its default drawing. Every other entry from Qt goes through the exception barrier.
// Keys and focus go through the controls' pipeline (controlbase.h), for the grid and its editor as
// one control: OnKeyDown and OnKeyPress come first for every key of either, with the grid as sender.
class TmyCustomDBGrid : public QTableView, public TControlEvents, public TControlHint {
    Q_OBJECT
public:
    explicit TmyCustomDBGrid(QWidget* parent = nullptr);
    ~TmyCustomDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The dataset of an active data source; nullptr otherwise.
    TDataSet* DataSet() const;
    TDBGridColumns* Columns() const { return FColumns.get(); }
    // Assigns the given columns to the grid's own.
    void SetColumns(const TDBGridColumns& columns);

    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions options);
    bool HasOption(TDBGridOption option) const { return (FOptions & GridOption(option)) != 0; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool value) { FDefaultDrawing = value; }
    // The data cells' colour and the fixed cells' (indicator, titles).
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor color);
    // The widget's font with the text colour.
    TGridFont Font() const;
    void SetFont(const TGridFont& font);
    // The grid's font until one is set.
    TGridFont TitleFont() const;
    void SetTitleFont(const TGridFont& font);

    // The index in Columns of the current column, and its field (nullptr without one).
    int SelectedIndex() const { return FSelectedIndex; }
    // Makes a column current through the column-exit and column-enter steps.
    void SetSelectedIndex(int index);
    TField* SelectedField() const;
    void SetSelectedField(TField* field);
    // The bookmarks of the selected rows (multi-select), in dataset order.
    TBookmarkList& SelectedRows() { return FBookmarks; }
    // The current column, or nullptr when there is none.
    TmyColumn* CurrentColumn() const;

    // The in-place editor, once it was first shown.
    TDBGridInplaceEdit* InplaceEditor() const;
    bool EditorMode() const;
    void SetEditorMode(bool value);
    void ShowEditor();
    // Writes the editor's changed text into the field, then hides the editor; a text the field
    // refuses raises and leaves the editor as it was.
    void HideEditor();
    // Puts the dataset into edit state for the current cell; false when the cell cannot be changed.
    bool CanEditModify();
    // The editor style of the current column; `useDataList` tells whether the lookup list is offered.
    // A lookup column whose KeyFields names no field gets a plain editor (logged once).
    TEditStyle EditorStyle(bool& useDataList);
    // Rows that fit in the view.
    int VisibleRowCount() const;
    // The row of the current record among the grid's rows; -1 without one.
    int CurrentRow() const;

    // The canvas of the cell being drawn (see TGridCanvas).
    TGridCanvas& Canvas() { return FCanvas; }
    // Draws a cell with the canvas as it stands: a check box on a cbsCheck column, else the field's
    // display text. Does nothing outside painting.
    void DefaultDrawColumnCell(const QRect& rect, int dataCol, TmyColumn* column, TGridDrawState state);
    // The checked state of a cbsCheck column's field on the record being read.
    static bool CheckedState(const TField* field);
    // Toggles the current cbsCheck cell, as a click or Space does (nothing on a read-only grid,
    // column or link).
    void ToggleCheckCell();

    // The events (besides TControlEvents' OnEnter, OnExit, OnKeyDown and OnKeyPress), each called
    // with the grid as sender. OnCellClick is published as in the platform but never called.
    std::function<void(QObject* sender, TmyColumn* column)> OnCellClick;
    // A drop-down list of the editor closed, after the chosen value (if any) was written.
    TNotifyEvent OnColCloseUp;
    // A column became current (after the options of a check-box column were applied).
    TNotifyEvent OnColEnter;
    // The current column is being left; SelectedIndex is still the old column.
    TNotifyEvent OnColExit;
    std::function<void(QObject* sender, int fromIndex, int toIndex)> OnColumnMoved;
    // Called for every data cell after its default drawing; field reads return the record being
    // drawn (the handler needs no row context of its own). It must not raise; if it does, the
    // failure is logged once and the cell is drawn by default.
    std::function<void(
        QObject* sender, const QRect& rect, int dataCol, TmyColumn* column, TGridDrawState state)>
        OnDrawColumnCell;
    // The same for grids with default columns, with the cell's field.
    std::function<void(QObject* sender, const QRect& rect, TField* field, TGridDrawState state)>
        OnDrawDataCell;
    TNotifyEvent OnDblClick;
    // The ellipsis button of the editor (or Ctrl+Enter in it).
    TNotifyEvent OnEditButtonClick;
    std::function<void(QObject* sender, TmyColumn* column)> OnTitleClick;
    // A line for the runtime's log (a column the grid cannot serve as asked, a failing drawing
    // handler); without a handler the line goes to Qt's warning output.
    std::function<void(QObject* sender, const QString& line)> OnLog;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    friend class TDBGridInplaceEdit;
    friend class TDBGridColumns;
    friend class TmyColumn;
    friend class TGridDataLink;
    friend class TGridDelegate;
    friend class TGridIndicator;
    friend class TGridModel;

    TDataSetModel* FModel;
    TGridModel* FGridModel;
    TGridIndicator* FIndicator;
    std::unique_ptr<TGridDataLink> FDataLink;
    std::unique_ptr<TDBGridColumns> FColumns;
    TBookmarkList FBookmarks;
    QPointer<TDBGridInplaceEdit> FInplaceEdit;
    TDBGridOptions FOptions = DefaultGridOptions;
    // The options as they were when a check-box column was entered (valid while FCheckEntered).
    TDBGridOptions OriginalOptions = 0;
    bool FCheckEntered = false;
    bool FReadOnly = false;
    bool FDefaultDrawing = true;
    TColor FColor = clWindow;
    TColor FFixedColor = clBtnFace;
    TColor FFontColor = clWindowText;
    std::unique_ptr<TGridFont> FTitleFont;
    int FSelectedIndex = 0;
    int FLayoutLock = 0;
    bool FPressed = false; // a left press on a data cell waits for its release
    bool FEditModifying = false; // CanEditModify is putting the dataset into edit state
    int FEditorRow = -1; // the row the editor was shown on
    bool FDrawFailureLogged = false;
    TBookmark FSelectionAnchor;
    bool FSelecting = false;
    TGridCanvas FCanvas;
    QStyleOptionViewItem FCellOption;
    QStyleOptionButton FCheckOption;

    // Model link (mydbgrids.cpp).
    void LinkActive();
    // The columns or options changed: the view's columns, widths and editor follow.
    void LayoutChanged();
    void RelayOut();
    void ApplyOptions();
    void ApplyColumns();
    void ApplyColors();
    void CursorMoved();
    // The view's current cell is the cursor's record in the current column; a new current cell is
    // scrolled into view, an unchanged one only when asked.
    void SyncCurrentIndex(bool ensureVisible = false);
    void FontChanged();
    void GoToRow(int row);
    void Log(const QString& line);
    void SectionResized(int section, int newSize);
    void SectionMoved(int fromVisual, int toVisual);
    void TitleClicked(int section);

    // Painting (mydbgrids_paint.cpp).
    void PaintCell(QPainter* painter, const QRect& cellRect, int row, int col) noexcept;
    void PaintIndicator(QPainter* painter, const QRect& rect, int row) const noexcept;
    bool HighlightCell(int row, int col, bool rowSelected) const;
    bool RowSelected(int row) const;
    void DrawCheckBox(const QRect& rect, bool checked);
    void DrawCellText(const QRect& rect, const QString& text, TAlignment alignment);

    // Editing and keys (mydbgrids_edit.cpp).
    bool CanEditShow() const;
    void UpdateEditor();
    void UpdateEditorGeometry();
    QRect EditorRect() const;
    void RefreshEditorText();
    // Writes the editor's changed text into the selected field.
    void UpdateData();
    void EditingChanged();
    void CheckColumnEntered();
    // The grid's key rules after OnKeyDown and OnKeyPress; each clears what it took.
    void KeyDown(int& key, Qt::KeyboardModifiers shift);
    void KeyPress(QChar& key);
    // The grid's handling of a key; true when it took it.
    bool GridKey(int key, Qt::KeyboardModifiers shift);
    // The keys the editor leaves to the grid (the moves, and Left or Right at the text's edge).
    bool EditorTakes(int key, Qt::KeyboardModifiers shift) const;
    // A key of the editor through the pipeline: the grid takes the keys it moves by, the editor
    // types the rest.
    void EditorKey(QKeyEvent* event);
    void MoveCol(int col, int direction);
    void ColExit();
    void ColEnter();
    void Tab(bool forward);
    void NextRow(bool select, Qt::KeyboardModifiers shift);
    void PriorRow(bool select, Qt::KeyboardModifiers shift);
    void MoveRows(int distance, bool select, Qt::KeyboardModifiers shift);
    void DeleteRecords();
    void InsertRecord();
    void ResetEdit();
    void EditButtonClick();
    // Entering and leaving the grid (its editor included); DoExit may raise to keep the focus.
    void DoEnter();
    void DoExit();
    // The focus comes to or goes from `widget` (the grid or its editor).
    void FocusIn(QWidget* widget, QFocusEvent* event);
    void FocusOut(QWidget* widget, QFocusEvent* event);

    // Selection (mydbgrids_select.cpp).
    void ClearSelection();
    void ClickSelect(Qt::KeyboardModifiers shift);
    void SelectRange(const TBookmark& from, const TBookmark& to);
    void CellClick();
};

// The grid as the runtime creates it, with the properties it publishes.
class TmyDBGrid : public TmyCustomDBGrid {
    Q_OBJECT
    Q_PROPERTY(QObject* DataSource READ DataSourceObject WRITE SetDataSourceObject)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int FixedColor READ FixedColor WRITE SetFixedColor)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool DefaultDrawing READ DefaultDrawing WRITE SetDefaultDrawing)
    Q_PROPERTY(int Options READ OptionsValue WRITE SetOptionsValue)
public:
    using TmyCustomDBGrid::TmyCustomDBGrid;

    QObject* DataSourceObject() const;
    void SetDataSourceObject(QObject* source);
    int OptionsValue() const { return int(Options()); }
    void SetOptionsValue(int options) { SetOptions(TDBGridOptions(options)); }
};

} // namespace Tarquil
