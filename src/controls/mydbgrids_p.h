#pragma once

#include "mydbgrids.h"
#include "platform/db/datalink.h"
#include "platform/db/datasetmodel.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QFrame>
#include <QHeaderView>

class QAbstractItemView;

namespace Tarquil {

class TDBGridInplaceEdit;

// The grid's tie to its data source: layout, editing state, record changes and the dataset's
// request for the editor's pending text.
class TGridDataLink : public TDataLink {
public:
    explicit TGridDataLink(TmyCustomDBGrid* grid)
        : FGrid(grid)
    {
    }
    void ActiveChanged() override;
    void LayoutChanged() override;
    void EditingChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    TmyCustomDBGrid* FGrid;
};

// The view's model: the rows of the dataset model, one column per grid column. Cells are painted by
// the grid itself; the texts here serve accessibility and the titles.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TGridModel(TmyCustomDBGrid* grid, TDataSetModel* rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The grid's columns changed (count, order, titles, widths).
    void ColumnsChanged();

private:
    TmyCustomDBGrid* FGrid;
    TDataSetModel* FRows;
    int FColumnCount = 0;
};

// Paints each cell through the grid; no editors of its own (the grid keeps one in-place editor).
class TGridDelegate : public QAbstractItemDelegate {
public:
    explicit TGridDelegate(TmyCustomDBGrid* grid)
        : QAbstractItemDelegate(grid)
        , FGrid(grid)
    {
    }
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TmyCustomDBGrid* FGrid;
};

// The indicator column: the current record's mark (browse, edit, insert) and the selected rows' marks.
class TGridIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridIndicator(TmyCustomDBGrid* grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TmyCustomDBGrid* FGrid;
};

// A drop-down list of the in-place editor: a pop-up window around one item view. A click outside
// closes it unaccepted (as any pop-up), a release over its rows accepts, its keys go to the editor.
class TGridDropDown : public QFrame {
    Q_OBJECT
public:
    TGridDropDown(TDBGridInplaceEdit* editor, QAbstractItemView* view);
    QAbstractItemView* View() const { return FView; }
    // The row chosen, -1 for none.
    int CurrentRow() const;
    void SetCurrentRow(int row);
    // The height of `rows` rows with the frame.
    int HeightForRows(int rows) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TDBGridInplaceEdit* FEditor;
    QAbstractItemView* FView;
};

} // namespace Tarquil
