#pragma once

#include "datalink.h"
#include "datasource.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QPointer>

#include <functional>
#include <memory>

namespace Tarquil {

class Exception;

// A table model over a dataset's records for views: rows are the visible records (and, while a
// record is being inserted, the new one at its place), columns the visible fields. The model's
// current row and the dataset's cursor follow each other; edits go through Edit and Post.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The field shown in a column; nullptr outside the columns.
    TField* ColumnField(int column) const;
    int ColumnOf(const TField* field) const;
    // The row of the dataset's current record (-1 when there is none).
    int CurrentRow() const;
    // Moves the dataset's cursor to the record of the row.
    void SetCurrentRow(int row);
    // The visible position of a row's record; -1 for the new record.
    int PositionOfRow(int row) const;
    // A selection model whose current index follows the cursor and moves it (held weakly).
    void SetSelectionModel(QItemSelectionModel* selection);
    // Hears the errors of edits and moves made through the model (Qt never sees them); without a
    // handler they are dropped. The silent abort is never reported.
    std::function<void(const Exception&)> OnError;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);

private:
    class TLink;
    std::unique_ptr<TLink> FLink;
    std::vector<QPointer<TField>> FColumns;
    int FRows = 0;
    int FCurrent = -1;
    bool FMoving = false;
    QPointer<QItemSelectionModel> FSelection;
    QMetaObject::Connection FSelectionConnection;

    int InsertRow() const;
    void Rebuild();
    void Changed(bool layout);
    void RecordChanged();
    void Scrolled();
    void FollowCursor();
    void Report(const std::exception_ptr& error);
    void SelectionMoved(const QModelIndex& current);
};

} // namespace Tarquil
