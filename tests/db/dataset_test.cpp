/*
 * Runs TTable and TQuery against real databases and checks both what the dataset reports and what
 * the database holds afterwards, read back by separate statements. The DataSetTest cases run once
 * on SQLite and once on MariaDB, while two further suites look at how SQLite's loosely typed cells
 * are read. The usual path is to open the items table sorted by id, change a record through its
 * fields, and then post or cancel. The ids 1 to 4 then match the record numbers, which the
 * expected values rely on.
 */
#include "dbfixture.h"
#include "platform/db/datamod.h"
#include "platform/db/fields.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"

#include <QFile>
#include <QSqlQuery>

#include <cmath>
#include <functional>

namespace Tarquil::Test {
namespace {

class DataSetTest : public DbTest {
protected:
    // Opens the shared table in a fixed order, by id unless told otherwise, so that record numbers
    // are predictable: record 1 is apple, 2 Banana, 3 cherry and 4 banana split. The caller owns
    // the table.
    std::unique_ptr<TTable> OpenItems(const QString& order = QStringLiteral("id"))
    {
        auto table = std::make_unique<TTable>();
        table->SetConnection(FConnection.get());
        table->SetTableName(FTable);
        table->SetIndexFieldNames(order);
        table->Open();
        return table;
    }
};

TEST_P(DataSetTest, OpensWithTypedFieldsAndValueKinds)
{
    auto t = OpenItems();
    EXPECT_EQ(t->RecordCount(), 4);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_TRUE(t->Bof());
    EXPECT_FALSE(t->Eof());
    // Kind is the kind of the value handed out, which does not follow the field type one to one: a
    // ftBCD price arrives as varCurrency, and ftDate and ftDateTime both arrive as varDate. Text
    // is the AsString form, where dates are written with slashes.
    struct Row {
        const char* Field;
        TFieldType Type;
        VarKind Kind;
        const char* Text;
    };
    const Row rows[] = {
        { "id", ftInteger, varInteger, "1" },
        { "name", ftString, varUString, "apple" },
        { "code", ftString, varUString, "A1" },
        { "price", ftBCD, varCurrency, "1.5" },
        { "qty", ftInteger, varInteger, "10" },
        { "small", ftSmallint, varSmallint, "1" },
        { "big", ftLargeint, varInt64, "10000000000" },
        { "ratio", ftFloat, varDouble, "0.5" },
        { "flag", ftBoolean, varBoolean, "True" },
        { "born", ftDate, varDate, "2024/01/31" },
        { "stamp", ftDateTime, varDate, "2024/01/31 08:30:00" },
        { "note", ftMemo, varUString, "red" },
    };
    for (const Row& row : rows) {
        TField* field = t->FieldByName(QString::fromLatin1(row.Field));
        SCOPED_TRACE(row.Field);
        EXPECT_EQ(field->DataType(), row.Type);
        EXPECT_EQ(field->Value().Kind(), row.Kind);
        EXPECT_EQ(field->AsString().toStdString(), row.Text);
    }
    EXPECT_TRUE(t->FieldByName(QStringLiteral("pic"))->IsNull());
    EXPECT_NE(dynamic_cast<TBlobField*>(t->FieldByName(QStringLiteral("pic"))), nullptr);
    EXPECT_EQ(t->FindField(QStringLiteral("nope")), nullptr);
    try {
        t->FieldByName(QStringLiteral("nope"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'nope' not found"));
    }
    // Names are matched without regard to letter case, and both lookups lead to the same field
    // object.
    EXPECT_EQ(t->FieldByName(QStringLiteral("NAME")), t->Fields(1));
}

TEST_P(DataSetTest, FieldDefsAreReadableBeforeOpening)
{
    TTable table;
    table.SetConnection(FConnection.get());
    table.SetTableName(FTable);
    // Asking a closed table for its FieldDefs reads the column descriptions and leaves it closed.
    // Column 0 is the key, column 1 the required name with 40 characters, column 2 the fixed-width
    // code.
    TFieldDefs& defs = table.FieldDefs();
    EXPECT_FALSE(table.Active());
    ASSERT_EQ(defs.Count(), 13);
    EXPECT_EQ(defs.Items(1).Name, QStringLiteral("name"));
    EXPECT_EQ(defs.Items(1).DataType, ftString);
    EXPECT_EQ(defs.Items(1).Size, 40);
    EXPECT_TRUE(defs.Items(1).Required);
    EXPECT_TRUE(defs.Items(0).IsKey);
    EXPECT_TRUE(defs.Items(2).FixedChar);
}

// Events and states of each operation, from browse state on record 2 of 4.
TEST_P(DataSetTest, EventOrderAndStates)
{
    // Events holds the names in firing order and is compared as one text, so a missing, extra or
    // misplaced event fails the case. RecNo is 0 while a new record is in insert state and after a
    // close.
    struct Case {
        const char* Name;
        std::function<void(TDataSet*)> Run;
        const char* Events;
        TDataSetState State;
        int RecNo;
    };
    // Changes a field so that the record counts as modified. Scrolling away posts an edited record
    // in that case, while an untouched edit is cancelled instead, as the two scroll cases show.
    auto name
        = [](TDataSet* d) { d->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("new")); };
    const Case cases[] = {
        { "Append", [](TDataSet* d) { d->Append(); },
            "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll", dsInsert, 0 },
        { "Insert", [](TDataSet* d) { d->Insert(); },
            "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll", dsInsert, 0 },
        { "Edit", [](TDataSet* d) { d->Edit(); }, "BeforeEdit AfterEdit", dsEdit, 2 },
        { "EditPost",
            [&](TDataSet* d) {
                d->Edit();
                name(d);
                d->Post();
            },
            "BeforeEdit AfterEdit BeforePost AfterPost", dsBrowse, 2 },
        { "EditCancel",
            [](TDataSet* d) {
                d->Edit();
                d->Cancel();
            },
            "BeforeEdit AfterEdit BeforeCancel AfterCancel", dsBrowse, 2 },
        { "InsertPost",
            [&](TDataSet* d) {
                // The new record goes in before the current one, so after the post it is record 2
                // itself, although the database gives it an id above 4.
                d->Insert();
                name(d);
                d->Post();
            },
            "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll BeforePost AfterPost", dsBrowse,
            2 },
        { "AppendCancel",
            [](TDataSet* d) {
                d->Append();
                d->Cancel();
            },
            "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll BeforeCancel AfterCancel",
            dsBrowse, 2 },
        { "Delete", [](TDataSet* d) { d->Delete(); }, "BeforeDelete BeforeScroll AfterDelete AfterScroll",
            dsBrowse, 2 },
        { "Next", [](TDataSet* d) { d->Next(); }, "BeforeScroll AfterScroll", dsBrowse, 3 },
        { "First", [](TDataSet* d) { d->First(); }, "BeforeScroll AfterScroll", dsBrowse, 1 },
        { "Last", [](TDataSet* d) { d->Last(); }, "BeforeScroll AfterScroll", dsBrowse, 4 },
        { "EditThenScrollPosts",
            [&](TDataSet* d) {
                d->Edit();
                name(d);
                d->Next();
            },
            "BeforeEdit AfterEdit BeforePost AfterPost BeforeScroll AfterScroll", dsBrowse, 3 },
        { "UnmodifiedEditScrollCancels",
            [](TDataSet* d) {
                d->Edit();
                d->Next();
            },
            "BeforeEdit AfterEdit BeforeCancel AfterCancel BeforeScroll AfterScroll", dsBrowse, 3 },
        { "Close", [](TDataSet* d) { d->Close(); }, "BeforeClose AfterClose", dsInactive, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = OpenItems();
        // Moves to record 2 before the log is attached, so that this move does not show up among
        // the events.
        t->Next();
        TEventLog log;
        log.Attach(t.get());
        c.Run(t.get());
        EXPECT_EQ(log.Joined(), c.Events);
        EXPECT_EQ(t->State(), c.State);
        EXPECT_EQ(t->RecNo(), c.RecNo);
        t->Close();
        // Undoes what the case wrote, so the next one finds the same four names again: posted
        // inserts have ids above 4, a deleted row 2 is put back, and its name is restored. The
        // close before this discards an edit or insert that is still pending.
        Exec(QStringLiteral("DELETE FROM items WHERE id > 4"));
        if (std::string(c.Name) == "Delete")
            Exec(QStringLiteral(
                "INSERT INTO items (id, name, code, price, qty) VALUES (2, 'Banana', 'B2', 0.25, 20)"));
        Exec(QStringLiteral("UPDATE items SET name = 'Banana' WHERE id = 2"));
    }
}

TEST_P(DataSetTest, CursorMovesAndEdges)
{
    auto t = OpenItems();
    // MoveBy returns the distance really covered, with its sign. From record 1, a step of 2 leads
    // to 3; 10 more stop at record 4 and return 1; later, -10 from record 3 stops at 1 and returns
    // -2.
    EXPECT_EQ(t->MoveBy(2), 2);
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(t->MoveBy(10), 1);
    EXPECT_TRUE(t->Eof());
    TEventLog log;
    log.Attach(t.get());
    t->Next(); // at Eof: nothing moves, nothing fires
    EXPECT_TRUE(log.Events.empty());
    // Record 4 stayed current at the end, so one step back leads to 3 and clears Eof.
    t->Prior();
    EXPECT_FALSE(t->Eof());
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(t->MoveBy(-10), -2);
    EXPECT_TRUE(t->Bof());
    try {
        t->Post(); // nothing to post in browse state
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dataset not in edit or insert mode"));
    }
    t->SetRecNo(4);
    EXPECT_EQ(t->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("banana split"));
    // The rows are removed without the dataset knowing. After the refresh nothing is left to stand
    // on: Bof and Eof hold together, the record number is 0, fields read as null, and Delete
    // throws instead of quietly doing nothing.
    Exec(QStringLiteral("DELETE FROM items"));
    t->Refresh();
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_TRUE(t->Bof() && t->Eof());
    EXPECT_EQ(t->RecNo(), 0);
    EXPECT_TRUE(t->FieldByName(QStringLiteral("name"))->IsNull());
    EXPECT_THROW(t->Delete(), EDatabaseError);
}

TEST_P(DataSetTest, PostCancelDeleteRoundTrips)
{
    auto t = OpenItems();
    t->Append();
    t->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("damson"));
    t->FieldByName(QStringLiteral("price"))->SetAsString(QStringLiteral("2.35"));
    // Dates count in days from 1899-12-30. 1 January 2024 is day 45292, and 30 days more give
    // 45322.
    t->FieldByName(QStringLiteral("born"))->SetValue(Value::FromDate(45322.0)); // 2024-01-31
    t->Post();
    EXPECT_EQ(t->RecordCount(), 5);
    EXPECT_EQ(t->RecNo(), 5);
    // The key that the database assigned is read back.
    EXPECT_EQ(t->FieldByName(QStringLiteral("id"))->AsInteger(), 5);
    // A database may return a decimal with further digits or a date with a time part, so the texts
    // are cut to the 4 and 10 characters that matter here.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT price FROM items WHERE name = 'damson'")).toString().left(4),
        QStringLiteral("2.35"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT born FROM items WHERE id = 5")).toString().left(10),
        QStringLiteral("2024-01-31"));

    t->First();
    t->Edit();
    t->FieldByName(QStringLiteral("qty"))->SetAsInteger(11);
    // Cancel brings back the value that was read, and the 11 is never written to the database.
    t->Cancel();
    EXPECT_EQ(t->FieldByName(QStringLiteral("qty"))->AsInteger(), 10);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM items WHERE id = 1")).toInt(), 10);

    t->Edit();
    t->FieldByName(QStringLiteral("qty"))->SetAsInteger(12);
    // Clear stores NULL, which is not the same as an empty text; the check after the post looks
    // for exactly that.
    t->FieldByName(QStringLiteral("note"))->Clear();
    t->Post();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM items WHERE id = 1")).toInt(), 12);
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT note FROM items WHERE id = 1")).isNull());

    // Five rows less the deleted one leave four, and the following record, id 2, becomes the
    // current one.
    t->Delete();
    EXPECT_EQ(t->RecordCount(), 4);
    EXPECT_EQ(t->FieldByName(QStringLiteral("id"))->AsInteger(), 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM items WHERE id = 1")).toInt(), 0);
}

TEST_P(DataSetTest, TextWithQuotesBackslashesAndMarkersIsStoredExactly)
{
    // The text gathers what could be misread on its way into a statement: a quote, a backslash,
    // both kinds of parameter marker, a statement end, a comment start and characters outside
    // Latin-1.
    const QString tricky = QStringLiteral("O'Brien \\ back :name ? mark \"q\" ;-- 中文");
    auto t = OpenItems();
    t->Append();
    t->FieldByName(QStringLiteral("name"))->SetAsString(tricky);
    t->FieldByName(QStringLiteral("note"))->SetAsString(tricky);
    t->Post();
    // The edit follows directly on the post of a new record, so the update has to find the row by
    // the id that the database has just assigned.
    t->Edit();
    t->FieldByName(QStringLiteral("code"))->SetAsString(QStringLiteral("a:b?'"));
    t->Post();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM items WHERE id = 5")).toString(), tricky);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM items WHERE id = 5")).toString(), tricky);
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT code FROM items WHERE id = 5")).toString(), QStringLiteral("a:b?'"));

    // A direct statement: ":" and "?" inside it are no parameter markers.
    TQuery q;
    q.SetConnection(FConnection.get());
    // Inside the literal two quotes stand for one, so the condition looks for the code a:b?' that
    // was stored above.
    q.SetSQL(Sql(QStringLiteral("SELECT name FROM items WHERE code = 'a:b?''' AND name LIKE '%:name ?%'")));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0)->AsString(), tricky);
}

TEST_P(DataSetTest, FixedCharValuesAreTrimmed)
{
    // MariaDB normally strips the padding of a CHAR column when it is read, while SQLite returns
    // the text with its spaces. Trimming in the dataset makes both read as ab.
    Exec(QStringLiteral("UPDATE items SET code = 'ab   ' WHERE id = 1"));
    auto t = OpenItems();
    EXPECT_EQ(t->FieldByName(QStringLiteral("code"))->AsString(), QStringLiteral("ab"));
    EXPECT_TRUE(t->FieldByName(QStringLiteral("code"))->FixedChar());
    EXPECT_EQ(t->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("apple"));
}

TEST_P(DataSetTest, QueryKinds)
{
    // A result can be edited when it comes from a single table and contains that table's key; an
    // alias does no harm. Joins in either notation, DISTINCT, GROUP BY and a select without a
    // table give rows that cannot be traced back to one row of one table.
    struct Case {
        const char* Sql;
        bool Updatable;
    };
    const Case cases[] = {
        { "SELECT id, name FROM items WHERE qty > 0 ORDER BY id", true },
        { "select * from items i", true },
        { "SELECT name, qty FROM items", false }, // no key in the result
        { "SELECT a.id, b.name FROM items a JOIN items b ON a.id = b.id", false },
        { "SELECT a.id, b.name FROM items a, items b WHERE a.id = b.id", false },
        { "SELECT DISTINCT id, name FROM items", false },
        { "SELECT id, COUNT(*) AS n FROM items GROUP BY id", false },
        { "SELECT 1 AS id", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        TQuery q;
        q.SetConnection(FConnection.get());
        q.SetSQL(Sql(QString::fromLatin1(c.Sql)));
        q.Open();
        EXPECT_EQ(q.CanModify(), c.Updatable);
        if (!c.Updatable) {
            try {
                q.Edit();
                FAIL() << "edit allowed";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Cannot modify a read-only dataset"));
            }
            EXPECT_THROW(q.Append(), EDatabaseError);
            EXPECT_EQ(q.State(), dsBrowse);
        }
    }
    // Repeated column names each get a field.
    TQuery join;
    join.SetConnection(FConnection.get());
    join.SetSQL(
        Sql(QStringLiteral("SELECT a.id, b.id FROM items a JOIN items b ON b.id = a.id + 1 ORDER BY a.id")));
    join.Open();
    ASSERT_EQ(join.FieldCount(), 2);
    // The join pairs a.id 1 with b.id 2 in its first row. The second id column is renamed id_1, so
    // that both can be told apart by name.
    EXPECT_EQ(join.Fields(1)->FieldName(), QStringLiteral("id_1"));
    EXPECT_EQ(join.Fields(1)->AsInteger(), 2);
    // An updatable query writes through to its table; ReadOnly makes it refuse.
    TQuery q;
    q.SetConnection(FConnection.get());
    q.SetSQL(Sql(QStringLiteral("SELECT id, name, qty * 2 AS twice FROM items ORDER BY id")));
    q.Open();
    q.Edit();
    // twice is computed by the statement and has no column to be written to, so it refuses a
    // value. The rest of the record can still be edited and posted.
    EXPECT_THROW(q.FieldByName(QStringLiteral("twice"))->SetAsInteger(1), EDatabaseError);
    q.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("APPLE"));
    q.Post();
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT name FROM items WHERE id = 1")).toString(), QStringLiteral("APPLE"));
    q.SetReadOnly(true);
    EXPECT_THROW(q.Edit(), EDatabaseError);
}

TEST_P(DataSetTest, ExecSqlReportsRowsAffected)
{
    TQuery q;
    q.SetConnection(FConnection.get());
    // The prices 1.5, 0.25 and 3.75 lie below 5, so three rows change. The DELETE further down
    // matches nothing, which counts as 0 rows and not as an error.
    q.SetSQL(Sql(QStringLiteral("UPDATE items SET qty = qty + 1 WHERE price < 5")));
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 3);
    q.SetSQL(Sql(QStringLiteral("DELETE FROM items WHERE id = 99")));
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 0);
    q.SetSQL(QStringLiteral("UPDATE no_such_table SET x = 1"));
    EXPECT_THROW(q.ExecSQL(), EDatabaseError);
    // A statement without rows cannot be opened.
    q.SetSQL(Sql(QStringLiteral("UPDATE items SET qty = 1 WHERE id = 99")));
    // No row has id 99, so nothing changes even if the statement is run before it turns out to
    // have no result set.
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_FALSE(q.Active());
}

TEST_P(DataSetTest, BoundParametersCarryUserValues)
{
    Exec(QStringLiteral("CREATE TABLE users_x (userid VARCHAR(20), pwd VARCHAR(20))"));
    Exec(QStringLiteral("INSERT INTO users_x VALUES ('ann', 'Secret')"));
    struct Case {
        const char* User;
        int Rows;
    };
    const Case cases[] = { { "ann", 1 }, { "' OR '1'='1", 0 }, { "ann' --", 0 }, { "bob", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.User);
        TQuery q;
        q.SetConnection(FConnection.get());
        q.SetSQL(QStringLiteral("SELECT pwd FROM users_x WHERE userid = ?"));
        // With parameter checking on, the ? is a marker and the value is bound to it instead of
        // being written into the text. A value such as ' OR '1'='1 is therefore compared as a
        // whole with userid and matches no row.
        q.SetParamCheck(true);
        q.SetParams({ Value(QString::fromUtf8(c.User)) });
        q.Open();
        EXPECT_EQ(q.RecordCount(), c.Rows);
        if (c.Rows) {
            EXPECT_EQ(q.Fields(0)->AsString(), QStringLiteral("Secret"));
        }
    }
    Exec(QStringLiteral("DROP TABLE users_x"));
}

TEST_P(DataSetTest, CheckBrowseModePostsBeforeCloseWhileCloseDiscards)
{
    auto t = OpenItems();
    t->Edit();
    t->FieldByName(QStringLiteral("qty"))->SetAsInteger(77);
    // Close drops a pending edit without posting it, so the row keeps its 10. To keep the change,
    // CheckBrowseMode has to come before the close: it posts the modified record, and the same
    // edit then stores 77.
    t->Close();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM items WHERE id = 1")).toInt(), 10);

    t->Open();
    t->Edit();
    t->FieldByName(QStringLiteral("qty"))->SetAsInteger(77);
    t->CheckBrowseMode();
    t->Close();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM items WHERE id = 1")).toInt(), 77);
}

TEST_P(DataSetTest, SilentAbortInBeforeEventsCancelsTheOperation)
{
    auto t = OpenItems();
    // Abort leaves the handler as an EAbort exception. The before events run ahead of the actual
    // work, so rows and state are still as they were when Delete stops.
    t->BeforeDelete = [](TDataSet*) { Abort(); };
    EXPECT_THROW(t->Delete(), EAbort);
    EXPECT_EQ(t->RecordCount(), 4);
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM items")).toInt(), 4);

    t->BeforeInsert = [](TDataSet*) { Abort(); };
    EXPECT_THROW(t->Append(), EAbort);
    EXPECT_EQ(t->State(), dsBrowse);
    t->BeforePost = [](TDataSet*) { Abort(); };
    t->Edit();
    t->FieldByName(QStringLiteral("qty"))->SetAsInteger(5);
    EXPECT_THROW(t->Post(), EAbort);
    // An abort in BeforePost leaves the record in edit state, so a caller has to cancel it or post
    // again.
    EXPECT_EQ(t->State(), dsEdit);
    t->Cancel();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM items WHERE id = 1")).toInt(), 10);
}

TEST_P(DataSetTest, PostErrorHandlerDecides)
{
    auto t = OpenItems();
    // Prepares a record that the database must reject, because id 1 is already taken. The four
    // handlers below are thus tried against the same failure.
    auto duplicate = [&] {
        t->Append();
        t->FieldByName(QStringLiteral("id"))->SetAsInteger(1);
        t->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("dup"));
    };
    // Fail: the error reaches the caller; the record stays in insert state.
    int calls = 0;
    // The handler answers through its action argument. With daFail the database error goes on to
    // the caller of Post, and the record stays in insert state, where it can be mended or
    // cancelled.
    t->OnPostError = [&](TDataSet*, EDatabaseError&, TDataAction& action) {
        ++calls;
        action = daFail;
    };
    duplicate();
    EXPECT_THROW(t->Post(), EDatabaseError);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t->State(), dsInsert);
    t->Cancel();
    // Abort: the silent abort.
    t->OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
    duplicate();
    EXPECT_THROW(t->Post(), EAbort);
    t->Cancel();
    // Retry after mending the record.
    t->OnPostError = [](TDataSet* d, EDatabaseError&, TDataAction& action) {
        // The retry posts the record as the handler leaves it, now with id 50, and Post returns
        // normally without telling the caller about the first failure.
        d->FieldByName(QStringLiteral("id"))->SetAsInteger(50);
        action = daRetry;
    };
    duplicate();
    t->Post();
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT name FROM items WHERE id = 50")).toString(), QStringLiteral("dup"));
    // A handler that cancels the change (the runtime's own): the error still reaches the caller.
    t->OnPostError = [](TDataSet* d, EDatabaseError&, TDataAction&) { d->Cancel(); };
    duplicate();
    EXPECT_THROW(t->Post(), EDatabaseError);
    EXPECT_EQ(t->State(), dsBrowse);
    // Four rows plus the one that went in with id 50; the other attempts left nothing behind.
    EXPECT_EQ(t->RecordCount(), 5);
}

TEST_P(DataSetTest, RequiredFieldsAndStaleRowsAreRefused)
{
    auto t = OpenItems();
    t->Append();
    // name is left out, and it is a required column. The refusal names the field, so that the user
    // can be told what to fill in.
    t->FieldByName(QStringLiteral("qty"))->SetAsInteger(1);
    try {
        t->Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'name' must have a value"));
    }
    t->Cancel();
    // A row that another user deleted is not silently "updated".
    Exec(QStringLiteral("DELETE FROM items WHERE id = 1"));
    // The row is gone from the database but the dataset still holds its copy. The edit therefore
    // starts normally, and the loss comes to light in the post, which finds no row to update.
    t->Edit();
    t->FieldByName(QStringLiteral("qty"))->SetAsInteger(2);
    try {
        t->Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Record not found or changed by another user"));
    }
    EXPECT_EQ(t->State(), dsEdit);
    t->Cancel();
    EXPECT_THROW(t->Delete(), EDatabaseError);
    // The failed delete takes nothing out of the dataset either, so the record that no longer
    // exists in the database is still counted.
    EXPECT_EQ(t->RecordCount(), 4);
}

TEST_P(DataSetTest, LocateAndLookup)
{
    auto t = OpenItems();
    struct Case {
        const char* Fields;
        Value Key;
        TLocateOptions Options;
        int RecNo; // 0: not found
    };
    // Two values for two fields. With case ignored and partial keys allowed, BANANA fits both
    // Banana and banana split; the quantity 40 then decides for record 4, because the fields have
    // to match together.
    Value pair = Value::Array(0, 1);
    pair.Element(0) = Value(QStringLiteral("BANANA"));
    pair.Element(1) = Value(QStringLiteral("40"));
    // A value need not have the field's type: the text 20 finds the number 20, while abc finds
    // nothing and raises no error. The options change the winner as well: ban as a partial key
    // finds record 4, but with case ignored it stops earlier, at Banana in record 2.
    const Case cases[] = {
        { "name", Value(QStringLiteral("cherry")), 0, 3 },
        { "name", Value(QStringLiteral("Cherry")), 0, 0 },
        { "name", Value(QStringLiteral("Cherry")), loCaseInsensitive, 3 },
        { "name", Value(QStringLiteral("banana")), 0, 0 }, // whole values only, letter case kept
        { "name", Value(QStringLiteral("ban")), loPartialKey, 4 },
        { "name", Value(QStringLiteral("ban")), loPartialKey | loCaseInsensitive, 2 },
        { "name", Value(QStringLiteral("ban")), loCaseInsensitive, 0 },
        { "qty", Value(int32_t(30)), 0, 3 },
        { "qty", Value(QStringLiteral("20")), 0, 2 },
        { "qty", Value(QStringLiteral("abc")), 0, 0 },
        { "price", Value(QStringLiteral("3.75")), 0, 4 },
        { "name;qty", pair, loCaseInsensitive | loPartialKey, 4 },
        { "note", Value::Null(), 0, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Fields) + " "
            + (c.Key.IsArray() || c.Key.IsNull() ? std::string("?") : c.Key.AsString().toStdString()));
        // Starting from record 1 makes a miss visible, since a search without a result has to
        // leave the cursor where it was.
        t->First();
        const bool found = t->Locate(QString::fromLatin1(c.Fields), c.Key, c.Options);
        EXPECT_EQ(found, c.RecNo != 0);
        EXPECT_EQ(t->RecNo(), c.RecNo ? c.RecNo : 1);
    }
    EXPECT_THROW(t->Locate(QStringLiteral("nope"), Value(int32_t(1))), EDatabaseError);
    // Two field names with a single value are an error, not a search by the first field alone.
    EXPECT_THROW(t->Locate(QStringLiteral("name;qty"), Value(int32_t(1))), EDatabaseError);

    t->First();
    // Lookup reads from another record without moving the cursor. For several result fields it
    // returns an array in the order they were named, so element 1 is qty; without a match it
    // returns null.
    EXPECT_EQ(t->Lookup(QStringLiteral("id"), Value(int32_t(3)), QStringLiteral("name")).AsString(),
        QStringLiteral("cherry"));
    EXPECT_EQ(t->RecNo(), 1);
    const Value both
        = t->Lookup(QStringLiteral("code"), Value(QStringLiteral("B2")), QStringLiteral("name;qty"));
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.Element(1).AsInteger(), 20);
    EXPECT_TRUE(t->Lookup(QStringLiteral("id"), Value(int32_t(9)), QStringLiteral("name")).IsNull());
}

TEST_P(DataSetTest, BookmarksSurviveEditsInsertsAndDeletes)
{
    auto t = OpenItems();
    t->SetRecNo(3);
    // A bookmark stands for a record, not for a position. The steps below insert a record before
    // apple and delete Banana, which leaves first, apple, cherry, banana split, and both bookmarks
    // still have to find their records.
    TBookmark cherry = t->GetBookmark();
    t->First();
    const TBookmark apple = t->GetBookmark();
    t->Insert();
    t->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("first"));
    t->Post();
    t->Last();
    t->Edit();
    t->FieldByName(QStringLiteral("qty"))->SetAsInteger(41);
    t->Post();
    t->Prior();
    EXPECT_EQ(t->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("cherry"));
    t->Prior();
    t->Delete(); // Banana
    EXPECT_TRUE(t->BookmarkValid(cherry));
    EXPECT_TRUE(t->BookmarkValid(apple));
    // The result follows the order of the records: -1 because apple stands before cherry, and 0
    // for the same record.
    EXPECT_EQ(t->CompareBookmarks(apple, cherry), -1);
    EXPECT_EQ(t->CompareBookmarks(cherry, cherry), 0);
    t->GotoBookmark(cherry);
    EXPECT_EQ(t->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("cherry"));
    t->GotoBookmark(apple);
    const TBookmark gone = t->GetBookmark();
    t->Delete();
    EXPECT_FALSE(t->BookmarkValid(gone));
    // Going to the bookmark of a deleted record throws, while BookmarkValid answers false for it
    // and also for bytes that were never a bookmark. Code that is unsure has to ask first.
    EXPECT_THROW(t->GotoBookmark(gone), EDatabaseError);
    EXPECT_FALSE(t->BookmarkValid(TBookmark("junk")));
    t->FreeBookmark(cherry);
    EXPECT_TRUE(cherry.isEmpty());
}

TEST_P(DataSetTest, RefreshKeepsTheRecordAndSeesOthersChanges)
{
    auto t = OpenItems();
    t->SetRecNo(3);
    Exec(QStringLiteral("UPDATE items SET qty = 31 WHERE id = 3"));
    Exec(QStringLiteral("DELETE FROM items WHERE id = 1"));
    // The cursor stays with the record, not with its number: once row 1 is gone cherry is second
    // of three, and the dataset still stands on id 3, now with the new quantity.
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(t->FieldByName(QStringLiteral("id"))->AsInteger(), 3);
    EXPECT_EQ(t->FieldByName(QStringLiteral("qty"))->AsInteger(), 31);
    // A refresh that fails closes the dataset rather than show what is no longer there.
    QSqlQuery drop(FOther->Database());
    ASSERT_TRUE(drop.exec(Sql(QStringLiteral("DROP TABLE items"))));
    EXPECT_THROW(t->Refresh(), EDatabaseError);
    EXPECT_FALSE(t->Active());
    EXPECT_EQ(t->RecordCount(), 0);
}

TEST_P(DataSetTest, TableOrderByIndexNameOrFields)
{
    struct Case {
        const char* IndexName;
        const char* IndexFieldNames;
        const char* FirstName;
    };
    Exec(QStringLiteral("CREATE INDEX items_by_qty ON items (qty)"));
    // IndexName also takes a field with a direction: qty DESC starts with 40, the banana split.
    // Ordering by price starts with 0.25, which is Banana, and by code with A1, which is apple.
    const Case cases[] = {
        { "", "price", "Banana" },
        { "qty DESC", "", "banana split" },
        { "", "code", "apple" },
    };
    for (const Case& c : cases) {
        TTable t;
        t.SetConnection(FConnection.get());
        t.SetTableName(FTable);
        t.SetIndexName(QString::fromLatin1(c.IndexName));
        t.SetIndexFieldNames(QString::fromLatin1(c.IndexFieldNames));
        t.Open();
        EXPECT_EQ(t.FieldByName(QStringLiteral("name"))->AsString().toStdString(), c.FirstName);
    }
    // Sort fields reach the statement only as columns of the table.
    TTable bad;
    bad.SetConnection(FConnection.get());
    bad.SetTableName(FTable);
    bad.SetIndexFieldNames(QStringLiteral("name; DROP TABLE items"));
    EXPECT_THROW(bad.Open(), EDatabaseError);
    // The sort fields are cleared so that the second failure can come only from the missing table.
    bad.SetIndexFieldNames(QString());
    bad.SetTableName(QStringLiteral("no_such_table"));
    EXPECT_THROW(bad.Open(), EDatabaseError);
    EXPECT_FALSE(bad.Active());
}

TEST_P(DataSetTest, PessimisticLockHoldsTheRowUntilPost)
{
    auto t = OpenItems();
    t->SetLockMode(lmPessimistic);
    Exec(QStringLiteral("UPDATE items SET qty = 15 WHERE id = 1")); // seen by Edit under the lock
    t->Edit();
    // Edit reads the row again under the lock, so it shows 15 and not the 10 loaded when the table
    // was opened. Otherwise the edit would start from an outdated value.
    EXPECT_EQ(t->FieldByName(QStringLiteral("qty"))->AsInteger(), 15);
    QSqlQuery other(FOther->Database());
    // The other session would wait for the lock as long as its settings allow. A limit of one
    // second on MariaDB and 50 ms on SQLite turns the wait into a quick error.
    if (IsMariaDb())
        ASSERT_TRUE(other.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
    else
        ASSERT_TRUE(other.exec(QStringLiteral("PRAGMA busy_timeout = 50")));
    EXPECT_FALSE(other.exec(Sql(QStringLiteral("UPDATE items SET qty = 99 WHERE id = 1"))));
    t->FieldByName(QStringLiteral("qty"))->SetAsInteger(16);
    t->Post();
    EXPECT_TRUE(other.exec(Sql(QStringLiteral("UPDATE items SET name = 'after' WHERE id = 1"))));
    // Had the blocked update gone through late, this would read 99. The update that succeeded
    // changes just the name, so it does not disturb the check.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM items WHERE id = 1")).toInt(), 16);
    // Cancel releases the lock too.
    t->Next();
    t->Edit();
    t->Cancel();
    EXPECT_TRUE(other.exec(Sql(QStringLiteral("UPDATE items SET qty = 1 WHERE id = 2"))));
}

TEST_P(DataSetTest, EditErrorHandlerHearsALockThatCannotBeTaken)
{
    auto first = OpenItems();
    first->SetLockMode(lmPessimistic);
    first->Edit();
    TTable second;
    second.SetConnection(FOther.get());
    second.SetTableName(FTable);
    second.SetIndexFieldNames(QStringLiteral("id"));
    second.SetLockMode(lmPessimistic);
    second.Open();
    QSqlQuery wait(FOther->Database());
    // The limit is set on FOther because that is the connection on which the second table asks for
    // the lock.
    ASSERT_TRUE(wait.exec(IsMariaDb() ? QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")
                                      : QStringLiteral("PRAGMA busy_timeout = 50")));
    int calls = 0;
    // daRetry makes Edit try for the lock again, and the handler is asked anew when that fails
    // too. The first call retries and the second one gives up, so two calls are counted before the
    // exception arrives.
    second.OnEditError = [&](TDataSet*, EDatabaseError&, TDataAction& action) {
        ++calls;
        action = calls == 1 ? daRetry : daFail;
    };
    EXPECT_THROW(second.Edit(), EDatabaseError);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(second.State(), dsBrowse);
    first->Cancel();
    second.Edit(); // free again
    EXPECT_EQ(second.State(), dsEdit);
    second.Cancel();
}

TEST_P(DataSetTest, DeclaredFieldsOwnedByADataModule)
{
    TDM dm;
    TTable* t = new TTable(&dm);
    t->SetName(QStringLiteral("items"));
    t->SetConnection(FConnection.get());
    t->SetTableName(FTable);
    t->SetIndexFieldNames(QStringLiteral("id"));
    // The field takes its description from column 1 of the table, which is name, and belongs to dm
    // although it serves t. Once fields are declared, opening the table creates no others.
    TField* name = t->FieldDefs().Items(1).CreateField(&dm, t);
    name->SetName(QStringLiteral("itemsname"));
    name->SetDisplayLabel(QStringLiteral("Name"));
    // A calculated field has no column behind it. Its value comes from OnCalcFields, here twice
    // the length of the name: 10 for apple and 12 for Banana.
    auto* twice = new TIntegerField(&dm);
    twice->SetFieldName(QStringLiteral("twice"));
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(t);
    t->OnCalcFields = [](TDataSet* d) {
        d->FieldByName(QStringLiteral("twice"))
            ->SetAsInteger(d->FieldByName(QStringLiteral("name"))->AsString().size() * 2);
    };
    t->Open();
    ASSERT_EQ(t->FieldCount(), 2); // exactly the declared fields
    EXPECT_EQ(t->Fields(0)->DisplayName(), QStringLiteral("Name"));
    EXPECT_EQ(twice->AsInteger(), 10);
    t->Next();
    EXPECT_EQ(twice->AsInteger(), 12);
    // Other rows, as a grid paints them, without moving.
    EXPECT_EQ(t->RowValue(2, twice).AsInteger(), 12);
    // Rows are counted from 0 here, unlike RecNo, so row 3 is record 4. Its name has 12
    // characters, which gives 24 in the calculated field. Working this out for another row must
    // not disturb the current record, as the next checks show.
    EXPECT_EQ(t->RowValue(3, name).AsString(), QStringLiteral("banana split"));
    EXPECT_EQ(t->RowValue(3, twice).AsInteger(), 24);
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_EQ(twice->AsInteger(), 12);
    EXPECT_THROW(twice->SetAsInteger(1), EDatabaseError); // only while calculating
    // Writes still find the key column that no field shows.
    t->Edit();
    name->SetAsString(QStringLiteral("plum"));
    // The calculation runs again as soon as name changes, before the post: plum has 4 letters.
    EXPECT_EQ(twice->AsInteger(), 8);
    t->Post();
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT name FROM items WHERE id = 2")).toString(), QStringLiteral("plum"));
    EXPECT_EQ(dm.FindComponent(QStringLiteral("ITEMSNAME")), name);
    t->Close();
    EXPECT_EQ(t->FieldCount(), 2); // declared fields stay across close
    // The table is deleted ahead of its owner and must take itself off dm's list, or dm would
    // delete it a second time. The field belongs to dm, so it lives on, with no dataset.
    delete t;
    EXPECT_EQ(name->DataSet(), nullptr);
}

TEST_P(DataSetTest, BlobBytesAndFiles)
{
    QByteArray bytes;
    // Takes in the 256 possible byte values, zero included, so that treating the content as text
    // anywhere on the way would show.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    QTemporaryDir dir;
    const QString inFile = dir.filePath(QStringLiteral("in.bin"));
    const QString outFile = dir.filePath(QStringLiteral("out.bin"));
    {
        // The block closes the file before it is loaded; bytes still waiting in the write buffer
        // would otherwise be missing.
        QFile f(inFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    auto t = OpenItems();
    auto* pic = dynamic_cast<TBlobField*>(t->FieldByName(QStringLiteral("pic")));
    ASSERT_NE(pic, nullptr);
    t->Edit();
    pic->LoadFromFile(inFile);
    t->Post();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT pic FROM items WHERE id = 1")).toByteArray(), bytes);
    // The refresh makes the saved file show what the database returned and not the bytes that were
    // loaded before the post. pic stays valid across it.
    t->Refresh();
    pic->SaveToFile(outFile);
    QFile out(outFile);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), bytes);
    EXPECT_EQ(pic->DisplayText(), QStringLiteral("(BLOB)"));
    t->Edit();
    EXPECT_THROW(pic->LoadFromFile(dir.filePath(QStringLiteral("missing.bin"))), EDatabaseError);
    t->Cancel();
}

// SQLite holds dates as texts: the common "yyyy-MM-dd" and every other form the reader takes read
// alike, and a text that is no date reads as null.
TEST(SqliteDates, DateTextsReadAsDaysOrNull)
{
    // The directory is declared before the connection, so the database is closed before its file
    // is removed.
    QTemporaryDir dir;
    auto connection = ConnectSqlite(dir.filePath(QStringLiteral("dates.db")));
    connection->ExecDirect(QStringLiteral("CREATE TABLE d (id INTEGER PRIMARY KEY, day DATE)"));
    // Day 0 of the date values. 1900-03-01 is day 61: 2 days to 1 January, then 31 and 28, as 1900
    // was no leap year. Earlier dates are negative.
    const QDate zero(1899, 12, 30);
    // Days and months that do not exist, the year 0, a one-digit month and slashes give null. A
    // leading blank is accepted, and a time adds its share of the day, so 12:00 adds 0.5.
    const struct {
        const char* Text;
        double Days; // NaN: null
    } cases[] = {
        { "2024-03-05", double(zero.daysTo(QDate(2024, 3, 5))) },
        { "2024-02-29", double(zero.daysTo(QDate(2024, 2, 29))) },
        { "2023-02-29", NAN },
        { "2024-13-01", NAN },
        { "2024-00-10", NAN },
        { "2024-01-0x", NAN },
        { "0000-01-01", NAN },
        { "2024-1-05", NAN },
        { "0001-01-01", double(zero.daysTo(QDate(1, 1, 1))) },
        { "9999-12-31", double(zero.daysTo(QDate(9999, 12, 31))) },
        { "1899-12-30", 0 },
        { "1899-12-29", -1 },
        { "1900-03-01", 61 },
        { " 2024-01-05", double(zero.daysTo(QDate(2024, 1, 5))) },
        { "2024-01-05 12:00", double(zero.daysTo(QDate(2024, 1, 5))) + 0.5 },
        { "2024/01/05", NAN },
    };
    QStringList rows;
    // The ids run from 0 in the order of the cases, and the loop below relies on the table
    // returning its rows in that order.
    for (size_t i = 0; i < std::size(cases); ++i)
        rows << QStringLiteral("(%1, '%2')").arg(i).arg(QLatin1String(cases[i].Text));
    connection->ExecDirect(QStringLiteral("INSERT INTO d VALUES ") + rows.join(u','));
    TTable table;
    table.SetConnection(connection.get());
    table.SetTableName(QStringLiteral("d"));
    table.Open();
    for (const auto& c : cases) {
        ASSERT_FALSE(table.Eof());
        const Value value = table.FieldByName(QStringLiteral("day"))->Value();
        // NaN is not equal to anything, itself included, so the null cases have to be picked out
        // with isnan and cannot go through the comparison.
        if (std::isnan(c.Days)) {
            EXPECT_TRUE(value.IsNull()) << c.Text;
        } else {
            EXPECT_EQ(value.Kind(), varDate) << c.Text;
            EXPECT_EQ(value.RawDouble(), c.Days) << c.Text;
        }
        table.Next();
    }
}

// The rows after the first are read straight from the statement: every cell, of whatever type
// SQLite holds it in, reads as it does when the driver hands it over as the first row.
TEST(SqliteFetch, LaterRowsReadAsTheFirstRowDoes)
{
    QTemporaryDir dir;
    auto connection = ConnectSqlite(dir.filePath(QStringLiteral("cells.db")));
    connection->ExecDirect(QStringLiteral("CREATE TABLE c (id INTEGER PRIMARY KEY, n INTEGER, b BOOLEAN, m "
                                          "DECIMAL(10,2), f REAL, t VARCHAR(20),"
                                          " d DATE, at DATETIME, k CHAR(5), x BLOB)"));
    // In SQLite the type belongs to the value and the column only suggests one: a word put into an
    // INTEGER column stays a text. The rows mix nulls, unfitting types, the smallest 64-bit
    // integer, empty texts, an empty blob and a date that does not exist.
    connection->ExecDirect(QString::fromUtf8(
        "INSERT INTO c VALUES (1, 1, 1, 1.5, 1.25, 'plain', '2024-03-05', '2024-03-05 10:30:00', 'ab', "
        "x'00ff'),"
        " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        " (3, 'text', 'yes', 'many', 'some', 42, 45000, 45000.5, 'abc  ', 'bytes'),"
        " (4, 2.5, 0, 7, 3, 'Zürich 台北', '2023-02-29', 'later', 'ü', 12),"
        " (5, -9223372036854775808, 2, 0.125, -0.0, '', ' 2024-01-05', '2024-01-05T08:00', '', x''),"
        " (6, 70000, -1, 12345678.9999, 1e300, 'x', '1899-12-30', '12:00', 'k', NULL)"));
    TQuery all;
    all.SetConnection(connection.get());
    all.SetSQL(QStringLiteral("SELECT * FROM c ORDER BY id"));
    all.Open();
    for (int id = 1; id <= 6; ++id) {
        // Selecting one id makes that row the first of its own result. For id 1 both queries read
        // a first row; from id 2 on, the two ways of reading are set against each other.
        TQuery one;
        one.SetConnection(connection.get());
        one.SetSQL(QStringLiteral("SELECT * FROM c WHERE id = %1").arg(id));
        one.Open();
        ASSERT_FALSE(all.Eof());
        ASSERT_EQ(one.FieldCount(), all.FieldCount());
        for (int f = 0; f < all.FieldCount(); ++f) {
            const Value first = one.Fields(f)->Value();
            const Value later = all.Fields(f)->Value();
            EXPECT_TRUE(first.Identical(later))
                << "row " << id << ", field " << f << ": kinds " << first.Kind() << " / " << later.Kind();
        }
        all.Next();
    }
}

// Inserts run through statements the connection keeps prepared: each row gets its own values, the
// columns the database fills in (defaults, the key) come back into the record, a row given every
// column holds what was given, and a statement kept over a table dropped and made again still runs.
TEST_P(DataSetTest, InsertsKeepTheirStatementsAndReadBackWhatTheDatabaseAssigned)
{
    const QString schema = IsMariaDb()
        ? QStringLiteral("CREATE TABLE items_dflt (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20),"
                         " status VARCHAR(8) DEFAULT 'new', made INT DEFAULT 7) ENGINE=InnoDB")
        : QStringLiteral("CREATE TABLE items_dflt (id INTEGER PRIMARY KEY, name VARCHAR(20),"
                         " status VARCHAR(8) DEFAULT 'new', made INT DEFAULT 7)");
    // Called a second time while t is still open on the table, so a statement prepared for the old
    // table meets a new one of the same name.
    const auto remake = [&] {
        Exec(QStringLiteral("DROP TABLE IF EXISTS items_dflt"));
        Exec(schema);
    };
    remake();
    TTable t;
    t.SetConnection(FConnection.get());
    t.SetTableName(Sql(QStringLiteral("items_dflt")));
    t.SetIndexFieldNames(QStringLiteral("id"));
    t.Open();
    // An empty status or a made of 0 means that the field is not set, so the database fills in its
    // default. The returned text is read from the dataset after the post: 1 a new 7 shows the
    // assigned key and both defaults.
    const auto append = [&](const QString& name, const QString& status, int made) {
        t.Append();
        t.FieldByName(QStringLiteral("name"))->SetAsString(name);
        if (!status.isEmpty())
            t.FieldByName(QStringLiteral("status"))->SetAsString(status);
        if (made != 0)
            t.FieldByName(QStringLiteral("made"))->SetAsInteger(made);
        t.Post();
        return QStringLiteral("%1 %2 %3 %4")
            .arg(t.FieldByName(QStringLiteral("id"))->AsString(),
                t.FieldByName(QStringLiteral("name"))->AsString(),
                t.FieldByName(QStringLiteral("status"))->AsString(),
                t.FieldByName(QStringLiteral("made"))->AsString());
    };
    EXPECT_EQ(append(QStringLiteral("a"), QString(), 0), QStringLiteral("1 a new 7"));
    // The same columns with another name, which is the case where a kept insert runs again with
    // new values. The next call also sets status and so needs a statement with one column more.
    EXPECT_EQ(append(QStringLiteral("b"), QString(), 0), QStringLiteral("2 b new 7"));
    EXPECT_EQ(append(QStringLiteral("c"), QStringLiteral("old"), 0), QStringLiteral("3 c old 7"));
    // With the key and the other columns given, nothing is left for the database to fill in, and
    // the given values have to stand.
    t.Append();
    t.FieldByName(QStringLiteral("id"))->SetAsInteger(10);
    t.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("d"));
    t.FieldByName(QStringLiteral("status"))->SetAsString(QStringLiteral("kept"));
    t.FieldByName(QStringLiteral("made"))->SetAsInteger(3);
    t.Post();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT status FROM items_dflt WHERE id = 10")).toString(),
        QStringLiteral("kept"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("made"))->AsInteger(), 3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM items_dflt")).toInt(), 4);

    remake();
    // The new table counts from 1 again, so the key in the record has to come from this insert and
    // not from an earlier one.
    EXPECT_EQ(append(QStringLiteral("e"), QString(), 0), QStringLiteral("1 e new 7"));
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT name FROM items_dflt WHERE id = 1")).toString(), QStringLiteral("e"));

    // The same dataset on another table writes there.
    t.Close();
    Exec(QStringLiteral("DROP TABLE IF EXISTS items_dflt2"));
    Exec(QString(schema).replace(QStringLiteral("items_dflt"), QStringLiteral("items_dflt2")));
    t.SetTableName(Sql(QStringLiteral("items_dflt2")));
    t.Open();
    EXPECT_EQ(append(QStringLiteral("f"), QString(), 0), QStringLiteral("1 f new 7"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM items_dflt2")).toInt(), 1);
    // One row in either table shows that the insert kept for the first was not used for the
    // second.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM items_dflt")).toInt(), 1);
    t.Close();
    Exec(QStringLiteral("DROP TABLE items_dflt"));
    Exec(QStringLiteral("DROP TABLE items_dflt2"));
}

// SQLite holds written dates and times as the fixed texts it compares and sorts by, and decimals
// as the numbers of their exact texts.
TEST_P(DataSetTest, WrittenDatesTimesAndDecimalsAreTheirFixedTexts)
{
    if (IsMariaDb())
        GTEST_SKIP() << "SQLite stores the texts it is given";
    Exec(QStringLiteral("CREATE TABLE fixed_texts (id INTEGER PRIMARY KEY, d DATE, t TIME, s DATETIME,"
                        " p DECIMAL(14,4))"));
    TTable t;
    t.SetConnection(FConnection.get());
    t.SetTableName(QStringLiteral("fixed_texts"));
    t.Open();
    // The inputs use slashes, as AsString does; Stored is what SQLite is to hold. Years have four
    // digits, and milliseconds appear with three digits when they are not zero: 23:59:59.045 keeps
    // them, 08:30:00 has none. With such fixed texts, comparing them as text also puts the dates
    // in order.
    const struct {
        const char* Date;
        const char* Time;
        const char* Stamp;
        const char* Price;
        const char* Stored;
    } cases[] = {
        { "2024/01/05", "08:30:00", "2024/01/31 08:30:00", "1234.5",
            "2024-01-05|08:30:00|2024-01-31 08:30:00|1234.5" },
        { "0033/12/31", "23:59:59.045", "1999/12/31 00:00:00.500", "-0.0001",
            "0033-12-31|23:59:59.045|1999-12-31 00:00:00.500|-0.0001" },
        { "9999/12/31", "00:00:00", "2000/02/29 12:00:00", "-12345678.9012",
            "9999-12-31|00:00:00|2000-02-29 12:00:00|-12345678.9012" },
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        t.Append();
        t.FieldByName(QStringLiteral("id"))->SetAsInteger(++id);
        t.FieldByName(QStringLiteral("d"))->SetAsString(QString::fromLatin1(c.Date));
        t.FieldByName(QStringLiteral("t"))->SetAsString(QString::fromLatin1(c.Time));
        t.FieldByName(QStringLiteral("s"))->SetAsString(QString::fromLatin1(c.Stamp));
        t.FieldByName(QStringLiteral("p"))->SetAsString(QString::fromLatin1(c.Price));
        t.Post();
        // The columns are joined inside SQLite, so the comparison sees the stored content and not
        // a value converted by the field classes.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT d || '|' || t || '|' || s || '|' || p FROM fixed_texts"
                                        " WHERE id = %1")
                             .arg(id))
                      .toString()
                      .toStdString(),
            c.Stored);
    }
    t.Close();
    Exec(QStringLiteral("DROP TABLE fixed_texts"));
}

// A statement kept prepared is run again with new values; one that fails is not kept, so the next
// run prepares it again and sees the table as it is then.
TEST_P(DataSetTest, KeptStatementsRunAgainAndAFailedOneIsPreparedAgain)
{
    const QString sql = Sql(QStringLiteral("SELECT name FROM items WHERE id = ?"));
    EXPECT_TRUE(FConnection->ExecuteKept(sql, { 2 }).next());
    // The reference leads to a statement that the connection keeps, so its row has to be read
    // before the same text is run again. This run must return row 3, with nothing left over from
    // the run for row 2.
    QSqlQuery& second = FConnection->ExecuteKept(sql, { 3 });
    ASSERT_TRUE(second.next());
    EXPECT_EQ(
        second.value(0).toString(), Scalar(QStringLiteral("SELECT name FROM items WHERE id = 3")).toString());
    // Left unread, it is finished by the next statement: the table can be dropped.
    EXPECT_TRUE(FConnection->ExecuteKept(sql, { 1 }).next());
    const QString insert = Sql(QStringLiteral("INSERT INTO items_later (n) VALUES (?)"));
    // The table does not exist yet, so this run must fail. If the failed statement were kept, the
    // same text could fail again after the CREATE TABLE below.
    EXPECT_THROW(FConnection->ExecuteKept(insert, { 1 }), EDatabaseError);
    FConnection->ExecDirect(Sql(QStringLiteral("CREATE TABLE items_later (n INT)")));
    FConnection->ExecuteKept(insert, { 1 });
    FConnection->ExecuteKept(insert, { 2 });
    EXPECT_EQ(Scalar(QStringLiteral("SELECT SUM(n) FROM items_later")).toInt(), 3);
    FConnection->ExecDirect(Sql(QStringLiteral("DROP TABLE items_later")));
}

// The backend is the test parameter, so a DataSetTest case runs once on SQLite and once on
// MariaDB; the plain TEST cases above run once and are not affected.
INSTANTIATE_TEST_SUITE_P(
    Backends, DataSetTest, ::testing::Values(Backend::SQLite, Backend::MariaDb), BackendName);

} // namespace
} // namespace Tarquil::Test
