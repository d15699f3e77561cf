/*
 * Presents a dataset as a Qt table and keeps the dataset's cursor and a view's current index in
 * step. Dataset events come in through the nested link and end as a model reset, a dataChanged
 * signal or a cursor follow; views act in the other direction through setData and the selection
 * model. FColumns and FRows are a snapshot taken by Rebuild, and later events are compared with it
 * to decide whether a reset is needed. FMoving marks a move in progress, so that one side does not
 * echo the other's change.
 */
#include "datasetmodel.h"

#include "dataset.h"
#include "field.h"
#include "platform/rtl/exceptions.h"

namespace Tarquil {

// Events that can alter the shape of the table pass true and force a reset; the others pass false
// and leave the decision to the counts in Changed.
class TDataSetModel::TLink : public TDataLink {
public:
    explicit TLink(TDataSetModel* model)
        : FModel(model)
    {
    }
    void ActiveChanged() override { FModel->Changed(true); }
    void EditingChanged() override { FModel->Changed(false); }
    void DataSetChanged() override { FModel->Changed(false); }
    void DataSetScrolled(int /*distance*/) override { FModel->Scrolled(); }
    void LayoutChanged() override { FModel->Changed(true); }
    void RecordChanged(TField* /*field*/) override { FModel->RecordChanged(); }

private:
    TDataSetModel* FModel;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent)
    , FLink(std::make_unique<TLink>(this))
{
}

TDataSetModel::~TDataSetModel()
{
    // Members are destroyed in reverse order, so FLink would outlive FColumns and FSelection.
    // Dropping it here means a notification during its teardown still finds them alive.
    FLink.reset();
}

TDataSource* TDataSetModel::DataSource() const
{
    return FLink->DataSource();
}

void TDataSetModel::SetDataSource(TDataSource* source)
{
    FLink->SetDataSource(source);
    Changed(true);
}

TDataSet* TDataSetModel::DataSet() const
{
    // A closed dataset counts as none, which is why the other methods need only a null test to
    // show an empty table.
    return FLink->Active() ? FLink->DataSet() : nullptr;
}

TField* TDataSetModel::ColumnField(int column) const
{
    if (column < 0 || column >= int(FColumns.size()))
        return nullptr;
    // A field deleted since the last Rebuild comes back as nullptr, while its column still counts.
    return FColumns[size_t(column)].data();
}

int TDataSetModel::ColumnOf(const TField* field) const
{
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i] == field)
            return int(i);
    return -1;
}

int TDataSetModel::InsertRow() const
{
    TDataSet* dataSet = DataSet();
    return dataSet ? dataSet->InsertPosition() : -1;
}

int TDataSetModel::PositionOfRow(int row) const
{
    // With the new record at row 2, rows 0 and 1 keep their positions, row 2 gives -1 and row 3 is
    // position 2.
    const int insert = InsertRow();
    if (insert < 0)
        return row;
    if (row == insert)
        return -1;
    return row > insert ? row - 1 : row;
}

int TDataSetModel::CurrentRow() const
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return -1;
    const int insert = InsertRow();
    if (insert >= 0)
        return insert;
    // RecNo counts from one and rows from zero: RecNo 1 is row 0, and RecNo 0 gives -1.
    return dataSet->RecNo() - 1;
}

void TDataSetModel::Rebuild()
{
    // Must run between beginResetModel and endResetModel, since it replaces both counts that views
    // rely on. Five records plus one being inserted make six rows.
    FColumns.clear();
    FRows = 0;
    if (TDataSet* dataSet = DataSet()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            if (dataSet->Fields(i)->Visible())
                FColumns.emplace_back(dataSet->Fields(i));
        FRows = dataSet->RecordCount() + (InsertRow() >= 0 ? 1 : 0);
    }
}

void TDataSetModel::Changed(bool layout)
{
    // The counts are taken afresh and compared with the snapshot; if they agree, views only
    // refresh their cells and keep their state. Reordered columns leave both counts equal, so such
    // a change has to arrive with layout set.
    TDataSet* dataSet = DataSet();
    const int rows = dataSet ? dataSet->RecordCount() + (InsertRow() >= 0 ? 1 : 0) : 0;
    int columns = 0;
    if (dataSet)
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            columns += dataSet->Fields(i)->Visible() ? 1 : 0;
    if (layout || rows != FRows || columns != int(FColumns.size())) {
        beginResetModel();
        Rebuild();
        endResetModel();
    } else if (FRows > 0 && !FColumns.empty()) {
        emit dataChanged(index(0, 0), index(FRows - 1, int(FColumns.size()) - 1));
    }
    // Needed after a reset too, because the selection model loses its current index then.
    FollowCursor();
}

void TDataSetModel::RecordChanged()
{
    const int row = CurrentRow();
    // The cursor can be ahead of the snapshot, so the row is checked against FRows before an index
    // is built.
    if (row >= 0 && row < FRows && !FColumns.empty())
        emit dataChanged(index(row, 0), index(row, int(FColumns.size()) - 1));
}

void TDataSetModel::Scrolled()
{
    FollowCursor();
}

void TDataSetModel::FollowCursor()
{
    const int row = CurrentRow();
    // Comparing FCurrent alone is not enough: after a reset the row may be unchanged while the
    // selection has no current index.
    if (row == FCurrent && (!FSelection || FSelection->currentIndex().row() == row))
        return;
    FCurrent = row;
    // setCurrentIndex calls back into SelectionMoved before it returns, and FMoving makes that
    // call a no-op. If FMoving is already set, the row is still recorded and signalled but the
    // selection is left alone.
    if (FSelection && !FMoving) {
        FMoving = true;
        // The user's column is kept where possible. An invalid index has column -1, which becomes
        // 0; a table without columns ends with -1 and thus an invalid index.
        const int column = std::max(FSelection->currentIndex().column(), 0);
        FSelection->setCurrentIndex(
            row >= 0 ? index(row, std::min(column, columnCount() - 1)) : QModelIndex(),
            QItemSelectionModel::NoUpdate);
        FMoving = false;
    }
    emit currentRowChanged(row);
}

void TDataSetModel::Report(const std::exception_ptr& error)
{
    try {
        // Rethrowing lets the handlers sort the error by type. The first match wins, so EAbort
        // stands before Exception.
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        if (OnError)
            OnError(e);
    } catch (...) {
    }
}

void TDataSetModel::SetCurrentRow(int row)
{
    TDataSet* dataSet = DataSet();
    if (!dataSet || row < 0 || row >= FRows || row == CurrentRow())
        return;
    const int position = PositionOfRow(row);
    if (position < 0)
        return;
    // Leaving a new record posts it and shifts the positions: the target is found by identity.
    const int64_t id = dataSet->Cache().RowId(dataSet->RowAt(position));
    dataSet->CheckBrowseMode();
    // The lookup must follow CheckBrowseMode. If the target was at position 3 and the posted
    // record lands before it, the target is now at 4 and SetRecNo gets 5. A negative result leaves
    // the cursor where posting put it.
    const int target = dataSet->PositionOf(dataSet->Cache().FindRow(id, dataSet->RowAt(position)));
    if (target >= 0)
        dataSet->SetRecNo(target + 1);
}

void TDataSetModel::SetSelectionModel(QItemSelectionModel* selection)
{
    // Without this the previous selection model would go on moving the cursor.
    if (FSelectionConnection)
        disconnect(FSelectionConnection);
    FSelection = selection;
    if (selection)
        FSelectionConnection = connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { SelectionMoved(current); });
    // -2 is neither a row nor the -1 for no current row, so FollowCursor cannot return early and
    // brings the new selection model into line.
    FCurrent = -2;
    FollowCursor();
}

void TDataSetModel::SelectionMoved(const QModelIndex& current)
{
    if (FMoving || !current.isValid() || current.row() == CurrentRow())
        return;
    // The move makes the dataset send events that reach FollowCursor; the flag keeps those from
    // changing the selection halfway. It is cleared before the final FollowCursor, which has to
    // write to the selection again.
    FMoving = true;
    try {
        SetCurrentRow(current.row());
    } catch (...) {
        Report(std::current_exception());
    }
    FMoving = false;
    FCurrent = -2; // the selection goes back to the cursor when the move failed
    FollowCursor();
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    TDataSet* dataSet = DataSet();
    TField* field = index.isValid() ? ColumnField(index.column()) : nullptr;
    if (!dataSet || !field || index.row() >= FRows)
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment horizontal = field->Alignment() == taRightJustify ? Qt::AlignRight
            : field->Alignment() == taCenter                                  ? Qt::AlignHCenter
                                                                              : Qt::AlignLeft;
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // Painting never reports: a value that cannot be shown shows as nothing.
    try {
        const int position = PositionOfRow(index.row());
        // The new record has no position to switch to, so the field is read as it stands.
        if (position < 0)
            return role == Qt::EditRole ? field->Text() : field->DisplayText();
        // The context must live until the text has been read, so that the field yields this row's
        // value and not the cursor's.
        TRowContext context(dataSet, position);
        return role == Qt::EditRole ? field->Text() : field->DisplayText();
    } catch (...) {
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    TField* field = ColumnField(section);
    return field ? QVariant(field->DisplayLabel()) : QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    TDataSet* dataSet = DataSet();
    TField* field = ColumnField(index.column());
    // Calculated and lookup fields fail the fkData test and stay read-only, even in a modifiable
    // dataset.
    if (dataSet && field && field->FieldKind() == fkData && !field->ReadOnly() && dataSet->CanModify())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TDataSet* dataSet = DataSet();
    TField* field = index.isValid() ? ColumnField(index.column()) : nullptr;
    if (role != Qt::EditRole || !dataSet || !field)
        return false;
    try {
        if (index.row() != CurrentRow())
            SetCurrentRow(index.row());
        // Edit works on the current record, so a move that did not arrive must stop here, or the
        // value would go into another record.
        if (index.row() != CurrentRow())
            return false;
        dataSet->Edit();
        field->SetText(value.toString());
        dataSet->Post();
        return true;
    } catch (...) {
        Report(std::current_exception());
        return false;
    }
}

} // namespace Tarquil
