#include "datafixture.h"
#include "expr/myexp.h"
#include "platform/db/datamod.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"

namespace Tarquil::Test {
namespace {

class DbQueryTest : public DataTest {
protected:
    Value Var(const char* name) const { return FZib->Evaluator()->GetVar(QString::fromLatin1(name)); }
    // Variables live in the runtime's evaluator, not in a card, so they can be set before any card
    // exists. Statements read them as $name; attributes such as min, value and locate use the bare
    // name.
    void SetVar(const char* name, const Value& value)
    {
        FZib->Evaluator()->SetVar(QString::fromLatin1(name), value);
    }
};

TEST_P(DbQueryTest, QueryWithoutFieldsHasEveryColumnAndWithoutNameIsExecuted)
{
    TCard* card = Parse(QStringLiteral("<dbquery id='q'>\n  SELECT * FROM ord ORDER BY id\n</dbquery>"
                                       "<dbquery>INSERT INTO ord VALUES (9, 1, 2.00, 2, 'x')</dbquery>"));
    ASSERT_FALSE(card->RunState.IsExit);
    TDataSet* q = DataSet(QStringLiteral("q"));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->FieldNames(), QStringList({ "id", "cust", "amount", "qty", "note" }));
    EXPECT_EQ(q->RecordCount(), 4);
    EXPECT_EQ(FZib->DataSets.Count(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ord")).toInt(), 5);
    // Forced handlers are in place without any declared event.
    EXPECT_TRUE(q->BeforeInsert && q->AfterPost && q->AfterDelete && q->OnPostError);
}

TEST_P(DbQueryTest, DeclaredAndCalculatedFieldsAreTheOnlyFields)
{
    TCard* card = Parse(QStringLiteral(
        "<dbquery id='q'>SELECT * FROM ord ORDER BY id"
        "<field name='qamount' fieldname='amount' displaylabel='Amount' displayformat='0.000' readonly='x'/>"
        "<field fieldname='qty'/>"
        "<field fieldname='twice' type='integer' value='q.qty * 2'/>"
        "<field fieldname='label' value='q.qty'/>"
        "</dbquery>"));
    ASSERT_FALSE(card->RunState.IsExit);
    TDataSet* q = DataSet(QStringLiteral("q"));
    EXPECT_EQ(q->FieldNames(), QStringList({ "amount", "qty", "twice", "label" }));
    TField* amount = q->FieldByName(QStringLiteral("amount"));
    EXPECT_EQ(amount->Name(), QStringLiteral("qamount"));
    EXPECT_EQ(amount->DisplayLabel(), QStringLiteral("Amount"));
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("10.500"));
    EXPECT_TRUE(amount->ReadOnly());
    EXPECT_EQ(q->FieldByName(QStringLiteral("qty"))->Name(), QStringLiteral("qqty"));
    // The second calculated field takes nothing from the first one's type.
    TField* twice = q->FieldByName(QStringLiteral("twice"));
    TField* label = q->FieldByName(QStringLiteral("label"));
    EXPECT_EQ(twice->DataType(), ftInteger);
    EXPECT_EQ(label->DataType(), ftString);
    EXPECT_EQ(twice->AsInteger(), 10);
    EXPECT_EQ(label->AsString(), QStringLiteral("5"));
    q->Next();
    EXPECT_EQ(twice->AsInteger(), 14);
    EXPECT_EQ(label->AsString(), QStringLiteral("7"));
    EXPECT_GE(card->EventIndex(QStringLiteral("qoncalcfields")), 0);
}

// Calculated fields on every row: a "$" in a value is read again on each row, and the fields
// follow their dataset's name.
TEST_P(DbQueryTest, CalculatedFieldsReadTheirValuesOnEveryRow)
{
    SetVar("k", Value(int32_t(2)));
    TCard* card = Parse(QStringLiteral("<dbquery id='q'>SELECT * FROM ord ORDER BY id"
                                       "<field fieldname='qty'/>"
                                       "<field fieldname='times' type='integer' value='q.qty * $k'/>"
                                       "<field fieldname='twice' type='integer' value='q.qty * 2'/>"
                                       "</dbquery>"));
    ASSERT_FALSE(card->RunState.IsExit);
    TDataSet* q = DataSet(QStringLiteral("q"));
    TField* times = q->FieldByName(QStringLiteral("times"));
    TField* twice = q->FieldByName(QStringLiteral("twice"));
    EXPECT_EQ(times->AsInteger(), 10);
    SetVar("k", Value(int32_t(3)));
    q->Next();
    EXPECT_EQ(times->AsInteger(), 21);
    EXPECT_EQ(twice->AsInteger(), 14);
    // Under another name the dataset has no calculated-fields block; back under its own, it has.
    q->SetName(QStringLiteral("r"));
    q->Next();
    EXPECT_TRUE(twice->IsNull());
    q->SetName(QStringLiteral("q"));
    q->Prior();
    EXPECT_EQ(twice->AsInteger(), 14);
}

TEST_P(DbQueryTest, RerunKeepsEveryDeclaredField)
{
    const QString element
        = QStringLiteral("<dbquery id='q'>SELECT * FROM ord WHERE qty &gt;= $low ORDER BY id"
                         "<field fieldname='qty'/><field fieldname='cust'/><field fieldname='twice' "
                         "type='integer' value='q.qty * 2'/>"
                         "<dbtable tablename='client' keyfields='cust' lookupkeyfields='cust'><field "
                         "fieldname='name'/></dbtable>"
                         "</dbquery>");
    SetVar("low", Value(int32_t(0)));
    TCard* card = Bind(QString());
    TXmlDocument doc;
    doc.LoadFromString(Sql(element));
    card->_dbquery(doc.DocumentElement());
    ASSERT_FALSE(card->RunState.IsExit);
    TDataSet* q = DataSet(QStringLiteral("q"));
    EXPECT_EQ(q->RecordCount(), 4);
    q->Close();
    // The element runs again (an event block re-running a search): same dataset, new rows.
    SetVar("low", Value(int32_t(7)));
    card->_dbquery(doc.DocumentElement());
    ASSERT_FALSE(card->RunState.IsExit);
    EXPECT_EQ(DataSet(QStringLiteral("q")), q);
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldNames(), QStringList({ "qty", "cust", "twice", "name" }));
    EXPECT_EQ(q->FieldByName(QStringLiteral("twice"))->AsInteger(), 14);
    EXPECT_EQ(q->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("O'Brien"));
}

// One row of the range table. Attributes is pasted straight after the id in the start tag, so a
// non-empty value needs its leading space; Count is how many of the three joined rows must pass.
struct TRangeCase {
    const char* Title;
    const char* Attributes; // of the element
    const char* Field; // attributes of the field
    int Count;
};

TEST_P(DbQueryTest, RangesBecomeFilterConditions)
{
    SetVar("who", Value(QStringLiteral("O'Brien")));
    const TRangeCase cases[] = {
        { "number min only is equality", "", "fieldname='qty' min='5'", 1 },
        { "number range", "", "fieldname='qty' min='2' max='7'", 2 },
        { "text with a quote", "", "fieldname='name' min='who'", 1 },
        { "text range", "", "fieldname='name' min=\"'A'\" max=\"'P'\"", 2 },
        { "max without min adds nothing", "", "fieldname='qty' max='1'", 3 },
        { "filter and range", " filter=\"city = 'Taipei' or city = 'Tainan'\"", "fieldname='qty' min='5'",
            1 },
        { "filter alone", " filter=\"city = 'Taipei'\"", "fieldname='qty'", 2 },
    };
    for (const TRangeCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TCard* card
            = Parse(QStringLiteral("<dbquery id='q'%1>SELECT c.cust, name, city, qty FROM client c"
                                   " JOIN ord o ON o.id = c.cust"
                                   "<field fieldname='cust'/><field fieldname='city'/><field %2/></dbquery>")
                        .arg(QString::fromUtf8(c.Attributes), QString::fromUtf8(c.Field)));
        ASSERT_FALSE(card->RunState.IsExit) << LogText().toStdString();
        TDataSet* q = DataSet(QStringLiteral("q"));
        EXPECT_EQ(q->RecordCount(), c.Count) << q->Filter().toStdString();
        card->CloseTables();
    }
    TCard* card
        = Parse(QStringLiteral("<dbquery id='q' filter=\"city = 'Taipei'\">SELECT * FROM client"
                               "<field fieldname='name' min='who'/><field fieldname='city'/></dbquery>"));
    EXPECT_EQ(
        DataSet(QStringLiteral("q"))->Filter(), QStringLiteral("(city = 'Taipei') and (name = 'O''Brien')"));
    EXPECT_TRUE(DataSet(QStringLiteral("q"))->Filtered());
    card->CloseTables();
}

// A value inside a text literal of a filter or a range stays one value, whatever it holds.
TEST_P(DbQueryTest, ValuesInsideFilterLiteralsStayValues)
{
    struct TCase {
        const char* Title;
        const char* Attributes;
        const char* Value;
        int Count;
    } const cases[] = {
        { "a city", "filter=\"city = '$v'\"", "Taipei", 2 },
        { "a quote that would end the literal", "filter=\"city = '$v'\"", "x' or city <> '", 0 },
        { "a name with a quote", "filter=\"name = '$v'\"", "O'Brien", 1 },
        { "a range value", "", "x' or city <> '", 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        SetVar("v", Value(QString::fromUtf8(c.Value)));
        const QString field = *c.Attributes != 0 ? QStringLiteral("<field fieldname='city'/>")
                                                 : QStringLiteral("<field fieldname='city' min=\"'$v'\"/>");
        TCard* card
            = Parse(QStringLiteral("<dbtable name='c' tablename='client' %1><field fieldname='name'/>%2"
                                   "</dbtable>")
                        .arg(QString::fromUtf8(c.Attributes), field));
        ASSERT_FALSE(card->RunState.IsExit) << LogText().toStdString();
        EXPECT_EQ(DataSet(QStringLiteral("c"))->RecordCount(), c.Count)
            << DataSet(QStringLiteral("c"))->Filter().toStdString();
        card->CloseTables();
    }
}

TEST_P(DbQueryTest, MasterLinkOnTablesAndQueries)
{
    TCard* card = Parse(QStringLiteral("<dbtable id='c' tablename='client' indexfieldnames='cust'/>"));
    auto* master = new TDataSource(FZib->DM());
    master->SetDataSet(DataSet(QStringLiteral("c")));
    FZib->DataSources.AddObject(QStringLiteral("cs"), master);
    card->ParseBlock(
        Bind(QStringLiteral(
                 "<dbtable id='t' tablename='ord' indexfieldnames='cust'"
                 " mastersource='CS' masterfields='cust'/>"
                 "<dbquery id='q' mastersource='cs' masterfields='cust'>SELECT * FROM ord</dbquery>"
                 "<dbquery id='free' mastersource='nosuch' masterfields='cust'>SELECT * FROM ord</dbquery>"))
            ->MyTag);
    ASSERT_FALSE(card->RunState.IsExit) << LogText().toStdString();
    TDataSet* t = DataSet(QStringLiteral("t"));
    TDataSet* q = DataSet(QStringLiteral("q"));
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(DataSet(QStringLiteral("free"))->RecordCount(), 4);
    EXPECT_EQ(DataSet(QStringLiteral("free"))->MasterSource(), nullptr);
    DataSet(QStringLiteral("c"))->Last();
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("id"))->AsInteger(), 4);
}

TEST_P(DbQueryTest, StartingRecordByLocateOrFieldKeys)
{
    SetVar("who", Value(int32_t(1)));
    TCard* card = Parse(QStringLiteral(
        "<dbtable id='a' tablename='ord' indexname='cust;qty' locate='who;9'/>"
        "<dbtable id='b' tablename='ord' indexname='cust;qty'>"
        "<field fieldname='id'/><field fieldname='cust' lct='2'/><field fieldname='qty' lct='7'/></dbtable>"
        "<dbquery id='c' indexname='note' locate=\"'c'\">SELECT * FROM ord ORDER BY id</dbquery>"
        "<dbquery id='d' indexname='note' locate=\"'zz'\">SELECT * FROM ord ORDER BY id</dbquery>"
        "<dbquery id='e' indexname='cust;qty' locate='1;9' filter='qty &gt; 100'>SELECT * FROM "
        "ord</dbquery>"));
    ASSERT_FALSE(card->RunState.IsExit) << LogText().toStdString();
    EXPECT_EQ(DataSet(QStringLiteral("a"))->FieldByName(QStringLiteral("id"))->AsInteger(), 3);
    EXPECT_EQ(DataSet(QStringLiteral("b"))->FieldByName(QStringLiteral("id"))->AsInteger(), 2);
    EXPECT_EQ(DataSet(QStringLiteral("c"))->FieldByName(QStringLiteral("id"))->AsInteger(), 3);
    EXPECT_EQ(DataSet(QStringLiteral("d"))->RecNo(), 1);
    EXPECT_TRUE(DataSet(QStringLiteral("e"))->IsEmpty());

    // More search values than key fields is an error naming the line.
    TCard* bad = Bind(QString());
    TXmlDocument doc;
    doc.LoadFromString(
        Sql(QStringLiteral("<dbtable id='x' yy='12' tablename='ord' indexname='cust' locate='1;2'/>")));
    try {
        bad->_dbquery(doc.DocumentElement());
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("line 12"))) << error.what();
    }
}

// A field name the data module refuses unwinds the card, names the line and leaves no field behind.
TEST_P(DbQueryTest, RefusedFieldNamesNameTheLine)
{
    // The first name starts with a digit. The other two collide with names built from id and
    // column: qqty already belongs to the field qty, and qcust to the field cust, even when the
    // newcomer is a lookup field.
    const char* bodies[] = {
        "<field yy='7' name='1bad' fieldname='qty'/>",
        "<field fieldname='qty'/><field yy='7' name='qqty' fieldname='twice' value='1'/>",
        "<field fieldname='cust'/><dbtable tablename='client' keyfields='cust' lookupkeyfields='cust'>"
        "<field yy='7' name='qcust' fieldname='name'/></dbtable>",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        TCard* card = Bind(QString());
        TXmlDocument doc;
        doc.LoadFromString(Sql(
            QStringLiteral("<dbquery id='q'>SELECT * FROM ord%1</dbquery>").arg(QString::fromLatin1(body))));
        try {
            card->_dbquery(doc.DocumentElement());
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().contains(QStringLiteral("(line 7)"))) << error.what();
        }
        TDataSet* q = DataSet(QStringLiteral("q"));
        // The dataset itself was registered before the field was refused, so it is still found and
        // CloseTables has to remove it.
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->FindField(QStringLiteral("twice")), nullptr);
        EXPECT_EQ(q->FindField(QStringLiteral("qcust")), nullptr);
        card->CloseTables();
        EXPECT_EQ(Lengths(), std::vector<int>({ 0, 0, 0, 0 }));
        // Fields are looked for below the data module as well, since one that was created but
        // never attached to a dataset would not show in the registries.
        EXPECT_EQ(FZib->DM()->findChildren<TField*>().size(), 0);
    }
}

TEST_P(DbQueryTest, DeclaredEventsAreRaised)
{
    SetVar("posts", Value(int32_t(0)));
    SetVar("inserts", Value(int32_t(0)));
    TCard* card = Parse(QStringLiteral(
        "<dbtable id='t' tablename='ord'>"
        "<field fieldname='id'/><field fieldname='note'>"
        "<onevent type='onchange'><setvar name='changed' value='t.note'/></onevent></field>"
        "<onevent type='afterpost'><setvar name='posts' value='posts + 1'/></onevent>"
        "<onevent type=\"$('before' + 'insert')\"><setvar name='inserts' value='inserts + 1'/></onevent>"
        "</dbtable>"));
    ASSERT_FALSE(card->RunState.IsExit);
    TDataSet* t = DataSet(QStringLiteral("t"));
    t->Edit();
    t->FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("z"));
    EXPECT_EQ(Var("changed").AsString(), QStringLiteral("z"));
    t->Post();
    t->Append();
    EXPECT_EQ(Var("inserts").AsInteger(), 1);
    // beforeinsert also keeps the record for F4.
    ASSERT_NE(card->SavedRecord(t), nullptr);
    EXPECT_EQ(card->SavedRecord(t)->at(1).AsString(), QStringLiteral("z"));
    t->FieldByName(QStringLiteral("id"))->SetAsInteger(8);
    t->FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("n"));
    t->Post();
    EXPECT_EQ(Var("posts").AsInteger(), 2);
}

TEST_P(DbQueryTest, LookupFieldsShowTheKeyedColumn)
{
    TCard* card = Parse(
        QStringLiteral("<dbquery id='o'>SELECT * FROM ord ORDER BY id"
                       "<field fieldname='id'/><field fieldname='cust'/>"
                       "<dbtable tablename='client' keyfields='cust' lookupkeyfields='cust' readonly='1'>"
                       "<field fieldname='name' displaylabel='Customer'/></dbtable>"
                       "<dbquery id='cq' lookupkeyfields='cust'>SELECT cust, city FROM client"
                       "<x lct='o.cust'/><field name='where$' fieldname='city'/><field lct='o.id' "
                       "fieldname='ignored'/></dbquery>"
                       "<dbquery id='late' lookupkeyfields='cust'>SELECT cust, name FROM client"
                       "<field name='latename' fieldname='name'/><field lct='o.cust'/></dbquery>"
                       "</dbquery>"));
    ASSERT_FALSE(card->RunState.IsExit) << LogText().toStdString();
    TDataSet* o = DataSet(QStringLiteral("o"));
    EXPECT_EQ(o->FieldNames(), QStringList({ "id", "cust", "name", "where$", "latename" }));
    TField* name = o->FieldByName(QStringLiteral("name"));
    EXPECT_EQ(name->Name(), QStringLiteral("oname"));
    EXPECT_TRUE(name->Lookup());
    EXPECT_TRUE(name->ReadOnly());
    EXPECT_EQ(name->DisplayLabel(), QStringLiteral("Customer"));
    o->SetRecNo(2);
    EXPECT_EQ(name->AsString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(o->FieldByName(QStringLiteral("where$"))->AsString(), QStringLiteral("Tainan"));
    // A key entry after the field does not reach it.
    EXPECT_TRUE(o->FieldByName(QStringLiteral("latename"))->KeyFields().isEmpty());
    EXPECT_EQ(o->FieldByName(QStringLiteral("where$"))->KeyFields(), QStringLiteral("cust"));
    // The lookup sources are registered datasets; readonly holds for the later ones too.
    for (const char* source : { "client", "cq", "late" }) {
        TDataSet* lookup
            = DataSet(source == std::string("client") ? Table("client") : QString::fromLatin1(source));
        ASSERT_NE(lookup, nullptr) << source;
        EXPECT_TRUE(lookup->ReadOnly()) << source;
    }
    card->CloseTables();
    EXPECT_EQ(Lengths(), std::vector<int>({ 0, 0, 0, 0 }));
}

TEST_P(DbQueryTest, FailuresStopTheCardAndLoseNothing)
{
    struct TFailCase {
        const char* Title;
        const char* Body;
        bool Registered; // the dataset stays registered (unopened)
        const char* Log;
    };
    const TFailCase cases[] = {
        { "bad statement", "<dbquery id='q'>SELECT * FROM nowhere</dbquery>", false, "nowhere" },
        { "unknown column", "<dbquery id='q'>SELECT * FROM ord<field fieldname='nosuch'/></dbquery>", true,
            "nosuch" },
        { "bad filter", "<dbtable id='q' tablename='ord' filter='qty ==='/>", false, "" },
        { "missing table", "<dbtable id='q' tablename='nosuch'/>", false, "nosuch" },
        { "bad lookup source",
            "<dbquery id='q'>SELECT * FROM ord<dbquery id='l'>SELECT * FROM nowhere"
            "<field fieldname='x'/></dbquery></dbquery>",
            true, "nowhere" },
    };
    for (const TFailCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TCard* card = Parse(QString::fromUtf8(c.Body) + QStringLiteral("<setvar name='after' value='1'/>"));
        EXPECT_TRUE(card->RunState.IsExit);
        EXPECT_TRUE(Var("after").IsEmpty() || Var("after").IsNull());
        TDataSet* q = DataSet(QStringLiteral("q"));
        EXPECT_EQ(q != nullptr, c.Registered);
        if (q != nullptr) {
            EXPECT_FALSE(q->Active());
        }
        EXPECT_TRUE(LogText().contains(QString::fromLatin1(c.Log)));
        card->CloseTables();
        EXPECT_EQ(Lengths(), std::vector<int>({ 0, 0, 0, 0 }));
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ord")).toInt(), 4);
}

TEST_P(DbQueryTest, IdentifierAttributesRefuseTypedText)
{
    SetVar("typed", Value(QStringLiteral("ord; DROP TABLE client")));
    const char* bodies[][2] = {
        { "<dbtable id='t' yy='7' tablename='$typed'/>", "tablename" },
        { "<dbtable id='t' yy='7' tablename='ord' indexname='qty;$typed'/>", "indexname" },
        { "<dbtable id='t' yy='7' tablename='ord' indexfieldnames='id DESC, $typed'/>", "indexfieldnames" },
        { "<dbquery id='t' yy='7' masterfields='$typed' mastersource='x'>SELECT 1</dbquery>",
            "masterfields" },
        { "<dbquery id='t' yy='1'>SELECT * FROM ord<field yy='7' fieldname='$typed'/></dbquery>",
            "fieldname" },
        { "<dbquery id='t' yy='1'>SELECT * FROM ord<dbtable yy='7' tablename='$typed'/></dbquery>",
            "tablename" },
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body[0]);
        FZib->HTML.clear();
        TCard* card = Parse(QString::fromLatin1(body[0]));
        EXPECT_TRUE(card->RunState.IsExit);
        EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("\"%1\" is not").arg(QString::fromLatin1(body[1]))))
            << FZib->HTML.toStdString();
        EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("(line 7)")));
        EXPECT_FALSE(FZib->HTML.contains(QStringLiteral("DROP")));
        card->CloseTables();
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM client")).toInt(), 3);
    // Sort lists and bracketed names pass.
    TCard* card = Parse(QStringLiteral("<dbtable id='t' tablename='[ord]' indexfieldnames='qty DESC;id'/>"));
    ASSERT_FALSE(card->RunState.IsExit) << LogText().toStdString();
    EXPECT_EQ(DataSet(QStringLiteral("t"))->FieldByName(QStringLiteral("qty"))->AsInteger(), 9);
}

TEST_P(DbQueryTest, StatementValuesFollowTheTemplateRules)
{
    SetVar("note", Value(QStringLiteral("it's \\ a:1")));
    SetVar("plain", Value(QStringLiteral("it's b")));
    SetVar("flag", Value(true));
    TCard* card = Parse(QStringLiteral(
        "<dbquery>INSERT INTO ord VALUES (6, 1, $(1.5), $flag, '$note')</dbquery>"
        "<msquery>INSERT INTO ord VALUES (7, 1, 2.5, 0, $plain)</msquery>"
        "<dbquery id='q' quote=''>SELECT * FROM ord WHERE note = $plain ORDER BY id</dbquery>"));
    ASSERT_FALSE(card->RunState.IsExit) << LogText().toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM ord WHERE id = 6")).toString(),
        QStringLiteral("it's \\ a:1"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM ord WHERE id = 6")).toInt(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT amount FROM ord WHERE id = 6")).toDouble(), 1.5);
    EXPECT_EQ(DataSet(QStringLiteral("q"))->RecordCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, DbQueryTest, ::testing::Values(TBackend::SQLite, TBackend::MariaDb), BackendTitle);

} // namespace
} // namespace Tarquil::Test
