#include "platform/db/connection.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/fields.h"
#include "platform/db/table.h"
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
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(QStringLiteral("<b>") + inner + QStringLiteral("</b>"));
        return FDocs.back()->DocumentElement();
    }
    // A block that writes `text`.
    TXmlNode* Writes(const QString& text)
    {
        return Block(QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>"));
    }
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
    FCard->AddEvent(QStringLiteral("OK"), Writes(QStringLiteral("ok")));
    FCard->AddEvent(QStringLiteral("ok"), Writes(QStringLiteral("second")));
    FCard->AddEvent(QStringLiteral("c=OKEXTRA"), nullptr);
    FCard->AddEvent(QStringLiteral("OKEXTRA"), Writes(QStringLiteral("extra")));
    FCard->AddEvent(QStringLiteral("d=missing"), nullptr);
    FCard->AddEvent(QStringLiteral("e=ok"), nullptr);
    FCard->AddEvent(QStringLiteral("e=okextra"), nullptr);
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
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        FCard->DoEvent(QString::fromUtf8(c.Key));
        EXPECT_EQ(TakeHtml(), QString::fromUtf8(c.Html));
    }
}

TEST_F(EventsTest, TablesGrowPastAHundredAndEmptyAtEachRun)
{
    for (int i = 0; i < 250; ++i) {
        FCard->AddEvent(QStringLiteral("k%1").arg(i), Writes(QString::number(i)));
        FCard->AddFunction(QStringLiteral("f%1").arg(i), Writes(QStringLiteral("f") + QString::number(i)));
    }
    FCard->DoEvent(QStringLiteral("k249"));
    EXPECT_TRUE(FCard->RunFunction(QStringLiteral("F180")));
    EXPECT_FALSE(FCard->RunFunction(QStringLiteral("f250")));
    EXPECT_EQ(TakeHtml(), QStringLiteral("249f180"));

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
    FCard->RunState.IsExit = true;
    FCard->RunState.BrkCtn = 2;
    FCard->RunState.BrkAry[0] = true;
    FCard->RunState.BrkAry[2] = true;
    FCard->DoEvent(QStringLiteral("x"));
    EXPECT_EQ(TakeHtml(), QStringLiteral("ran"));
    EXPECT_TRUE(FCard->RunState.IsExit);
    EXPECT_EQ(FCard->RunState.BrkCtn, 2);
    EXPECT_TRUE(FCard->RunState.BrkAry[0]);
    EXPECT_TRUE(FCard->RunState.BrkAry[2]);
}

TEST_F(EventsTest, StateChangeRunsTheFunction)
{
    TDataSource source;
    FCard->AttachEvents(&source);
    source.OnStateChange(&source);
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Text, QStringLiteral("statechange not found"));
    FCard->AddFunction(QStringLiteral("StateChange"), Writes(QStringLiteral("sc")));
    source.OnStateChange(&source);
    EXPECT_EQ(TakeHtml(), QStringLiteral("sc"));
    EXPECT_EQ(FUi.Shown().size(), 1);
}

// The same card over a SQLite table "items" of the runtime's data module.
class DataSetEventsTest : public EventsTest {
protected:
    DataSetEventsTest()
    {
        FConnection = ConnectSqlite(FDir.filePath(QStringLiteral("t.db")));
        FConnection->ExecDirect(QStringLiteral(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(20), qty INTEGER, ratio DOUBLE,"
            " flag BOOLEAN, born DATE, note TEXT)"));
        FConnection->ExecDirect(QStringLiteral("INSERT INTO items VALUES (1, 'apple', 10, 0.5, 1, "
                                               "'2024-01-31', 'red'), (2, 'pear', 20, NULL, 0, NULL, NULL)"));
        FTable = new TTable(FZib->DM());
        FTable->SetName(QStringLiteral("items"));
        FTable->SetConnection(FConnection.get());
        FTable->SetTableName(QStringLiteral("items"));
        FTable->SetIndexFieldNames(QStringLiteral("id"));
        FCard->AttachEvents(FTable);
    }
    ~DataSetEventsTest() override { delete FTable; }
    int Rows()
    {
        QSqlQuery query(FConnection->Database());
        query.exec(QStringLiteral("SELECT COUNT(*) FROM items"));
        return query.next() ? query.value(0).toInt() : -1;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TConnection> FConnection;
    TTable* FTable = nullptr;
};

TEST_F(DataSetEventsTest, DataSetEventsRunTheirBlocks)
{
    for (const char* word : { "onnewrecord", "beforeinsert", "afterinsert", "beforeedit", "afteredit",
             "beforepost", "afterpost", "beforecancel", "aftercancel", "beforescroll", "afterscroll" })
        FCard->AddEvent(QStringLiteral("ITEMS") + QString::fromLatin1(word),
            Writes(QStringLiteral("[") + QString::fromLatin1(word) + QStringLiteral("]")));
    FTable->Open();
    TakeHtml();
    FTable->Next();
    EXPECT_EQ(TakeHtml(), QStringLiteral("[beforescroll][afterscroll]"));
    FTable->Edit();
    FTable->FieldByName(QStringLiteral("qty"))->SetValue(Value(int32_t(21)));
    FTable->Post();
    EXPECT_EQ(TakeHtml(), QStringLiteral("[beforeedit][afteredit][beforepost][afterpost]"));
    FTable->Append();
    EXPECT_EQ(TakeHtml().remove(QStringLiteral("[beforescroll]")).remove(QStringLiteral("[afterscroll]")),
        QStringLiteral("[beforeinsert][onnewrecord][afterinsert]"));
    FTable->Cancel();
    EXPECT_EQ(TakeHtml().remove(QStringLiteral("[beforescroll]")).remove(QStringLiteral("[afterscroll]")),
        QStringLiteral("[beforecancel][aftercancel]"));
}

TEST_F(DataSetEventsTest, FieldEventsRunTheirBlocks)
{
    TField* name = FTable->FieldDefs().Items(1).CreateField(FZib->DM(), FTable);
    name->SetName(QStringLiteral("itemsname"));
    FCard->AttachEvents(name);
    FCard->AddEvent(QStringLiteral("itemsnameonvalidate"), Writes(QStringLiteral("[v]")));
    FCard->AddEvent(QStringLiteral("itemsnameonchange"), Writes(QStringLiteral("[c]")));
    FTable->Open();
    FTable->Edit();
    name->SetValue(Value(QStringLiteral("plum")));
    EXPECT_EQ(TakeHtml(), QStringLiteral("[v][c]"));
    FTable->Cancel();
}

TEST_F(DataSetEventsTest, DeleteNeedsUserLevelOne)
{
    FCard->AddEvent(QStringLiteral("itemsbeforedelete"), Writes(QStringLiteral("[bd]")));
    FCard->AddEvent(QStringLiteral("itemsafterdelete"), Writes(QStringLiteral("[ad]")));
    FTable->Open();
    struct TCase {
        int Level;
        int Rows;
        const char* Html;
    } const cases[] = { { -1, 2, "" }, { 0, 2, "" }, { 2, 2, "" }, { 1, 1, "[bd][ad]" } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Level);
        FZib->FState = c.Level;
        if (c.Rows == 2)
            EXPECT_THROW(FTable->Delete(), EAbort); // the silent abort: no message
        else
            FTable->Delete();
        EXPECT_EQ(Rows(), c.Rows);
        EXPECT_EQ(FTable->RecordCount(), c.Rows);
        EXPECT_EQ(TakeHtml(), QString::fromUtf8(c.Html));
    }
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(DataSetEventsTest, PostErrorCancelsAndStillReports)
{
    FTable->Open();
    FTable->Append();
    FTable->FieldByName(QStringLiteral("id"))->SetValue(Value(int32_t(1))); // a key that exists
    EXPECT_THROW(FTable->Post(), EDatabaseError);
    EXPECT_EQ(FTable->State(), dsBrowse);
    EXPECT_EQ(FTable->RecordCount(), 2);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(DataSetEventsTest, InsertSavesTheCurrentRecordPerDataSet)
{
    TTable other(FZib->DM());
    other.SetName(QStringLiteral("other"));
    other.SetConnection(FConnection.get());
    other.SetTableName(QStringLiteral("items"));
    other.SetIndexFieldNames(QStringLiteral("id"));
    FCard->AttachEvents(&other);
    // The event runs before the record is saved: what it changes is saved.
    FCard->AddEvent(QStringLiteral("itemsbeforeinsert"), Writes(QStringLiteral("[bi]")));
    FTable->Open();
    other.Open();
    other.Last();
    EXPECT_EQ(FCard->SavedRecord(FTable), nullptr);

    FTable->Append();
    FTable->Cancel();
    other.Append();
    other.Cancel();
    const std::vector<Value>* saved = FCard->SavedRecord(FTable);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->size(), 7u);
    EXPECT_EQ((*saved)[1].AsString(), QStringLiteral("apple"));
    EXPECT_EQ((*saved)[2].AsInteger(), 10);
    EXPECT_DOUBLE_EQ((*saved)[3].AsDouble(), 0.5);
    EXPECT_TRUE((*saved)[4].AsBoolean()); // every type is saved
    EXPECT_EQ((*saved)[6].AsString(), QStringLiteral("red"));
    ASSERT_NE(FCard->SavedRecord(&other), nullptr);
    EXPECT_EQ((*FCard->SavedRecord(&other))[1].AsString(), QStringLiteral("pear"));

    // The next save replaces every value, nulls included.
    FTable->Next();
    FTable->Append();
    FTable->Cancel();
    saved = FCard->SavedRecord(FTable);
    EXPECT_EQ((*saved)[1].AsString(), QStringLiteral("pear"));
    EXPECT_TRUE((*saved)[3].IsNull());
    EXPECT_FALSE((*saved)[4].AsBoolean());
}

TEST_F(DataSetEventsTest, CalculatedFieldsByDisplayLabel)
{
    TField* qty = FTable->FieldDefs().Items(2).CreateField(FZib->DM(), FTable);
    qty->SetName(QStringLiteral("itemsqty"));
    qty->SetDisplayLabel(QStringLiteral("Menge"));
    auto makeCalc = [this](const char* fieldName, const char* label) {
        auto* field = new TIntegerField(FZib->DM());
        field->SetFieldName(QString::fromLatin1(fieldName));
        if (label != nullptr)
            field->SetDisplayLabel(QString::fromLatin1(label));
        field->SetFieldKind(fkCalculated);
        field->SetDataSet(FTable);
        return field;
    };
    TField* doubled = makeCalc("doubled", "Double");
    TField* byName = makeCalc("byname", nullptr);
    TField* untouched = makeCalc("untouched", nullptr);
    FCard->AddEvent(QStringLiteral("itemsoncalcfields"),
        Block(QStringLiteral("<field displaylabel='double' value='2*21'/>"
                             "<field displaylabel='nothing' fieldname='byname' value='$(3+4)'/>"
                             "<field fieldname='untouched'/>"
                             "<field displaylabel='menge' value='99'/>" // not a calculated field
                             "<other fieldname='untouched' value='1'/>")));
    FTable->Open();
    EXPECT_EQ(doubled->AsInteger(), 42);
    EXPECT_EQ(byName->AsInteger(), 7);
    EXPECT_TRUE(untouched->IsNull());
    EXPECT_EQ(qty->AsInteger(), 10);
}

} // namespace
} // namespace Tarquil::Test
