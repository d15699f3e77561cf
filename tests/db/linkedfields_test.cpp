/*
 * Runs linked datasets against real tables on both back ends: calculated fields, lookup fields
 * that fetch a value from another dataset, and details that follow a master through a data source.
 * The tests add fields and links to closed datasets and then open them, since the declared fields
 * decide what the open dataset contains. Results are read from the current record and also by row
 * number through RowValue, which leaves the cursor alone. Many expectations rest on the fixture's
 * four rows, with ids 1 to 4 and qty 10 to 40, so changing those rows breaks the numbers here.
 */
#include "dbfixture.h"
#include "platform/db/datamod.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"

#include <QSqlQuery>

namespace Tarquil::Test {
namespace {

class LinkedFieldsTest : public DbTest {
protected:
    // The extra tables go first, while FConnection can still run statements. The checks cover a
    // SetUp that ended before it had an open connection.
    void TearDown() override
    {
        for (const QString& table : FExtraTables)
            if (FConnection && FConnection->Connected())
                FConnection->ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        DbTest::TearDown();
    }

    // The name starts with FTable, so it is as unique as the fixture's own table, and SQL written
    // with the placeholder can reach it as items_l for the suffix l. A leftover of the same name
    // is dropped first. The name is recorded once the table exists, so that TearDown removes it.
    QString ExtraTable(const QString& suffix, const QString& columns)
    {
        const QString name = FTable + u'_' + suffix;
        FConnection->ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + name);
        FConnection->ExecDirect(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns));
        FExtraTables << name;
        return name;
    }

    // Returned closed, so that callers can add fields and links before Open. The order keeps row
    // numbers predictable: sorted by id, row 0 is id 1.
    std::unique_ptr<TTable> Table(const QString& name, const QString& order = QStringLiteral("id"))
    {
        auto table = std::make_unique<TTable>();
        table->SetConnection(FConnection.get());
        table->SetTableName(name);
        table->SetIndexFieldNames(order);
        return table;
    }

    QStringList FExtraTables;
};

TEST_P(LinkedFieldsTest, CalculatedFieldsAreWrittenOnlyInOnCalcFields)
{
    // Declared before the dataset, so dm is destroyed after the dataset that uses the fields
    // created with it.
    TDM dm;
    auto t = Table(FTable);
    // Creating fields by hand replaces the automatic set. Columns without a field here are left
    // out, hence four fields after Open: two from the table and two calculated.
    TField* id = t->FieldDefs().Items(0).CreateField(&dm, t.get());
    TField* qty = t->FieldDefs().Items(4).CreateField(&dm, t.get());
    auto* twice = new TIntegerField(&dm);
    twice->SetFieldName(QStringLiteral("twice"));
    twice->SetCalculated(true);
    twice->SetDataSet(t.get());
    auto* label = new TStringField(&dm);
    label->SetFieldName(QStringLiteral("label"));
    label->SetFieldKind(fkCalculated);
    label->SetSize(10);
    label->SetDataSet(t.get());
    int calls = 0;
    bool dataWriteRefused = false;
    // While the handler runs, field reads refer to the record being calculated, which need not be
    // the current one. Data fields stay locked even here, and the exception is caught inside so
    // that it does not break off Open.
    t->OnCalcFields = [&](TDataSet* d) {
        ++calls;
        EXPECT_EQ(d->State(), dsCalcFields);
        twice->SetAsInteger(qty->AsInteger() * 2);
        label->SetAsString(QStringLiteral("#") + id->AsString());
        try {
            qty->SetAsInteger(0);
        } catch (const EDatabaseError&) {
            dataWriteRefused = true;
        }
    };
    t->Open();
    ASSERT_EQ(t->FieldCount(), 4); // exactly the declared fields
    EXPECT_TRUE(dataWriteRefused);
    EXPECT_EQ(twice->AsInteger(), 20);
    EXPECT_EQ(label->AsString(), QStringLiteral("#1"));
    // Outside OnCalcFields a calculated field is not written, in browse or edit state.
    EXPECT_THROW(twice->SetAsInteger(5), EDatabaseError);
    t->Edit();
    EXPECT_THROW(twice->SetAsInteger(5), EDatabaseError);
    EXPECT_FALSE(twice->CanModify());
    qty->SetAsInteger(21); // AutoCalcFields: computed again from the edit buffer
    EXPECT_EQ(twice->AsInteger(), 42);
    t->Post();
    EXPECT_EQ(twice->AsInteger(), 42);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM items WHERE id = 1")).toInt(), 21);
    // Other rows' values are computed once and kept until the records change.
    const int before = calls;
    // Row numbers start at 0, so row 3 is id 4 with qty 40 and gives 80, while RecNo starts at 1
    // and still says 1. The second read must come from the cache, which the call count proves.
    EXPECT_EQ(t->RowValue(3, twice).AsInteger(), 80);
    EXPECT_EQ(t->RowValue(3, twice).AsInteger(), 80);
    EXPECT_EQ(calls, before + 1);
    EXPECT_EQ(t->RecNo(), 1);
    // A filter may name a calculated field.
    t->SetFilter(QStringLiteral("twice >= 60 and label <> '#4'"));
    // After the edit, twice is 42, 40, 60 and 80. The first condition keeps ids 3 and 4, and the
    // second drops #4.
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(id->AsInteger(), 3);
}

TEST_P(LinkedFieldsTest, LookupFieldOverTenThousandKeys)
{
    const QString customers
        = ExtraTable(QStringLiteral("c"), QStringLiteral("id INTEGER PRIMARY KEY, cname VARCHAR(20)"));
    {
        // One transaction around the twenty inserts of 500 rows avoids a commit per statement.
        FConnection->StartTransaction();
        for (int start = 1; start <= 10000; start += 500) {
            QStringList rows;
            for (int i = start; i < start + 500; ++i)
                rows << QStringLiteral("(%1, 'customer %1')").arg(i);
            FConnection->ExecDirect(
                QStringLiteral("INSERT INTO %1 VALUES %2").arg(customers, rows.join(u',')));
        }
        FConnection->Commit();
    }
    TDM dm;
    auto lookup = Table(customers);
    lookup->Open();
    ASSERT_EQ(lookup->RecordCount(), 10000);
    // Every customer against itself, through a query of all keys.
    TQuery outer;
    outer.SetConnection(FConnection.get());
    // label is the id as text, so that this key arrives in another type than the lookup column.
    // The cast differs because MariaDB accepts CHAR but not TEXT as a cast target.
    outer.SetSQL(
        QStringLiteral("SELECT id AS cid, %2 AS label FROM %1 ORDER BY id")
            .arg(customers,
                IsMariaDb() ? QStringLiteral("CAST(id AS CHAR)") : QStringLiteral("CAST(id AS TEXT)")));
    TField* cid = outer.FieldDefs().Items(0).CreateField(&dm, &outer);
    TField* text = outer.FieldDefs().Items(1).CreateField(&dm, &outer);
    auto* name = new TStringField(&dm);
    name->SetFieldName(QStringLiteral("cname"));
    name->SetLookup(true);
    name->SetLookupDataSet(lookup.get());
    // The lookup key and result fields are names in the lookup dataset, while KeyFields names
    // fields of the outer one: cid 1234 is searched in id and returns cname, customer 1234.
    name->SetLookupKeyFields(QStringLiteral("id"));
    name->SetLookupResultField(QStringLiteral("cname"));
    name->SetKeyFields(QStringLiteral("cid"));
    name->SetReadOnly(true);
    name->SetDataSet(&outer);
    auto* byText = new TStringField(&dm);
    byText->SetFieldName(QStringLiteral("bytext"));
    byText->SetFieldKind(fkLookup);
    byText->SetLookupDataSet(lookup.get());
    byText->SetLookupKeyFields(QStringLiteral("id"));
    byText->SetLookupResultField(QStringLiteral("cname"));
    byText->SetKeyFields(QStringLiteral("label")); // a text key converts to the integer key
    byText->SetDataSet(&outer);
    outer.Open();
    ASSERT_EQ(outer.RecordCount(), 10000);
    // Failures are counted and checked once, as an EXPECT per row could print 10000 messages. Row
    // 0 holds id 1, hence row + 1.
    int wrong = 0;
    for (int row = 0; row < outer.RecordCount(); ++row)
        if (outer.RowValue(row, name).AsString() != QStringLiteral("customer %1").arg(row + 1))
            ++wrong;
    EXPECT_EQ(wrong, 0);
    outer.SetRecNo(1234);
    EXPECT_EQ(cid->AsInteger(), 1234);
    EXPECT_EQ(name->AsString(), QStringLiteral("customer 1234"));
    EXPECT_EQ(byText->AsString(), QStringLiteral("customer 1234"));
    EXPECT_EQ(text->AsString(), QStringLiteral("1234"));
    // Lookup fields are never written.
    EXPECT_FALSE(name->CanModify());
    // A change to the lookup dataset shows at once.
    ASSERT_TRUE(lookup->Locate(QStringLiteral("id"), Value(1234)));
    // The outer query stays on 1234 and is not touched. The new name appears after the lookup
    // record is posted, and deleting that record turns the value into null.
    lookup->Edit();
    lookup->FieldByName(QStringLiteral("cname"))->SetAsString(QStringLiteral("renamed"));
    lookup->Post();
    EXPECT_EQ(name->AsString(), QStringLiteral("renamed"));
    lookup->Delete();
    EXPECT_TRUE(name->IsNull());
    // A closed lookup dataset reads as null; a freed one too, never a dangling pointer.
    lookup->Close();
    EXPECT_TRUE(name->IsNull());
    lookup.reset();
    EXPECT_EQ(name->LookupDataSet(), nullptr);
    EXPECT_TRUE(name->IsNull());
}

// A single text key is filed under its text as it stands: letter case counts, an empty text is a
// key of its own and null matches nothing, read from the cached rows and from the edit buffer alike.
TEST_P(LinkedFieldsTest, LookupByASingleTextKey)
{
    TDM dm;
    auto lookup = Table(FTable);
    lookup->Open();
    TQuery outer;
    outer.SetConnection(FConnection.get());
    outer.SetSQL(QStringLiteral(
        "SELECT 1 AS n, 'cherry' AS k UNION ALL SELECT 2, 'Banana' UNION ALL SELECT 3, 'banana'"
        " UNION ALL SELECT 4, '' UNION ALL SELECT 5, NULL UNION ALL SELECT 6, 'banana split'"
        " ORDER BY n"));
    for (int i : { 0, 1 })
        outer.FieldDefs().Items(i).CreateField(&dm, &outer);
    auto* code = new TStringField(&dm);
    code->SetFieldName(QStringLiteral("kcode"));
    code->SetFieldKind(fkLookup);
    code->SetLookupDataSet(lookup.get());
    code->SetLookupKeyFields(QStringLiteral("name"));
    code->SetLookupResultField(QStringLiteral("code"));
    code->SetKeyFields(QStringLiteral("k"));
    code->SetDataSet(&outer);
    outer.Open();
    const auto text = [](const Value& v) { return v.IsNull() ? QStringLiteral("(null)") : v.AsString(); };
    // Banana finds B2 and banana finds nothing, because case counts. The empty key finds no code
    // either, and cherry and banana split match in full.
    const QStringList expected = { QStringLiteral("C3"), QStringLiteral("B2"), QStringLiteral("(null)"),
        QStringLiteral("(null)"), QStringLiteral("(null)"), QStringLiteral("D4") };
    QStringList rows, current;
    // Two ways to the same values: by row number without moving the cursor, then from the current
    // record after each Next.
    for (int row = 0; row < outer.RecordCount(); ++row)
        rows << text(outer.RowValue(row, code));
    for (outer.First(); !outer.Eof(); outer.Next())
        current << text(code->Value());
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(current, expected);
    // A key changed in the lookup table is found under its new text.
    ASSERT_TRUE(lookup->Locate(QStringLiteral("id"), Value(4)));
    lookup->Edit();
    lookup->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("banana"));
    lookup->Post();
    // Record 3 has the key banana, which found nothing before; the renamed item 4 now answers with
    // D4.
    outer.SetRecNo(3);
    EXPECT_EQ(text(code->Value()), QStringLiteral("D4"));
}

TEST_P(LinkedFieldsTest, LookupByCompositeKeyAndMissingKeys)
{
    TDM dm;
    auto lookup = Table(FTable);
    lookup->Open();
    // Both datasets read the same table, so a row looked up by its own id and code finds itself.
    auto outer = Table(FTable);
    for (int i : { 0, 1, 2, 4 })
        outer->FieldDefs().Items(i).CreateField(&dm, outer.get());
    auto* same = new TStringField(&dm);
    same->SetFieldName(QStringLiteral("same"));
    same->SetFieldKind(fkLookup);
    same->SetLookupDataSet(lookup.get());
    same->SetLookupKeyFields(QStringLiteral("id;code"));
    same->SetLookupResultField(QStringLiteral("name"));
    // Key lists are paired by position, id with id and code with code; the blank after the
    // semicolon is ignored.
    same->SetKeyFields(QStringLiteral("id; code"));
    same->SetDataSet(outer.get());
    auto* byQty = new TStringField(&dm);
    byQty->SetFieldName(QStringLiteral("byqty"));
    byQty->SetFieldKind(fkLookup);
    byQty->SetLookupDataSet(lookup.get());
    byQty->SetLookupKeyFields(QStringLiteral("id"));
    byQty->SetLookupResultField(QStringLiteral("name"));
    byQty->SetKeyFields(QStringLiteral("qty"));
    byQty->SetDataSet(outer.get());
    outer->Open();
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(outer->RowValue(row, same).AsString(),
            outer->RowValue(row, outer->FieldByName(QStringLiteral("name"))).AsString());
        EXPECT_TRUE(outer->RowValue(row, byQty).IsNull()); // qty 10..40: no such id
    }
    // A lookup field appears in the dataset's new record as soon as its keys are set.
    outer->Append();
    EXPECT_TRUE(same->IsNull());
    // The lookup reads the unposted value: 3 matches id 3, so the name is cherry before anything
    // reaches the table.
    outer->FieldByName(QStringLiteral("qty"))->SetAsInteger(3);
    EXPECT_EQ(byQty->AsString(), QStringLiteral("cherry"));
    outer->Cancel();
    // A key list of another length is an error, not a guess.
    byQty->SetKeyFields(QStringLiteral("qty;code"));
    // The setter accepts two keys against one lookup key; the error comes when the value is read.
    EXPECT_THROW(byQty->Value(), EDatabaseError);
}

// A detail over `lines` following the items table, as a table (re-queried) or a query (filtered).
TEST_P(LinkedFieldsTest, DetailFollowsTheMaster)
{
    const QString lines = ExtraTable(QStringLiteral("l"),
        IsMariaDb() ? QStringLiteral("id INT AUTO_INCREMENT PRIMARY KEY, item_id INT, text VARCHAR(20)")
                    : QStringLiteral("id INTEGER PRIMARY KEY, item_id INTEGER, text VARCHAR(20)"));
    FConnection->ExecDirect(
        QStringLiteral("INSERT INTO %1 (id, item_id, text) VALUES (1, 1, 'a'), (2, 1, 'b'),"
                       " (3, 2, 'c'), (4, 4, 'd'), (5, 4, 'e'), (6, 4, 'f')")
            .arg(lines));
    // Both kinds run the same steps on the same table, so a pass must leave the rows as it found
    // them.
    for (const bool asTable : { true, false }) {
        SCOPED_TRACE(asTable ? "table" : "query");
        auto master = Table(FTable);
        TDataSource source;
        source.SetDataSet(master.get());
        master->Open();
        std::unique_ptr<TDataSet> detail;
        if (asTable) {
            auto table = Table(lines, QStringLiteral("item_id;id"));
            table->SetMasterFields(QStringLiteral("id")); // the index's first field is the detail field
            detail = std::move(table);
        } else {
            auto query = std::make_unique<TQuery>();
            query->SetConnection(FConnection.get());
            query->SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(lines));
            query->SetMasterFields(QStringLiteral("id"));
            // The query has no index fields from which the detail field could be taken, so item_id
            // is named explicitly.
            query->SetDetailFields(QStringLiteral("item_id"));
            detail = std::move(query);
        }
        detail->SetMasterSource(&source);
        TEventLog log;
        detail->Open();
        // Attached after Open, so the events of opening stay out of the log and one move of the
        // master shows as a single scroll pair.
        log.Attach(detail.get());
        // RecordCount covers just the linked records, and RowAt turns a position among them into
        // the row number that RowValue takes.
        auto texts = [&] {
            QStringList list;
            for (int row = 0; row < detail->RecordCount(); ++row)
                list << detail->RowValue(detail->RowAt(row), detail->FieldByName(QStringLiteral("text")))
                            .AsString();
            return list.join(u',');
        };
        EXPECT_EQ(texts(), QStringLiteral("a,b"));
        master->Next();
        EXPECT_EQ(texts(), QStringLiteral("c"));
        EXPECT_EQ(log.Joined(), "BeforeScroll AfterScroll");
        // Item 3 has no lines, which tests a master record without details.
        master->Next();
        EXPECT_TRUE(detail->IsEmpty());
        master->Last();
        EXPECT_EQ(texts(), QStringLiteral("d,e,f"));
        master->First();
        EXPECT_EQ(texts(), QStringLiteral("a,b"));
        // A move of the master that keeps its key leaves the detail alone.
        log.Events.clear();
        master->Refresh();
        EXPECT_TRUE(log.Events.empty());
        // Inserting into the detail takes the master's key.
        master->Last();
        detail->Append();
        EXPECT_EQ(detail->FieldByName(QStringLiteral("item_id"))->AsInteger(), 4);
        detail->FieldByName(QStringLiteral("text"))->SetAsString(QStringLiteral("g"));
        detail->Post();
        EXPECT_EQ(texts(), QStringLiteral("d,e,f,g"));
        // Read through the second connection, which proves that the key reached the database and
        // not just the detail's own buffer.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT item_id FROM items_l WHERE text = 'g'")).toInt(), 4);
        ASSERT_TRUE(detail->Locate(QStringLiteral("text"), Value(QStringLiteral("e"))));
        detail->Delete();
        EXPECT_EQ(texts(), QStringLiteral("d,f,g"));
        // A master without a current record: empty, filtered away, inserting or closed.
        master->SetFilter(QStringLiteral("id > 100"));
        master->SetFiltered(true);
        EXPECT_TRUE(detail->IsEmpty());
        EXPECT_EQ(detail->RecordCount(), 0);
        master->SetFiltered(false);
        EXPECT_EQ(texts(), QStringLiteral("a,b"));
        master->Append();
        EXPECT_TRUE(detail->IsEmpty());
        master->Cancel();
        EXPECT_EQ(texts(), QStringLiteral("a,b"));
        master->Close();
        EXPECT_TRUE(detail->IsEmpty());
        // Closing the master empties the detail but does not close it, so reopening the master
        // fills it again without another Open.
        EXPECT_TRUE(detail->Active());
        master->Open();
        EXPECT_EQ(texts(), QStringLiteral("a,b"));
        // Unlinked: every record again.
        detail->SetMasterSource(nullptr);
        // Five of the original lines are left after deleting e, and g makes six.
        EXPECT_EQ(detail->RecordCount(), 6);
        // Clean up for the other kind.
        FConnection->ExecDirect(QStringLiteral("DELETE FROM %1 WHERE text = 'g'").arg(lines));
        // The explicit id 5 puts e back between d and f, where the next pass expects it.
        FConnection->ExecDirect(
            QStringLiteral("INSERT INTO %1 (id, item_id, text) VALUES (5, 4, 'e')").arg(lines));
    }
}

TEST_P(LinkedFieldsTest, MasterLinkErrors)
{
    auto a = Table(FTable);
    auto b = Table(FTable);
    TDataSource sa, sb;
    sa.SetDataSet(a.get());
    sb.SetDataSet(b.get());
    b->SetMasterSource(&sa);
    // b already follows a through sa. Letting a follow b would close a circle, and following sa
    // would make a its own master; the setter refuses both at once.
    EXPECT_THROW(a->SetMasterSource(&sb), EDatabaseError);
    EXPECT_THROW(a->SetMasterSource(&sa), EDatabaseError);
    b->SetMasterFields(QStringLiteral("id;name"));
    b->SetDetailFields(QStringLiteral("id"));
    a->Open();
    // Two master fields against one detail field are noticed when the dataset opens, not when the
    // names are set, and b stays closed.
    EXPECT_THROW(b->Open(), EDatabaseError);
    EXPECT_FALSE(b->Active());
    // A freed master source leaves the detail unlinked.
    b->SetDetailFields(QStringLiteral("id;name"));
    {
        TDataSource temporary;
        temporary.SetDataSet(a.get());
        b->SetMasterSource(&temporary);
        b->Open();
        // a stands on its first record, whose id and name match one row. Once temporary goes out
        // of scope the link ends and b shows all four rows.
        EXPECT_EQ(b->RecordCount(), 1);
    }
    EXPECT_EQ(b->MasterSource(), nullptr);
    EXPECT_EQ(b->RecordCount(), 4);
}

// The TEST_P bodies run through this line, once for each back end, and BackendName supplies the
// suffix of the test names.
INSTANTIATE_TEST_SUITE_P(
    Backends, LinkedFieldsTest, ::testing::Values(Backend::SQLite, Backend::MariaDb), BackendName);

} // namespace
} // namespace Tarquil::Test
