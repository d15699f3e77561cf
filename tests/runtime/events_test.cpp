/*
 * Registers event blocks and functions on a card, fires them by key, through a data source or
 * through data set actions, and compares the HTML that the blocks wrote. Reading that HTML also
 * clears it, so an expectation covers just what was written since the last read. The blocks are
 * bare node pointers into XML documents that the fixture keeps alive. The second fixture adds a
 * SQLite table; its handlers are attached while a dbtable element runs, so a test gives the events
 * as children of that element and only then works on the data set.
 */
#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/xml/xmldocument.h"
#include "platform/xml/xmlnode.h"
#include "runtimefixture.h"

#include <QSqlQuery>

namespace Tarquil::Test {
namespace {

// A card on the SUB device whose event blocks write their text into the runtime's HTML.
class EventsTest : public RuntimeTest {
protected:
    EventsTest() { FCard = NewCard(QStringLiteral("SUB")); }

    // A block element parsed from `inner`; kept as long as the test.
    TXmlNode* Block(const QString& inner)
    {
        // The document owns the element that is returned, so it is stored before the pointer
        // leaves. When the vector grows it moves only the unique_ptrs, and nodes handed out
        // earlier stay valid.
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(QStringLiteral("<b>") + inner + QStringLiteral("</b>"));
        return FDocs.back()->DocumentElement();
    }
    // A block that writes `text`.
    TXmlNode* Writes(const QString& text)
    {
        // CDATA keeps characters such as < and & in the text from being read as markup. A text
        // that holds "]]>" would end the section early.
        return Block(QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>"));
    }
    // Calling it and dropping the result discards the output of a setup step.
    QString TakeHtml()
    {
        QString html = FZib->HTML;
        FZib->HTML.clear();
        return html;
    }

    TCard* FCard;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

TEST_F(EventsTest, KeysAndAliases)
{
    // The order of these lines matters. The second "ok" loses to the first, and "c" is added
    // before its target exists, so an alias must be resolved when the event fires and not when it
    // is registered.
    FCard->AddEvent(QStringLiteral("OK"), Writes(QStringLiteral("ok")));
    FCard->AddEvent(QStringLiteral("ok"), Writes(QStringLiteral("second")));
    FCard->AddEvent(QStringLiteral("c=OKEXTRA"), nullptr);
    FCard->AddEvent(QStringLiteral("OKEXTRA"), Writes(QStringLiteral("extra")));
    FCard->AddEvent(QStringLiteral("d=missing"), nullptr);
    FCard->AddEvent(QStringLiteral("e=ok"), nullptr);
    FCard->AddEvent(QStringLiteral("e=okextra"), nullptr);
    // An empty Html means that firing the key ran no block at all.
    struct TCase {
        const char* Key;
        const char* Html;
    } const cases[] = {
        { "ok", "ok" }, // letter case ignored; the first registration wins
        { "Ok", "ok" },
        { "C", "extra" }, // alias to another key
        { "d", "" }, // alias whose target is missing
        { "e", "ok" }, // the first alias line counts
        { "o", "" }, // the whole line must match
        { "c=OKEXTRA", "" }, // an alias line has no block of its own
        { "unknown", "" },
    };
    // One card serves all rows, so the take after each event keeps a row's output out of the next.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        FCard->DoEvent(QString::fromUtf8(c.Key));
        EXPECT_EQ(TakeHtml(), QString::fromUtf8(c.Html));
    }
}

TEST_F(EventsTest, TablesGrowPastAHundredAndEmptyAtEachRun)
{
    // Each block writes its own number, so the text "249f180" proves that exactly these two
    // entries ran and not neighbours.
    for (int i = 0; i < 250; ++i) {
        FCard->AddEvent(QStringLiteral("k%1").arg(i), Writes(QString::number(i)));
        FCard->AddFunction(QStringLiteral("f%1").arg(i), Writes(QStringLiteral("f") + QString::number(i)));
    }
    FCard->DoEvent(QStringLiteral("k249"));
    // Registered as f180: function names ignore letter case as well. The names end at f249, so
    // f250 is the first that is not found, and the result is then false with nothing written.
    EXPECT_TRUE(FCard->RunFunction(QStringLiteral("F180")));
    EXPECT_FALSE(FCard->RunFunction(QStringLiteral("f250")));
    EXPECT_EQ(TakeHtml(), QStringLiteral("249f180"));

    // The empty element gives the card a body that registers nothing. If k1 or f1 still answered
    // after the run, entries of the earlier body would have survived it.
    FCard->AssignCardNode(Block(QString()));
    FCard->Run(nullptr);
    FCard->DoEvent(QStringLiteral("k1"));
    EXPECT_FALSE(FCard->RunFunction(QStringLiteral("f1")));
    EXPECT_EQ(TakeHtml(), QString());
}

TEST_F(EventsTest, BlockRunsCleanAndRestoresStopAndBreaks)
{
    // An earlier exit or a break of the interrupted loop neither silences the block nor is lost.
    FCard->AddEvent(QStringLiteral("x"), Writes(QStringLiteral("ran")));
    // The state of an interrupted run at loop level 2, with the exit flag and two break flags set.
    // Taken over unchanged, it would stop the block before its first statement.
    FCard->RunState.IsExit = true;
    FCard->RunState.BrkCtn = 2;
    FCard->RunState.BrkAry[0] = true;
    FCard->RunState.BrkAry[2] = true;
    FCard->DoEvent(QStringLiteral("x"));
    EXPECT_EQ(TakeHtml(), QStringLiteral("ran"));
    // All of these must come back as they were, or the interrupted statements would carry on after
    // an exit or a break that had already been asked for.
    EXPECT_TRUE(FCard->RunState.IsExit);
    EXPECT_EQ(FCard->RunState.BrkCtn, 2);
    EXPECT_TRUE(FCard->RunState.BrkAry[0]);
    EXPECT_TRUE(FCard->RunState.BrkAry[2]);
}

TEST_F(EventsTest, StateChangeRunsTheFunction)
{
    TDataSource source;
    FCard->AttachEvents(&source);
    // The handler is called by hand, so the test needs no data set behind the source.
    source.OnStateChange(&source);
    // An assertion that ends the test, because the next line reads element 0.
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Text, QStringLiteral("statechange not found"));
    FCard->AddFunction(QStringLiteral("StateChange"), Writes(QStringLiteral("sc")));
    source.OnStateChange(&source);
    EXPECT_EQ(TakeHtml(), QStringLiteral("sc"));
    // Still the one box from the first call: once the function is found, no message is added.
    EXPECT_EQ(FUi.Shown().size(), 1);
}

// The same card over a SQLite table "items", whose handlers a `dbtable` element attaches.
class DataSetEventsTest : public EventsTest {
protected:
    DataSetEventsTest()
    {
        FConnection = ConnectSqlite(FDir.filePath(QStringLiteral("t.db")));
        FConnection->ExecDirect(QStringLiteral(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(20), qty INTEGER, ratio DOUBLE,"
            " flag BOOLEAN, born DATE, note TEXT)"));
        // Row 2 has NULL in ratio, born and note and 0 in flag. The test of saved records relies
        // on this contrast with row 1.
        FConnection->ExecDirect(QStringLiteral("INSERT INTO items VALUES (1, 'apple', 10, 0.5, 1, "
                                               "'2024-01-31', 'red'), (2, 'pear', 20, NULL, 0, NULL, NULL)"));
        // The runtime gets a plain pointer; the fixture stays the owner of the connection.
        FZib->Connection = FConnection.get();
        FZib->FDriver = QStringLiteral("LOCAL");
    }
    // The runtime is a member of the base class and would outlive FConnection, to which it holds a
    // plain pointer. Resetting it here ends it while the connection still exists.
    ~DataSetEventsTest() override { FZib.reset(); }
    // Runs a `dbtable` element named `name` on "items" with the children; the table is open.
    TDataSet* Table(const QString& children, const QString& name = QStringLiteral("items"))
    {
        // The name is filled in before the children are appended, so a percent sign in the
        // children is not taken for a placeholder.
        FCard->ParseBlock(
            Block(QStringLiteral("<dbtable name='%1' tablename='items' indexfieldnames='id'>").arg(name)
                + children + QStringLiteral("</dbtable>")));
        EXPECT_FALSE(FCard->RunState.IsExit) << LogText().toStdString();
        // A name that was not registered gives null, so callers assert on the result before they
        // use it.
        const int index = FZib->DataSets.IndexOf(name);
        return index >= 0 ? qobject_cast<TDataSet*>(FZib->DataSets.Objects(index)) : nullptr;
    }
    // An `onevent` child of the type that writes "[type]".
    static QString Writing(const QString& type)
    {
        // Both places are filled with the type: "onchange" yields a block that writes [onchange].
        // Of the three closing brackets the first belongs to the text and the other two end the
        // CDATA section.
        return QStringLiteral("<onevent type='%1'><![CDATA[[%1]]]></onevent>").arg(type);
    }
    // Counts in the database with a query of its own, so a test can tell a stored change from one
    // that only the data set shows. A query that yields no row gives -1.
    int Rows()
    {
        QSqlQuery query(FConnection->Database());
        query.exec(QStringLiteral("SELECT COUNT(*) FROM items"));
        return query.next() ? query.value(0).toInt() : -1;
    }

    // Members are destroyed in reverse order, so the connection goes before the directory that
    // holds its file is removed.
    QTemporaryDir FDir;
    std::unique_ptr<TConnection> FConnection;
};

TEST_F(DataSetEventsTest, DataSetEventsRunTheirBlocks)
{
    QString events;
    for (const char* word : { "onnewrecord", "beforeinsert", "afterinsert", "beforeedit", "afteredit",
             "beforepost", "afterpost", "beforecancel", "aftercancel", "beforescroll", "afterscroll" })
        events += Writing(QString::fromLatin1(word));
    TDataSet* table = Table(events);
    ASSERT_NE(table, nullptr);
    // Drops whatever opening the table wrote, so the next expectation covers Next alone.
    TakeHtml();
    table->Next();
    EXPECT_EQ(TakeHtml(), QStringLiteral("[beforescroll][afterscroll]"));
    table->Edit();
    // The cursor is on row 2 here, whose qty changes from 20 to 21.
    table->FieldByName(QStringLiteral("qty"))->SetValue(Value(int32_t(21)));
    table->Post();
    EXPECT_EQ(TakeHtml(), QStringLiteral("[beforeedit][afteredit][beforepost][afterpost]"));
    table->Append();
    // Scroll events are removed before the comparison. The test fixes the order of the insert
    // events and leaves open whether and when an append scrolls.
    EXPECT_EQ(TakeHtml().remove(QStringLiteral("[beforescroll]")).remove(QStringLiteral("[afterscroll]")),
        QStringLiteral("[beforeinsert][onnewrecord][afterinsert]"));
    table->Cancel();
    EXPECT_EQ(TakeHtml().remove(QStringLiteral("[beforescroll]")).remove(QStringLiteral("[afterscroll]")),
        QStringLiteral("[beforecancel][aftercancel]"));
}

TEST_F(DataSetEventsTest, FieldEventsRunTheirBlocks)
{
    TDataSet* table = Table(QStringLiteral("<field fieldname='id'/><field fieldname='name'>")
        + Writing(QStringLiteral("onvalidate")) + Writing(QStringLiteral("onchange"))
        + QStringLiteral("</field>"));
    ASSERT_NE(table, nullptr);
    table->Edit();
    // Setting the value is enough to fire both blocks, validation before change; no Post is
    // needed.
    table->FieldByName(QStringLiteral("name"))->SetValue(Value(QStringLiteral("plum")));
    EXPECT_EQ(TakeHtml(), QStringLiteral("[onvalidate][onchange]"));
    table->Cancel();
}

TEST_F(DataSetEventsTest, AFieldEventThatRaisesItselfIsBounded)
{
    // The block sets the field that fired it: each assignment adds 1 to qty and raises onchange
    // again, so the calls nest until the depth limit raises. The yy value 4 is the line named in
    // the message.
    TDataSet* table
        = Table(QStringLiteral("<field name='iq' fieldname='qty'><onevent type='onchange'>"
                               "<setvar yy='4' name='iq' value='items.qty + 1'/></onevent></field>"));
    ASSERT_NE(table, nullptr);
    table->Edit();
    try {
        table->FieldByName(QStringLiteral("qty"))->SetValue(Value(int32_t(1)));
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Too many nested calls (line 4)"));
    }
    // The unwinding must bring the depth back to zero, or later calls would reach the limit too
    // early.
    EXPECT_EQ(FZib->Bounds.Depth, 0);
    table->Cancel();
    // Cancel drops every nested increment, and the stored 10 is back.
    EXPECT_EQ(table->FieldByName(QStringLiteral("qty"))->AsInteger(), 10);
}

TEST_F(DataSetEventsTest, DeleteNeedsUserLevelOne)
{
    TDataSet* table = Table(Writing(QStringLiteral("beforedelete")) + Writing(QStringLiteral("afterdelete")));
    ASSERT_NE(table, nullptr);
    // Only level 1 may delete; 2 is refused just like 0 and -1. The permitted case stands last
    // because it takes a record away, which would upset the row counts of the others.
    struct TCase {
        int Level;
        int Rows;
        const char* Html;
    } const cases[] = { { -1, 2, "" }, { 0, 2, "" }, { 2, 2, "" }, { 1, 1, "[beforedelete][afterdelete]" } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Level);
        FZib->FState = c.Level;
        // A row count of 2 marks a refused case. Refusal comes before the beforedelete block, as
        // the empty Html of these cases shows.
        if (c.Rows == 2)
            EXPECT_THROW(table->Delete(), EAbort); // the silent abort: no message
        else
            table->Delete();
        EXPECT_EQ(Rows(), c.Rows);
        EXPECT_EQ(table->RecordCount(), c.Rows);
        EXPECT_EQ(TakeHtml(), QString::fromUtf8(c.Html));
    }
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(DataSetEventsTest, PostErrorCancelsAndStillReports)
{
    TDataSet* table = Table(QString());
    ASSERT_NE(table, nullptr);
    table->Append();
    table->FieldByName(QStringLiteral("id"))->SetValue(Value(int32_t(1))); // a key that exists
    // The error reaches the caller, yet the data set has already left insert mode by itself: no
    // Cancel is called before the checks for browse state and two records.
    EXPECT_THROW(table->Post(), EDatabaseError);
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(DataSetEventsTest, InsertSavesTheCurrentRecordPerDataSet)
{
    TDataSet* table = Table(Writing(QStringLiteral("beforeinsert")));
    TDataSet* other = Table(QString(), QStringLiteral("other"));
    ASSERT_TRUE(table != nullptr && other != nullptr);
    // Both data sets read the same table but stand on different rows, apple and pear. A single
    // slot shared by them would return the wrong record below.
    other->Last();
    // Moving the cursor saves nothing; there is no record until the first insert.
    EXPECT_EQ(FCard->SavedRecord(table), nullptr);

    table->Append();
    table->Cancel();
    EXPECT_TRUE(TakeHtml().contains(QStringLiteral("[beforeinsert]")));
    other->Append();
    other->Cancel();
    const std::vector<Value>* saved = FCard->SavedRecord(table);
    ASSERT_NE(saved, nullptr);
    // One value per column in table order: 1 is name, 2 qty, 3 ratio, 4 flag, 6 note.
    ASSERT_EQ(saved->size(), 7u);
    EXPECT_EQ((*saved)[1].AsString(), QStringLiteral("apple"));
    EXPECT_EQ((*saved)[2].AsInteger(), 10);
    EXPECT_DOUBLE_EQ((*saved)[3].AsDouble(), 0.5);
    EXPECT_TRUE((*saved)[4].AsBoolean()); // every type is saved
    EXPECT_EQ((*saved)[6].AsString(), QStringLiteral("red"));
    ASSERT_NE(FCard->SavedRecord(other), nullptr);
    EXPECT_EQ((*FCard->SavedRecord(other))[1].AsString(), QStringLiteral("pear"));

    // The next save replaces every value, nulls included.
    table->Next();
    // Next went from apple to pear, so the 0.5 and the true flag of the first save must give way
    // to null and false.
    table->Append();
    table->Cancel();
    saved = FCard->SavedRecord(table);
    EXPECT_EQ((*saved)[1].AsString(), QStringLiteral("pear"));
    EXPECT_TRUE((*saved)[3].IsNull());
    EXPECT_FALSE((*saved)[4].AsBoolean());
}

TEST_F(DataSetEventsTest, CalculatedFieldsByDisplayLabel)
{
    // A display label names the target before the field name does; only calculated fields are set.
    TDataSet* table = Table(QStringLiteral("<field fieldname='qty' displaylabel='Menge'/>"
                                           "<field fieldname='doubled' displaylabel='Double' type='integer' "
                                           "value='2*21'/>"
                                           "<field fieldname='byname' type='integer' value='$(3+4)'/>"
                                           "<field fieldname='shadowed' displaylabel='menge' type='integer' "
                                           "value='99'/>"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->FieldByName(QStringLiteral("doubled"))->AsInteger(), 42);
    // This field has no label and is found by its field name; $(3+4) gives 7.
    EXPECT_EQ(table->FieldByName(QStringLiteral("byname"))->AsInteger(), 7);
    // The label "menge" equals the label "Menge" of qty when case is ignored, so the 99 is aimed
    // at qty. As qty is not a calculated field, nothing is set: shadowed stays null and qty keeps
    // 10.
    EXPECT_TRUE(table->FieldByName(QStringLiteral("shadowed"))->IsNull());
    EXPECT_EQ(table->FieldByName(QStringLiteral("qty"))->AsInteger(), 10);
}

} // namespace
} // namespace Tarquil::Test
