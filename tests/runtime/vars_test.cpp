/*
 * Runs small documents and single statements through the runtime and checks the variables,
 * widgets, fields, HTML and log lines they leave behind. The table-driven suites run one row per
 * test and read the result back from variable x, comparing both its kind and its text. The other
 * tests either run a whole document or parse statements straight into a card that has a form or a
 * data module attached. Variables live in the evaluator of FZib and outlast a run, so several
 * tests look at t after a further function, card or timer has added to it. The timer tests have to
 * turn the Qt event loop themselves, as a timer fires from there.
 */
#include "flowfixture.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"
#include "platform/xml/xmldocument.h"
#include "platform/xml/xmlnode.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>

#include <functional>

namespace Tarquil::Test {
namespace {

// One row of the setvar table: Body is run and must leave x with this Kind and this Text. Both are
// compared because the text alone hides the difference between a double 2 and an integer 2.
struct TSetVarCase {
    const char* Title;
    const char* Body;
    VarKind Kind;
    const char* Text;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of TSetVarCase. With it a failing row is shown by its title instead of as raw bytes.
void PrintTo(const TSetVarCase& c, std::ostream* os)
{
    *os << c.Title;
}

class SetVarTableTest : public FlowTest, public ::testing::WithParamInterface<TSetVarCase> { };

TEST_P(SetVarTableTest, StoresTheValue)
{
    RunDocument(Expand(QString::fromUtf8(GetParam().Body)));
    const Value x = Var(QStringLiteral("x"));
    EXPECT_EQ(x.Kind(), GetParam().Kind);
    EXPECT_EQ(x.AsString(), QString::fromUtf8(GetParam().Text));
}

// The rows show two ways to give a value: `val` is taken as text and becomes a double when it
// reads as a number, while `value` and `exp` are evaluated, so '1+1' gives the integer 2. Of
// `value` and `exp` the later attribute wins. In the last row x is already an integer, so 2.6 is
// rounded to 3 and not cut to 2.
const TSetVarCase SetVarCases[] = {
    { "val is a double", "<setvar name='x' val='12'/>", varDouble, "12" },
    { "val with a decimal separator", "<setvar name='x' val='1.5'/>", varDouble, "1.5" },
    { "value replaces val", "<setvar name='x' val='12' value='1+1'/>", varInteger, "2" },
    { "exp after value wins", "<setvar name='x' value='1' exp='2'/>", varInteger, "2" },
    { "value after exp wins", "<setvar name='x' exp='2' value='1'/>", varInteger, "1" },
    { "val that is no number is its text", "<setvar name='x' val='abc'/>", varUString, "abc" },
    { "interpolated val", "<setvar name='n' value='7'/><setvar name='x' val='$n'/>", varDouble, "7" },
    { "nothing given is an empty text", "<setvar name='x'/>", varUString, "" },
    { "false cnd sets nothing", "<setvar name='x' value='5'/><setvar name='x' value='6' cnd='0'/>",
        varInteger, "5" },
    { "true cnd", "<setvar name='x' value='5'/><setvar name='x' value='6' cnd='1'/>", varInteger, "6" },
    { "an existing variable keeps its type", "<setvar name='x' value='5'/><setvar name='x' val='2.6'/>",
        varInteger, "3" },
};
INSTANTIATE_TEST_SUITE_P(SetVar, SetVarTableTest, ::testing::ValuesIn(SetVarCases));

TEST_F(FlowTest, SetVarWritesArrayElements)
{
    // The bounds are inclusive, so the array has five elements, 0 to 4. They are filled with
    // integer zeros so that an element no statement wrote can be told from a written one.
    Value a = Value::Array(0, 4);
    for (int i = 0; i <= 4; ++i)
        a.Element(i) = Value(int32_t(0));
    FZib->LoadFromString(Expand(QStringLiteral(
        "<setvar name='k' value='1'/><setvar name='a[3]' value='5'/><setvar name='a[k+1]' value='7'/>"
        "<setvar name='b[1]' value='9'/>")));
    // The array is handed over between loading and running because the statements write into an
    // array that exists already; the row for b shows that they do not create one.
    FZib->Evaluator()->SetVar(QStringLiteral("a"), a);
    FZib->Run();
    const Value after = Var(QStringLiteral("a"));
    ASSERT_TRUE(after.IsArray());
    EXPECT_EQ(after.Element(3).AsInteger(), 5);
    // The index is an expression: with k = 1, a[k+1] is element 2. Element 1 must still be 0,
    // which rules out an index that stops at k.
    EXPECT_EQ(after.Element(2).AsInteger(), 7);
    EXPECT_EQ(after.Element(1).AsInteger(), 0);
    // b is not an array variable: nothing is set.
    EXPECT_LT(FZib->Evaluator()->FindIdent(QStringLiteral("b")), 0);
}

// Statements of a SUB card run directly, with a form and the runtime's data module.
class SetVarTargetsTest : public FlowTest {
protected:
    SetVarTargetsTest() { FCard = NewCard(QStringLiteral("SUB")); }
    // Parses the statements directly into FCard, without a deck or a started card around them. The
    // document is a member, so its nodes stay alive after the call until the next Run loads over
    // them.
    void Run(const QString& statements)
    {
        FDoc.LoadFromString(QStringLiteral("<card>") + statements + QStringLiteral("</card>"));
        FCard->ParseBlock(FDoc.DocumentElement());
    }
    TCard* FCard = nullptr;
    TXmlDocument FDoc;
};

TEST_F(SetVarTargetsTest, ControlsOfTheFormAndTheVariableAreSetTogether)
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    // The object name is "Ed" while the statement says 'ed': controls are matched without regard
    // to letter case.
    edit->setObjectName(QStringLiteral("Ed"));
    auto* label = new QLabel(QStringLiteral("old"), &form);
    label->setObjectName(QStringLiteral("lb"));
    auto* box = new QCheckBox(&form);
    box->setObjectName(QStringLiteral("cb"));
    // The box starts out checked, and val='no' must leave it so: the word is simply a text that is
    // not empty. The second run shows that an empty text clears it.
    box->setChecked(true);
    auto* plain = new QWidget(&form);
    plain->setObjectName(QStringLiteral("w"));
    FCard->Form.NEO = &form;

    // One statement serves both targets: 2*3 is evaluated once as 6 and appears in the edit and in
    // variable ed. The plain widget w has no text to set, so there the variable alone changes.
    Run(QStringLiteral(
        "<setvar name='ed' value='2*3'/><setvar name='lb' val='x'/><setvar name='cb' val='no'/>"
        "<setvar name='w' val='v'/>"));
    EXPECT_EQ(edit->text(), QStringLiteral("6"));
    EXPECT_EQ(Var(QStringLiteral("ed")).AsInteger(), 6);
    EXPECT_EQ(label->text(), QStringLiteral("x"));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Var(QStringLiteral("w")).AsString(), QStringLiteral("v"));

    Run(QStringLiteral("<setvar name='cb' value=\"''\"/>"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(Var(QStringLiteral("cb")).AsString(), QString());

    // A failing expression reports its error and leaves an empty value.
    auto* second = new QLineEdit(QStringLiteral("old"), &form);
    second->setObjectName(QStringLiteral("e2"));
    // Neither call may throw: the first fails in the value and the second in the index expression,
    // and the run carries on past both. The edit loses its old text because the failed expression
    // counts as empty.
    Run(QStringLiteral("<setvar name='e2' value='nosuch(1)'/><setvar name='a[nosuch(2)]' value='1'/>"));
    EXPECT_EQ(second->text(), QString());
    EXPECT_TRUE(LogText().contains(QStringLiteral("nosuch"))) << LogText().toStdString();
}

TEST_F(SetVarTargetsTest, FieldsOfTheDataModuleAreEditedWithoutAVariable)
{
    QTemporaryDir dir;
    std::unique_ptr<TConnection> connection = ConnectSqlite(dir.filePath(QStringLiteral("t.db")));
    connection->ExecDirect(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, qty INTEGER)"));
    connection->ExecDirect(QStringLiteral("INSERT INTO items VALUES (1, 10)"));
    // The locals are destroyed in reverse order, so the table goes before the connection it uses,
    // and the connection before the folder holding its file. The table is also gone before the
    // fixture's data module, its owner.
    auto table = std::make_unique<TTable>(FZib->DM());
    table->SetName(QStringLiteral("items"));
    table->SetConnection(connection.get());
    table->SetTableName(QStringLiteral("items"));
    // Items counts from 0, so 1 is the qty column. Statements find the field by the component name
    // given below, itemsqty, and not by its column name.
    TField* qty = table->FieldDefs().Items(1).CreateField(FZib->DM(), table.get());
    qty->SetName(QStringLiteral("itemsqty"));
    table->Open();

    // An unchanged value leaves the dataset in edit state without a change.
    Run(QStringLiteral("<setvar name='itemsqty' value='10'/>"));
    EXPECT_EQ(table->State(), dsEdit);
    Run(QStringLiteral("<setvar name='ITEMSQTY' value='5+6'/>"));
    EXPECT_EQ(qty->Value().AsInteger(), 11);
    // The edit sits in the dataset until it is posted; the query then reads the stored row to show
    // that 5+6 = 11 reached the database.
    table->Post();
    QSqlQuery query(connection->Database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT qty FROM items")) && query.next());
    EXPECT_EQ(query.value(0).toInt(), 11);
    // A negative index means that the evaluator does not know the name: the field took the value
    // and no variable was made beside it.
    EXPECT_LT(FZib->Evaluator()->FindIdent(QStringLiteral("itemsqty")), 0);

    // A component that is no field: the variable is set instead.
    Run(QStringLiteral("<setvar name='items' val='t'/>"));
    EXPECT_EQ(Var(QStringLiteral("items")).AsString(), QStringLiteral("t"));
    EXPECT_TRUE(table->Active());

    // A value that cannot be compared with the field's raises the conversion error.
    EXPECT_THROW(Run(QStringLiteral("<setvar name='itemsqty' val='abc'/>")), Exception);
    EXPECT_EQ(qty->Value().AsInteger(), 11);
}

// One row of the param table: Param holds the statements of a card that is run with a fixed
// parameter list, and x must end with this Kind and Text.
struct TParamCase {
    const char* Title;
    const char* Param;
    VarKind Kind;
    const char* Text;
};

void PrintTo(const TParamCase& c, std::ostream* os)
{
    *os << c.Title;
}

class ParamTableTest : public FlowTest, public ::testing::WithParamInterface<TParamCase> { };

TEST_P(ParamTableTest, CopiesTheParameter)
{
    TCard* card = CardOf(QString::fromUtf8(GetParam().Param));
    TStringList params;
    params.Add(QStringLiteral("Num=42"));
    params.Add(QStringLiteral("real=2.5"));
    // The value itself contains "=". The name ends at the first one, so the parameter is called
    // name and its value is "Ann=B".
    params.Add(QStringLiteral("name=Ann=B"));
    // Preset so that a row whose statements set nothing ends as "unset", which could not be
    // mistaken for an empty parameter.
    FZib->Evaluator()->SetVar(QStringLiteral("x"), Value(QStringLiteral("unset")));
    card->Run(&params);
    const Value x = Var(QStringLiteral("x"));
    EXPECT_EQ(x.Kind(), GetParam().Kind);
    EXPECT_EQ(x.AsString(), QString::fromUtf8(GetParam().Text));
}

// The `value` of param is a sample that picks the type: '0' asks for an integer, '0.0' for a
// double, and an empty or absent one for text. So num = "42" gives 42 + 1 = 43 as an integer, and
// real = "2.5" gives 5 as a double. A sample such as 'abc' matches none of these and leaves x
// alone.
const TParamCase ParamCases[] = {
    { "text by default", "<param name='num' value=''/><setvar name='x' value='num'/>", varUString, "42" },
    { "text of a named parameter",
        "<setvar name='y' value='0'/><param name='name'/><setvar name='x' value='name'/>", varUString,
        "Ann=B" },
    { "integer, the name in any case", "<param name='NUM' value='0'/><setvar name='x' value='num + 1'/>",
        varInteger, "43" },
    { "floating point", "<param name='real' value='0.0'/><setvar name='x' value='real * 2'/>", varDouble,
        "5" },
    { "missing parameter is an empty text", "<param name='nosuch'/><setvar name='x' value=\"nosuch + '!'\"/>",
        varUString, "!" },
    { "another type sets nothing", "<param name='x' value='abc'/>", varUString, "unset" },
};
INSTANTIATE_TEST_SUITE_P(Param, ParamTableTest, ::testing::ValuesIn(ParamCases));

TEST_F(FlowTest, ParamThatIsNoNumberEndsTheCard)
{
    // The sample '0' asks for an integer, but there is no parameter to convert, so the error
    // leaves Run. Variable t holds A and not AB, which shows that the card ended at the param.
    TCard* card = CardOf(QStringLiteral("[A]<param name='nosuch' value='0'/>[B]"));
    EXPECT_THROW(card->Run(nullptr), EConvertError);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("A"));
}

TEST_F(FlowTest, FunctionsRegisterWithoutRunningAndTheFirstWins)
{
    // Running the document leaves just Z, so both function bodies were stepped over. The ids f and
    // F count as the same name, and calling it appends A, the body registered first.
    RunDocument(Expand(QStringLiteral("<function id='f'>[A]</function><function id='F'>[B]</function>[Z]")));
    TCard* card = FirstCard();
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("Z"));
    EXPECT_TRUE(card->RunFunction(QStringLiteral("f")));
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("ZA"));
    EXPECT_FALSE(card->RunFunction(QStringLiteral("g")));
}

TEST_F(FlowTest, MoreThanAHundredFunctions)
{
    QString body;
    // QString::arg replaces every %1, so the id and the value get the same number and t tells
    // which body ran. The last function, f149, is the one that would be lost if the store had a
    // limit of a hundred.
    for (int i = 0; i < 150; ++i)
        body += QStringLiteral("<function id='f%1'><setvar name='t' val='%1'/></function>").arg(i);
    RunDocument(Expand(body));
    EXPECT_TRUE(FirstCard()->RunFunction(QStringLiteral("f149")));
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("149"));
}

TEST_F(FlowTest, OutAppendsTheTrimmedTextInEveryMode)
{
    // Blanks and line ends around the text are cut, an empty element adds nothing, and markup
    // inside CDATA is written as it stands. The pieces join without a separator: "n=4" and "<b>"
    // give "n=4<b>".
    EXPECT_EQ(RunDocument(QStringLiteral(
                  "<deck><card id='a' type='SUB'><setvar name='n' value='4'/>"
                  "<out>  \t n=$n \r\n</out><out/><out><![CDATA[ <b> ]]></out></card></deck>")),
        QStringLiteral("n=4<b>"));
    TCard* card = NewCard(QStringLiteral("ZIB"));
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<card><out> word </out><p>x</p></card>"));
    // The output of the first document is still in HTML, so it is cleared to see this card's text
    // alone. The paragraph beside the out element adds nothing here.
    FZib->HTML.clear();
    card->ParseBlock(doc.DocumentElement());
    EXPECT_EQ(FZib->HTML, QStringLiteral("word"));
}

TEST_F(FlowTest, BugWritesTheLogUnderTheSourceLine)
{
    // The two texts are interpolated differently. In `message` the value of n goes in as it is,
    // O'Hara. In the element's body values are written as literals: 'O''Hara' with quotes doubled,
    // $(d + 1) as 6, an unknown name as Null, and $$ as a plain dollar sign. A body takes
    // precedence over `message`. The condition is evaluated without interpolation, so 'd = 5'
    // holds and '$d = 5' does not.
    RunDocument(Expand(QStringLiteral(
        "<setvar name='n' value=\"'O''Hara'\"/><setvar name='d' value='5'/>"
        "<bug yy='12' message='n is $n'/>"
        "<bug yy='13' message='ignored'>select * where a = $n and b = $(d + 1) and c = $$d and e = "
        "$nosuch</bug>"
        "<bug yy='14' cnd='d = 5' message='taken'/><bug yy='15' cnd='d = 6' message='skipped'/>"
        "<bug yy='16' cnd='$d = 5' message='not interpolated'/>")));
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("000012=n is O'Hara"))) << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("000013=select * where a = 'O''Hara' and b = 6 and c = $d and e = Null")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("000014=taken")));
    EXPECT_FALSE(log.contains(QStringLiteral("skipped")));
    EXPECT_FALSE(log.contains(QStringLiteral("not interpolated")));
}

TEST_F(FlowTest, NewPageCountsThePageOutsideAReport)
{
    // Of the three page breaks the one with cnd='0' is skipped, which leaves two in the HTML and
    // PAGE at 2. LINE starts at 9 to show that a break sets it back to 0.
    const QString html = RunDocument(
        Expand(QStringLiteral("<setvar name='LINE' value='9'/><newpage/><newpage cnd='0'/><newpage/>[A]")));
    EXPECT_EQ(html.count(QStringLiteral("page-break-after: always")), 2);
    EXPECT_EQ(Var(QStringLiteral("PAGE")).AsInteger(), 2);
    EXPECT_EQ(Var(QStringLiteral("LINE")).AsInteger(), 0);
    EXPECT_EQ(Var(QStringLiteral("NEWPAGE")).AsInteger(), 0);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("A"));
}

} // namespace
} // namespace Tarquil::Test

namespace Tarquil::Test {
namespace {

class TimerTest : public FlowTest {
protected:
    // Runs the event loop until `done` holds or the time is up.
    static bool WaitFor(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        // Each pass handles the pending events for at most 10 ms, so `done` is asked again often.
        // A `done` that stays false turns the call into a plain pause during which timers can
        // still fire.
        while (!done() && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    TCard* RunTimerCard(const QString& timers)
    {
        // Card b is cut out of an expanded document: section drops everything up to the first
        // reset of t, and chopped(14) drops the closing "</card></deck>", which is 14 characters
        // long. Without the reset b appends to t, so a second firing would show as BB.
        RunDocument(
            QStringLiteral("<deck><card id='a' type='SUB' ontimer='#b'><setvar name='t' value=\"''\"/>")
            + timers + QStringLiteral("</card><card id='b' type='SUB'>")
            + Expand(QStringLiteral("[B]")).section(QStringLiteral("value=\"''\"/>"), 1).chopped(14)
            + QStringLiteral("</card></deck>"));
        // Cards of earlier runs stay in the deck: "a" is the one before the last.
        return FZib->Deck()->Card(FZib->Deck()->Count() - 2);
    }
};

TEST_F(TimerTest, IntervalInTenthsOfASecond)
{
    // A unit is 100 ms and the fraction of a millisecond is dropped: 0.0126 gives 1.26 and so 1.
    // Here -1 stands for no timer at all, which is the result for zero, negative values, text, and
    // 0.004, whose 0.4 ms comes to nothing.
    const std::pair<const char*, int> cases[] = { { "15", 1500 }, { "0.25", 25 }, { "0.0126", 1 },
        { "0", -1 }, { "-3", -1 }, { "0.004", -1 }, { "abc", -1 } };
    for (const auto& [value, interval] : cases) {
        TCard* card = RunTimerCard(QStringLiteral("<timer value='%1'/>").arg(QString::fromLatin1(value)));
        QTimer* timer = card->Timer();
        EXPECT_EQ(timer != nullptr ? timer->interval() : -1, interval) << value;
        card->StopTimer();
    }
}

TEST_F(TimerTest, FiresOnceAtItsTarget)
{
    TCard* card = RunTimerCard(QStringLiteral("<timer value='0.2'/>"));
    ASSERT_NE(card->Timer(), nullptr);
    EXPECT_TRUE(WaitFor([this] { return Var(QStringLiteral("t")).AsString() == QLatin1String("B"); }, 5000));
    // The timer runs at 20 ms, so a pause of 100 ms leaves room for several more firings; t must
    // still hold a single B. The 5000 ms above are an upper limit, not a fixed wait.
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("B"));
    EXPECT_FALSE(card->Timer()->isActive());
}

TEST_F(TimerTest, ASecondTimerReplacesTheFirst)
{
    TCard* card = RunTimerCard(QStringLiteral("<timer value='0.1'/><timer value='600'/>"));
    ASSERT_NE(card->Timer(), nullptr);
    EXPECT_EQ(card->Timer()->interval(), 60000);
    EXPECT_TRUE(card->Timer()->isActive());
    // The first timer would have fired after 10 ms, so an empty t after 150 ms shows that it was
    // stopped and not merely hidden by the second.
    WaitFor([] { return false; }, 150);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QString());
    // A timer of 0 stops the running one too.
    card = RunTimerCard(QStringLiteral("<timer value='0.1'/><timer value='0'/>"));
    EXPECT_EQ(card->Timer(), nullptr);
    WaitFor([] { return false; }, 150);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QString());
}

TEST_F(TimerTest, StopsWithItsWindowAndItsCard)
{
    TCard* card = CardOf(QStringLiteral("<timer value='0.1'/>"));
    card->FOnTimer = QStringLiteral("#a");
    auto form = std::make_unique<QWidget>();
    card->Form.NEO = form.get();
    TDeck* deck = FZib->Deck();
    card->Run(nullptr);
    QTimer* timer = card->Timer();
    ASSERT_NE(timer, nullptr);
    // Destroying the window takes the running timer along, and the card then reports no timer
    // instead of a dangling pointer.
    form.reset();
    EXPECT_EQ(card->Timer(), nullptr);
    WaitFor([] { return false; }, 150);
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QString());

    card->Run(nullptr);
    // Clearing the deck destroys the card too, so it can no longer be asked for its timer. The
    // QPointer becomes null by itself when the timer is deleted.
    QPointer<QTimer> running = card->Timer();
    ASSERT_FALSE(running.isNull());
    deck->Clear();
    EXPECT_TRUE(running.isNull());
}

} // namespace
} // namespace Tarquil::Test
