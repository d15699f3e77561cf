// The grid and its model link: data source, columns laid out on the view, the current row and
// column following the dataset's cursor.
#include "mydbgrids.h"

#include "mydbgrids_inplace.h"
#include "mydbgrids_p.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/guarded.h"
#include "platform/ui/uiservices.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>

namespace Tarquil {

// Data link

void TGridDataLink::ActiveChanged()
{
    FGrid->LinkActive();
}

void TGridDataLink::LayoutChanged()
{
    FGrid->LayoutChanged();
}

void TGridDataLink::EditingChanged()
{
    FGrid->EditingChanged();
}

void TGridDataLink::DataSetChanged()
{
    // The indicator is a separate header with its own viewport, so repainting the grid's cells
    // does not reach it.
    FGrid->FBookmarks.Refresh();
    FGrid->RefreshEditorText();
    FGrid->FIndicator->viewport()->update();
}

void TGridDataLink::DataSetScrolled(int /*distance*/)
{
    // The dataset model follows the cursor and tells the grid (CursorMoved).
}

void TGridDataLink::RecordChanged(TField* field)
{
    // A null field stands for a change not tied to one field. The editor shows the selected field
    // alone, so a change to another field leaves its text as it is.
    if (!field || field == FGrid->SelectedField())
        FGrid->RefreshEditorText();
}

void TGridDataLink::UpdateData()
{
    FGrid->UpdateData();
}

// View model

TGridModel::TGridModel(TmyCustomDBGrid* grid, TDataSetModel* rows)
    : QAbstractTableModel(grid)
    , FGrid(grid)
    , FRows(rows)
{
    // rowCount is read straight from the dataset model, so the view has to see that model's reset
    // bracketed by a reset of this one.
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(
        rows, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            // The dataset model's columns are not the grid's, so just the rows of the change are
            // kept and it is widened to the full width. Without columns the last index would be
            // -1, hence the test.
            if (FColumnCount > 0 && from.isValid() && to.isValid())
                emit dataChanged(index(from.row(), 0), index(to.row(), FColumnCount - 1));
        });
}

int TGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FRows->rowCount();
}

int TGridModel::columnCount(const QModelIndex& parent) const
{
    // The view gets the cached count, which ColumnsChanged alters between Qt's begin and end
    // calls. The collection may already differ from it, so data and headerData test against the
    // collection's own count before using an item.
    return parent.isValid() ? 0 : FColumnCount;
}

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.column() >= FGrid->Columns()->Count())
        return QVariant();
    TDataSet* dataSet = FGrid->DataSet();
    TField* field = FGrid->Columns()->Items(index.column())->Field();
    if (!dataSet || !field)
        return QVariant();
    try {
        const int position = FRows->PositionOfRow(index.row());
        // A negative position has no record to switch to, so the field is read as it stands,
        // without a row context.
        if (position < 0)
            return field->DisplayText();
        TRowContext context(dataSet, position);
        return field->DisplayText();
    } catch (...) {
        // Qt calls this while painting and cannot take an exception there, so a failing field
        // shows as an empty cell.
        return QVariant();
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= FGrid->Columns()->Count())
        return QVariant();
    try {
        const TmyColumnTitle* title = FGrid->Columns()->Items(section)->Title();
        switch (role) {
        case Qt::DisplayRole:
            return title->Caption();
        case Qt::FontRole:
            return title->Font().Face;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(HorizontalAlignment(title->Alignment()) | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            return GridColor(title->Font().Color, FGrid->palette());
        case Qt::BackgroundRole: {
            const QColor plain = ToQColor(title->Color());
            // A colour without a plain QColor value yields an empty variant, which leaves the
            // header on its palette colour, the one ApplyColors sets.
            return plain.isValid() ? QVariant(plain) : QVariant();
        }
        default:
            return QVariant();
        }
    } catch (...) {
        return QVariant();
    }
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TGridModel::ColumnsChanged()
{
    const int count = FGrid->Columns()->Count();
    // The difference is reported at the right-hand end, wherever in the collection the change was
    // made. Dropping the second of four columns removes section 3, and the signals below make the
    // view read the remaining three again.
    if (count > FColumnCount) {
        beginInsertColumns(QModelIndex(), FColumnCount, count - 1);
        FColumnCount = count;
        endInsertColumns();
    } else if (count < FColumnCount) {
        beginRemoveColumns(QModelIndex(), count, FColumnCount - 1);
        FColumnCount = count;
        endRemoveColumns();
    }
    if (count > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, count - 1);
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, count - 1));
    }
}

// Grid

TmyCustomDBGrid::TmyCustomDBGrid(QWidget* parent)
    : QTableView(parent)
    , FModel(new TDataSetModel(this))
    , FDataLink(std::make_unique<TGridDataLink>(this))
    , FColumns(std::make_unique<TDBGridColumns>(this))
{
    // The model comes before the headers and the option calls: ApplyOptions ends in RelayOut,
    // which needs FGridModel, FIndicator and the columns to exist.
    FGridModel = new TGridModel(this, FModel);
    setModel(FGridModel);
    setItemDelegate(new TGridDelegate(this));
    FIndicator = new TGridIndicator(this);
    setVerticalHeader(FIndicator);
    // Qt's own selection and edit triggers are off. The view's current index merely mirrors the
    // dataset's row and FSelectedIndex, and editing goes through the grid's in-place editor.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    QHeaderView* titles = horizontalHeader();
    titles->setHighlightSections(false);
    titles->setMinimumSectionSize(4);
    titles->setStretchLastSection(false);
    // The header's signals arrive through Qt, so each handler runs guarded and its exceptions stop
    // here.
    connect(titles, &QHeaderView::sectionResized, this,
        [this](int section, int, int size) { guarded([&] { SectionResized(section, size); }); });
    connect(titles, &QHeaderView::sectionMoved, this,
        [this](int, int from, int to) { guarded([&] { SectionMoved(from, to); }); });
    connect(titles, &QHeaderView::sectionClicked, this,
        [this](int section) { guarded([&] { TitleClicked(section); }); });
    FModel->OnError = [](const Exception& error) { Ui().ShowError(error.Message()); };
    connect(
        FModel, &TDataSetModel::currentRowChanged, this, [this](int) { guarded([this] { CursorMoved(); }); });
    FCellOption.state = QStyle::State_Enabled;
    FCheckOption.state = QStyle::State_Enabled;
    ApplyOptions();
    ApplyColors();
    FontChanged();
}

TmyCustomDBGrid::~TmyCustomDBGrid()
{
    // The editor and the links call back into the grid: they go while it is whole.
    delete FInplaceEdit.data();
    FDataLink.reset();
    // The model is a child object and is destroyed after the grid's own members. Detached now, it
    // has no dataset left whose changes it could pass on to a half-destroyed grid.
    FModel->SetDataSource(nullptr);
}

TDataSource* TmyCustomDBGrid::DataSource() const
{
    return FDataLink->DataSource();
}

void TmyCustomDBGrid::SetDataSource(TDataSource* source)
{
    if (source == FDataLink->DataSource())
        return;
    // Text still in the editor belongs to the old source, so it is marked unmodified before the
    // editor is hidden and is not carried over to the new one.
    if (FInplaceEdit) {
        FInplaceEdit->setModified(false);
        FInplaceEdit->hide();
    }
    // The model is switched before the link, because the link's ActiveChanged lays the grid out
    // and reads the current row from the model.
    FModel->SetDataSource(source);
    FDataLink->SetDataSource(source);
    LinkActive();
}

TDataSet* TmyCustomDBGrid::DataSet() const
{
    // Callers need just one null test: no source, no dataset and a closed dataset look the same to
    // them.
    return FDataLink->Active() ? FDataLink->DataSet() : nullptr;
}

void TmyCustomDBGrid::SetColumns(const TDBGridColumns& columns)
{
    FColumns->Assign(columns);
}

void TmyCustomDBGrid::SetOptions(TDBGridOptions options)
{
    if (options == FOptions)
        return;
    FOptions = options;
    ApplyOptions();
}

void TmyCustomDBGrid::SetReadOnly(bool value)
{
    if (value == FReadOnly)
        return;
    FReadOnly = value;
    LayoutChanged();
}

void TmyCustomDBGrid::SetColor(TColor color)
{
    FColor = color;
    ApplyColors();
    LayoutChanged();
}

void TmyCustomDBGrid::SetFixedColor(TColor color)
{
    FFixedColor = color;
    ApplyColors();
    LayoutChanged();
}

TGridFont TmyCustomDBGrid::Font() const
{
    return TGridFont { font(), FFontColor };
}

void TmyCustomDBGrid::SetFont(const TGridFont& font)
{
    // Set before setFont, whose font change event lays the grid out at once. Qt sends no such
    // event when the face is unchanged, so the call at the end covers a change of colour alone.
    FFontColor = font.Color;
    setFont(font.Face); // the font change lays the grid out again
    LayoutChanged();
}

TGridFont TmyCustomDBGrid::TitleFont() const
{
    return FTitleFont ? *FTitleFont : Font();
}

void TmyCustomDBGrid::SetTitleFont(const TGridFont& font)
{
    // Once this is set, FontChanged no longer copies the grid's font to the titles.
    FTitleFont = std::make_unique<TGridFont>(font);
    horizontalHeader()->setFont(font.Face);
    LayoutChanged();
}

TDBGridInplaceEdit* TmyCustomDBGrid::InplaceEditor() const
{
    return FInplaceEdit.data();
}

TmyColumn* TmyCustomDBGrid::CurrentColumn() const
{
    // An empty collection leaves FSelectedIndex at 0 with nothing to point at, so the range test
    // returns null and callers must expect that.
    return FSelectedIndex >= 0 && FSelectedIndex < FColumns->Count() ? FColumns->Items(FSelectedIndex)
                                                                     : nullptr;
}

TField* TmyCustomDBGrid::SelectedField() const
{
    TmyColumn* column = CurrentColumn();
    return column ? column->Field() : nullptr;
}

void TmyCustomDBGrid::SetSelectedIndex(int index)
{
    MoveCol(index, 0);
}

void TmyCustomDBGrid::SetSelectedField(TField* field)
{
    if (!field)
        return;
    // If several columns show the same field, the first one is selected. A field without a column
    // leaves the selection where it is.
    for (int i = 0; i < FColumns->Count(); ++i)
        if (FColumns->Items(i)->Field() == field) {
            MoveCol(i, 0);
            return;
        }
}

int TmyCustomDBGrid::CurrentRow() const
{
    return FModel->CurrentRow();
}

int TmyCustomDBGrid::VisibleRowCount() const
{
    const int height = std::max(1, verticalHeader()->defaultSectionSize());
    // A partly visible last row is not counted: 205 pixels at 20 per row give 10. The result is at
    // least 1, even in a viewport lower than one row.
    return std::max(1, viewport()->height() / height);
}

void TmyCustomDBGrid::Log(const QString& line)
{
    try {
        if (OnLog)
            OnLog(this, line);
        else
            qWarning("%s", qUtf8Printable(line));
    } catch (...) {
        // A handler that throws must not cost the line or disturb the caller, so the line goes to
        // Qt's log instead.
        qWarning("%s", qUtf8Printable(line));
    }
}

void TmyCustomDBGrid::LinkActive()
{
    FColumns->FieldsChanged();
    TDataSet* dataSet = DataSet();
    // DataSet is null while the dataset is closed, so closing it also detaches the bookmarks. If
    // the dataset is still the same one, they are left alone.
    if (FBookmarks.DataSet() != dataSet)
        FBookmarks.SetDataSet(dataSet);
    FSelecting = false;
    if (FInplaceEdit && !dataSet) {
        FInplaceEdit->setModified(false);
        FInplaceEdit->hide();
    }
    // Default columns are rebuilt from the new dataset, while columns in another state are kept
    // and just laid out again.
    if (FColumns->State() == csDefault)
        FColumns->RebuildDefaults();
    else
        LayoutChanged();
}

void TmyCustomDBGrid::LayoutChanged()
{
    // A call made under the lock is dropped, not queued: the layout in progress already covers it.
    // CheckColumnEntered is skipped along with it.
    if (FLayoutLock > 0)
        return;
    RelayOut();
    CheckColumnEntered();
}

void TmyCustomDBGrid::RelayOut()
{
    if (FLayoutLock > 0)
        return;
    {
        // Applying widths and visibility makes the header emit sectionResized, and the lock keeps
        // SectionResized from writing those sizes back into the columns. The scope guard releases
        // it even if a step throws.
        ++FLayoutLock;
        auto unlock = qScopeGuard([this] { --FLayoutLock; });
        FColumns->FieldsChanged();
        // The view must have a section for each column before ApplyColumns addresses them by
        // index.
        FGridModel->ColumnsChanged();
        ApplyColumns();
        // With column 4 selected and three columns left, the selection moves to 2; with none left
        // it becomes 0. SyncCurrentIndex then builds its index from the corrected value.
        if (FSelectedIndex >= FColumns->Count())
            FSelectedIndex = std::max(0, FColumns->Count() - 1);
    }
    SyncCurrentIndex();
    UpdateEditor();
    viewport()->update();
    FIndicator->viewport()->update();
}

void TmyCustomDBGrid::ApplyColumns()
{
    QHeaderView* titles = horizontalHeader();
    for (int i = 0; i < FColumns->Count(); ++i) {
        TmyColumn* column = FColumns->Items(i);
        setColumnHidden(i, !column->Visible());
        // Comparing first avoids needless resize signals. resizeSection takes no negative size, so
        // such a width is applied as 0.
        if (titles->sectionSize(i) != column->Width())
            titles->resizeSection(i, std::max(0, column->Width()));
    }
}

void TmyCustomDBGrid::ApplyOptions()
{
    horizontalHeader()->setVisible(HasOption(dgTitles));
    FIndicator->setVisible(HasOption(dgIndicator));
    horizontalHeader()->setSectionResizeMode(
        HasOption(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    // One option governs both: columns can be dragged to a new place exactly when they can be
    // resized.
    horizontalHeader()->setSectionsMovable(HasOption(dgColumnResize));
    horizontalHeader()->setSectionsClickable(HasOption(dgTitleClick));
    if (!HasOption(dgMultiSelect))
        ClearSelection();
    if (!CanEditShow() && FInplaceEdit && FInplaceEdit->isVisible())
        HideEditor();
    // RelayOut rather than LayoutChanged, so a change of options, including the call from the
    // constructor, does not run CheckColumnEntered.
    RelayOut();
}

void TmyCustomDBGrid::ApplyColors()
{
    QPalette colours = viewport()->palette();
    // GridColor is given the grid's own palette, not the viewport palette being altered, so
    // repeated calls do not build on their own result.
    colours.setColor(QPalette::Base, GridColor(FColor, palette()));
    viewport()->setPalette(colours);
    for (QHeaderView* header : { horizontalHeader(), verticalHeader() }) {
        QPalette fixed = header->palette();
        fixed.setColor(QPalette::Button, GridColor(FFixedColor, palette()));
        header->setPalette(fixed);
    }
}

void TmyCustomDBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The row height is set first, because the layout places the editor by the new rows.
        FontChanged();
        guarded([this] { LayoutChanged(); });
    }
}

void TmyCustomDBGrid::FontChanged()
{
    // Rows are as high as the font's line with a small margin, all alike.
    const int height = QFontMetrics(font()).height() + 4;
    // The minimum is 8 or the row height, whichever is less, so it cannot exceed the default size
    // set next. A font line of 15 pixels gives rows of 19.
    verticalHeader()->setMinimumSectionSize(std::min(height, 8));
    verticalHeader()->setDefaultSectionSize(height);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    if (!FTitleFont)
        horizontalHeader()->setFont(font());
}

void TmyCustomDBGrid::CursorMoved()
{
    // Applies when the editor was opened on a row other than the one now current. With
    // dgAlwaysShowEditor it stays up, and ShowEditor at the end deals with the new row.
    if (FInplaceEdit && FInplaceEdit->isVisible() && !HasOption(dgAlwaysShowEditor)
        && FEditorRow != FModel->CurrentRow()) {
        // The dataset wrote the pending text when it left the record (the link's UpdateData).
        FInplaceEdit->setModified(false);
        FInplaceEdit->hide();
        if (Entered())
            setFocus(Qt::OtherFocusReason);
    }
    SyncCurrentIndex(true);
    UpdateEditor();
    viewport()->update();
    FIndicator->viewport()->update();
    if (HasOption(dgAlwaysShowEditor) && Entered())
        ShowEditor();
}

void TmyCustomDBGrid::SyncCurrentIndex(bool ensureVisible)
{
    // No current row, or no columns, gives an invalid index, and setting that clears the view's
    // current cell.
    const int row = FModel->CurrentRow();
    const QModelIndex index = row >= 0 && FSelectedIndex < FGridModel->columnCount()
        ? FGridModel->index(row, FSelectedIndex)
        : QModelIndex();
    // NoUpdate moves the current cell without touching the selection. Qt scrolls to a changed
    // current cell by itself, so scrollTo is needed just when the index is the same, as when the
    // user had scrolled away from it.
    if (selectionModel()->currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else if (ensureVisible && index.isValid())
        scrollTo(index);
}

void TmyCustomDBGrid::GoToRow(int row)
{
    // The view is not moved here: the model's currentRowChanged signal leads to CursorMoved, which
    // does that.
    if (row != FModel->CurrentRow())
        FModel->SetCurrentRow(row);
}

QModelIndex TmyCustomDBGrid::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    // Keys are the grid's own (KeyDown); the view's own moves stay on the cursor.
    const int row = FModel->CurrentRow();
    return row >= 0 && FSelectedIndex < FGridModel->columnCount() ? FGridModel->index(row, FSelectedIndex)
                                                                  : QModelIndex();
}

void TmyCustomDBGrid::SectionResized(int section, int newSize)
{
    // Widths the grid applies itself arrive under the lock and are ignored. That matters for
    // hidden columns, which Qt reports as resized to 0: their stored width survives until they are
    // shown again.
    if (FLayoutLock > 0 || section < 0 || section >= FColumns->Count())
        return;
    FColumns->Items(section)->SetWidth(newSize);
    UpdateEditorGeometry();
}

void TmyCustomDBGrid::SectionMoved(int fromVisual, int toVisual)
{
    if (FLayoutLock > 0)
        return;
    {
        // The header shows the columns in collection order: the move goes into the collection.
        ++FLayoutLock;
        auto unlock = qScopeGuard([this] { --FLayoutLock; });
        // Undoes the header's own move, so that visual and logical positions stay equal, as the
        // code that indexes columns by section expects. The signal this causes is stopped by the
        // lock.
        horizontalHeader()->moveSection(toVisual, fromVisual);
    }
    if (fromVisual < 0 || fromVisual >= FColumns->Count())
        return;
    TmyColumn* current = CurrentColumn();
    // Dragging the first of A B C D to position 2 gives B C A D. The selection follows its column,
    // not its number: if B was selected, FSelectedIndex goes from 1 to 0.
    FColumns->Move(fromVisual, toVisual);
    if (current)
        FSelectedIndex = current->Index();
    SyncCurrentIndex();
    UpdateEditor();
    if (OnColumnMoved)
        OnColumnMoved(this, fromVisual, toVisual);
}

void TmyCustomDBGrid::TitleClicked(int section)
{
    if (HasOption(dgTitleClick) && OnTitleClick && section >= 0 && section < FColumns->Count())
        OnTitleClick(this, FColumns->Items(section));
}

void TmyCustomDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    UpdateEditorGeometry();
}

void TmyCustomDBGrid::scrollContentsBy(int dx, int dy)
{
    // The base class goes first, since the editor is placed by the scrolled cell positions. The
    // resize and geometry handlers keep the same order.
    QTableView::scrollContentsBy(dx, dy);
    UpdateEditorGeometry();
}

void TmyCustomDBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    UpdateEditorGeometry();
}

QObject* TmyDBGrid::DataSourceObject() const
{
    return DataSource();
}

void TmyDBGrid::SetDataSourceObject(QObject* source)
{
    // An object that is not a TDataSource casts to null, which detaches the grid from its source.
    SetDataSource(qobject_cast<TDataSource*>(source));
}

} // namespace Tarquil
