/*
 * Tests the item model that shows a dataset as rows and columns, together with the row contexts
 * and bookmark lists that views use beside it. The path runs from the table through a data source
 * to the model, and edits or moves made in the model travel back the same way. The tests change
 * one end and check the other, and some also check the database. Model rows count from 0, while
 * RecNo counts from 1.
 */
#include "dbfixture.h"
#include "platform/db/bookmarklist.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"

#include <QItemSelectionModel>

namespace Tarquil::Test {
namespace {

// Members are destroyed in reverse order: first the model, then the source, then the table they
// refer to.
class ModelTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        FItems = std::make_unique<TTable>();
        FItems->SetConnection(FConnection.get());
        FItems->SetTableName(FTable);
        FItems->SetIndexFieldNames(QStringLiteral("id"));
        FItems->Open();
        // Hidden before any column number is taken, because columns count visible fields only and
        // hiding a field can shift those after it.
        FItems->FieldByName(QStringLiteral("pic"))->SetVisible(false);
        FSource.SetDataSet(FItems.get());
        FModel.SetDataSource(&FSource);
        FName = FModel.ColumnOf(FItems->FieldByName(QStringLiteral("name")));
    }

    QString Cell(int row, int column, int role = Qt::DisplayRole)
    {
        return FModel.data(FModel.index(row, column), role).toString();
    }

    std::unique_ptr<TTable> FItems;
    TDataSource FSource;
    TDataSetModel FModel;
    int FName = -1;
};

TEST_P(ModelTest, RowsAreRecordsAndColumnsVisibleFields)
{
    EXPECT_EQ(FModel.rowCount(), 4);
    EXPECT_EQ(FModel.columnCount(), 12);
    // Valid columns are 0 to 11, so 12 is the first one past the end and must give null.
    EXPECT_EQ(FModel.ColumnField(12), nullptr);
    ASSERT_EQ(FName, 1);
    EXPECT_EQ(FModel.headerData(FName, Qt::Horizontal).toString(), QStringLiteral("name"));
    EXPECT_EQ(Cell(2, FName), QStringLiteral("cherry"));
    const int price = FModel.ColumnOf(FItems->FieldByName(QStringLiteral("price")));
    // The expected text is read from the dataset, so the test does not depend on how a backend
    // returns the price.
    EXPECT_EQ(Cell(3, price), FItems->RowValue(3, FItems->FieldByName(QStringLiteral("price"))).AsString());
    EXPECT_TRUE(
        FModel.data(FModel.index(0, price), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    EXPECT_TRUE(FModel.flags(FModel.index(0, FName)) & Qt::ItemIsEditable);
    EXPECT_EQ(FItems->RecNo(), 1); // painting does not move the cursor
}

TEST_P(ModelTest, CurrentRowAndCursorFollowEachOther)
{
    QItemSelectionModel selection(&FModel);
    FModel.SetSelectionModel(&selection);
    int moved = 0;
    QObject::connect(&FModel, &TDataSetModel::currentRowChanged, [&](int) { ++moved; });
    // Attaching the selection model is enough to bring it to the dataset's current record.
    EXPECT_EQ(selection.currentIndex().row(), 0);
    FItems->Next();
    FItems->Next();
    EXPECT_EQ(FModel.CurrentRow(), 2);
    EXPECT_EQ(selection.currentIndex().row(), 2);
    EXPECT_EQ(moved, 2);
    // The opposite direction: model row 3 is record 4. The chosen column must survive the move, as
    // a record has no column of its own.
    selection.setCurrentIndex(FModel.index(3, FName), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(FItems->RecNo(), 4);
    EXPECT_EQ(selection.currentIndex().column(), FName);
    FModel.SetCurrentRow(0);
    EXPECT_EQ(FItems->RecNo(), 1);
    EXPECT_EQ(selection.currentIndex().row(), 0);
    // A move the dataset refuses puts the selection back, and the error reaches the handler.
    QStringList errors;
    FModel.OnError = [&](const Exception& e) { errors << e.Message(); };
    // An exception in BeforeScroll stops the move before it happens. It must end in OnError and
    // not pass through the selection model to the caller.
    FItems->BeforeScroll = [](TDataSet*) { throw EDatabaseError(QStringLiteral("no scrolling")); };
    selection.setCurrentIndex(FModel.index(2, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(FItems->RecNo(), 1);
    EXPECT_EQ(selection.currentIndex().row(), 0);
    EXPECT_EQ(errors, QStringList { QStringLiteral("no scrolling") });
}

TEST_P(ModelTest, EditsGoThroughEditAndPost)
{
    TEventLog log;
    log.Attach(FItems.get());
    EXPECT_TRUE(FModel.setData(FModel.index(2, FName), QStringLiteral("cherries")));
    // The cursor starts on the first record, so writing to row 2 scrolls there before the edit
    // begins. setData posts at once, which is why the state is back to browse afterwards.
    EXPECT_EQ(log.Joined(), "BeforeScroll AfterScroll BeforeEdit AfterEdit BeforePost AfterPost");
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT name FROM items WHERE id = 3")).toString(), QStringLiteral("cherries"));
    EXPECT_EQ(Cell(2, FName), QStringLiteral("cherries"));
    EXPECT_EQ(FItems->State(), dsBrowse);
    // A value the field refuses is reported, and the database keeps what it had.
    QStringList errors;
    FModel.OnError = [&](const Exception& e) { errors << e.Message(); };
    const int qty = FModel.ColumnOf(FItems->FieldByName(QStringLiteral("qty")));
    EXPECT_FALSE(FModel.setData(FModel.index(2, qty), QStringLiteral("many")));
    EXPECT_EQ(errors.size(), 1);
    // Drops whatever the refused value left in the edit buffer, so the query and the next edit
    // start from a record in browse state.
    FItems->Cancel();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM items WHERE id = 3")).toInt(), 30);
    // A silent abort in a handler is not reported.
    FItems->BeforePost = [](TDataSet*) { Abort(); };
    // setData still returns false, but the error list keeps its single entry from the refused
    // number.
    EXPECT_FALSE(FModel.setData(FModel.index(1, FName), QStringLiteral("x")));
    EXPECT_EQ(errors.size(), 1);
}

TEST_P(ModelTest, ReactsToInsertsDeletesFiltersAndClose)
{
    int resets = 0;
    QObject::connect(&FModel, &QAbstractItemModel::modelReset, [&] { ++resets; });
    FItems->Last();
    FItems->Insert(); // the new record shows where it goes
    EXPECT_EQ(FModel.rowCount(), 5);
    // Insert places the new record before the current one. The last record was row 3, so the new
    // one takes row 3 and "banana split" moves to row 4.
    EXPECT_EQ(FModel.CurrentRow(), 3);
    FItems->FieldByName(QStringLiteral("id"))->SetAsInteger(7);
    FItems->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("date"));
    EXPECT_EQ(Cell(3, FName), QStringLiteral("date"));
    EXPECT_EQ(Cell(4, FName), QStringLiteral("banana split"));
    // Moving off the new record posts it.
    FModel.SetCurrentRow(4);
    EXPECT_EQ(FItems->State(), dsBrowse);
    EXPECT_EQ(FModel.rowCount(), 5);
    EXPECT_EQ(FItems->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("banana split"));
    // Although id 7 sorts after id 4, the posted record keeps the place where it was inserted.
    EXPECT_EQ(Cell(3, FName), QStringLiteral("date"));
    FItems->Delete();
    EXPECT_EQ(FModel.rowCount(), 4);
    FItems->SetFilter(QStringLiteral("qty >= 20"));
    FItems->SetFiltered(true);
    // "banana split" was deleted, the first record has qty 10 and "date" has no qty, which leaves
    // "Banana" and "cherry".
    EXPECT_EQ(FModel.rowCount(), 2);
    EXPECT_EQ(Cell(1, FName), QStringLiteral("cherry"));
    FItems->Close();
    EXPECT_EQ(FModel.rowCount(), 0);
    EXPECT_EQ(FModel.columnCount(), 0);
    // Only a lower bound is checked, so additional resets do not fail the test.
    EXPECT_GE(resets, 4);
}

TEST_P(ModelTest, RowContextReadsARowWithoutMoving)
{
    TEventLog log;
    log.Attach(FItems.get());
    TField* name = FItems->FieldByName(QStringLiteral("name"));
    FItems->SetFilter(QStringLiteral("id > 1"));
    FItems->SetFiltered(true);
    log.Events.clear();
    {
        // The index counts visible records. With id 1 filtered away, row 0 is "Banana", row 1
        // "cherry" and row 2 "banana split". Contexts nest, and the end of the inner one brings
        // back the outer row.
        TRowContext context(FItems.get(), 1);
        EXPECT_EQ(name->AsString(), QStringLiteral("cherry"));
        {
            TRowContext inner(FItems.get(), 2);
            EXPECT_EQ(name->AsString(), QStringLiteral("banana split"));
        }
        EXPECT_EQ(name->AsString(), QStringLiteral("cherry"));
        // Only rows 0 to 2 exist, so this context has no record and its fields read null instead
        // of raising an error.
        TRowContext outside(FItems.get(), 3);
        EXPECT_TRUE(name->IsNull());
    }
    EXPECT_EQ(name->AsString(), QStringLiteral("Banana"));
    EXPECT_EQ(FItems->RecNo(), 1);
    // Reading through contexts must raise no events, since a view paints many rows and handlers
    // would take each for a move.
    EXPECT_TRUE(log.Events.empty());
    // The record being edited reads its edit buffer in its own context.
    FItems->Edit();
    name->SetAsString(QStringLiteral("plantain"));
    {
        TRowContext context(FItems.get(), 0);
        EXPECT_EQ(name->AsString(), QStringLiteral("plantain"));
    }
    FItems->Cancel();
}

TEST_P(ModelTest, SelectedBookmarksDeleteExactlyTheSelectedRecords)
{
    TBookmarkList selected(FItems.get());
    // Selected out of order, and record 3 twice. The repeat must not add a second bookmark, so
    // three remain.
    for (int recNo : { 4, 1, 3, 3 }) {
        FItems->SetRecNo(recNo);
        selected.SetCurrentRowSelected(true);
    }
    ASSERT_EQ(selected.Count(), 3);
    std::vector<int> ids;
    for (int i = 0; i < selected.Count(); ++i) {
        FItems->GotoBookmark(selected.Items(i));
        ids.push_back(FItems->FieldByName(QStringLiteral("id"))->AsInteger());
    }
    EXPECT_EQ(ids, (std::vector<int> { 1, 3, 4 })); // dataset order, not click order
    FItems->SetRecNo(3);
    EXPECT_TRUE(selected.CurrentRowSelected());
    selected.SetCurrentRowSelected(false);
    EXPECT_EQ(selected.Count(), 2);
    selected.SetCurrentRowSelected(true);
    TEventLog log;
    log.Attach(FItems.get());
    int deletes = 0;
    // Counts the deletions as the dataset sees them, to prove that each selected record goes
    // through the normal delete events.
    FItems->BeforeDelete = [&](TDataSet*) { ++deletes; };
    selected.Delete();
    EXPECT_EQ(deletes, 3);
    EXPECT_EQ(selected.Count(), 0);
    ASSERT_EQ(FItems->RecordCount(), 1);
    EXPECT_EQ(FItems->FieldByName(QStringLiteral("id"))->AsInteger(), 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM items")).toInt(), 1);
    // The list is empty after Delete, so even index 0 is out of range.
    EXPECT_THROW(selected.Items(0), ERangeError);
}

TEST_P(ModelTest, AFailedDeleteStopsAndKeepsTheRest)
{
    TBookmarkList selected(FItems.get());
    for (int recNo : { 1, 2, 3 }) {
        FItems->SetRecNo(recNo);
        selected.SetCurrentRowSelected(true);
    }
    FItems->BeforeDelete = [](TDataSet* d) {
        if (d->FieldByName(QStringLiteral("id"))->AsInteger() == 2)
            throw EDatabaseError(QStringLiteral("in use"));
    };
    // Deletion runs in dataset order: id 1 is removed, id 2 raises and id 3 is not tried. Ids 2
    // and 3 stay selected, and the table keeps ids 2, 3 and 4.
    EXPECT_THROW(selected.Delete(), EDatabaseError);
    EXPECT_EQ(selected.Count(), 2);
    EXPECT_EQ(FItems->RecordCount(), 3);
    // The exception must not leave controls disabled, or attached views would stop updating.
    EXPECT_FALSE(FItems->ControlsDisabled());
}

TEST_P(ModelTest, WeakReferencesReadAsNone)
{
    auto* grid = new QObject;
    FItems->SetGrid(grid);
    EXPECT_EQ(FItems->Grid(), grid);
    // The dataset does not own the grid, so the test deletes it and the stored reference must turn
    // to null.
    delete grid;
    EXPECT_EQ(FItems->Grid(), nullptr);
    // A model whose dataset goes away is empty, not dangling.
    FItems.reset();
    EXPECT_EQ(FModel.rowCount(), 0);
    EXPECT_EQ(FModel.DataSet(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, ModelTest, ::testing::Values(Backend::SQLite, Backend::MariaDb), BackendName);

} // namespace
} // namespace Tarquil::Test
