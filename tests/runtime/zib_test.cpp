/*
 * Checks how the runtime turns a document into a deck of cards, which card it starts, and what it
 * reports, logs and looks up along the way. Many tests work on the fixture's FZib, and some
 * replace it so that no cards of an earlier run remain in its deck. The data tests add tables over
 * one in-memory SQLite row, then destroy the runtime or close a card's tables with an edit still
 * pending. The outcome is read back through a separate table on the same connection, which
 * therefore has to outlive the runtime.
 */
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "platform/db/connection.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"
#include "runtimefixture.h"

namespace Tarquil::Test {
namespace {

using ZibTest = RuntimeTest;

struct TScanCase {
    const char* Name;
    const char* Document;
    const char* Html; // what the started cards wrote, in the order they ran
    QStringList Deck; // card names in registration order
};

TEST_F(ZibTest, ScanCardsStartsOneCardPerLevel)
{
    // Within a level the last card without an id starts, and if all have one, the first does: a,
    // none, none, d starts the second unnamed card, C. A nested level runs before the choice of
    // the level around it, hence "IR", while the deck keeps document order r, i, s. Templates are
    // registered but not started.
    const TScanCase cases[] = {
        { "comment first", "<deck><!-- note --><card id='a' type='SUB'>A</card></deck>", "A", { "a" } },
        { "all ids: the first",
            "<deck><card id='a' type='SUB'>A</card><card id='b' type='SUB'>B</card></deck>", "A",
            { "a", "b" } },
        { "some without id: the last of those",
            "<deck><card id='a' type='SUB'>A</card><card type='SUB'>B</card><card type='SUB'>C</card>"
            "<card id='d' type='SUB'>D</card></deck>",
            "C", { "a", "", "", "d" } },
        { "empty id counts as none",
            "<deck><card id='a' type='SUB'>A</card><card id='' type='SUB'>B</card></deck>", "B",
            { "a", "" } },
        { "inner level first",
            "<deck><card id='r' type='SUB'>R</card><menu><card id='i' type='SUB'>I</card></menu>"
            "<card id='s' type='SUB'>S</card></deck>",
            "IR", { "r", "i", "s" } },
        { "template never starts",
            "<deck><template id='tp' type='SUB'>T</template><card id='a' type='SUB'>A</card></deck>", "A",
            { "tp", "a" } },
        { "template without id", "<deck><template type='SUB'>T</template></deck>", "", { "" } },
        { "no cards", "<deck><p>x</p></deck>", "", {} },
        { "element names exact", "<deck><Card id='x' type='SUB'>X</Card></deck>", "", {} },
    };
    for (const TScanCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A deck keeps its cards from run to run, so without a new runtime the names of earlier
        // rows would show up in this one.
        FZib = std::make_unique<TZib>();
        EXPECT_EQ(RunDocument(QString::fromUtf8(c.Document)), QString::fromUtf8(c.Html));
        QStringList names;
        for (int i = 0; i < FZib->Deck()->Count(); ++i)
            names << FZib->Deck()->Card(i)->FName;
        EXPECT_EQ(names, c.Deck);
    }
    // Documents without a card to start are no error: none of the rows may have shown a message.
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(ZibTest, TemplatePositionAndStartCardStyle)
{
    FZib->FFormStyle = QStringLiteral("NDI");
    RunDocument(QStringLiteral("<deck><!-- c --><card id='a' type='SUB'/><template id='t'/></deck>"));
    // This is the position among the child nodes of the root, counted from 0 with the comment
    // included: comment 0, card 1, template 2. In the deck the same template has index 1, as
    // comments are not registered there.
    EXPECT_EQ(FZib->Template, 2);
    // The runtime's form style goes to the card that is started; the template keeps SDI.
    EXPECT_EQ(FZib->Deck()->Card(0)->FMyStyle, QStringLiteral("NDI"));
    EXPECT_EQ(FZib->Deck()->Card(1)->FMyStyle, QStringLiteral("SDI"));
}

TEST_F(ZibTest, DeckLookups)
{
    TDeck& deck = *FZib->Deck();
    deck.Add(QStringLiteral("Main"));
    deck.Add(QStringLiteral("other"));
    deck.Add(QStringLiteral("MAIN"));
    // Of two cards whose names differ in letter case alone the one added last is found: Main is at
    // 0 and MAIN at 2.
    EXPECT_EQ(deck.IndexOf(QStringLiteral("main")), 2);
    EXPECT_EQ(deck.IndexOf(QStringLiteral("Other")), 1);
    EXPECT_EQ(deck.IndexOf(QStringLiteral("none")), -1);
    // Only a-z fold: accented letters are compared as written.
    deck.Add(QStringLiteral("é"));
    EXPECT_EQ(deck.IndexOf(QStringLiteral("É")), -1);
    // The deck holds four cards by now, so -1 and 4 are the nearest indexes outside the valid
    // range 0 to 3.
    for (int index : { -1, 4 }) {
        try {
            deck.Card(index);
            ADD_FAILURE() << "no error for " << index;
        } catch (const ERangeError& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Index out of range"));
        }
    }
    deck.Clear();
    EXPECT_EQ(deck.Count(), 0);
}

TEST_F(ZibTest, DefaultNamesAreAOneNumberPerElement)
{
    FZib->LoadFromString(QStringLiteral("<wml><card><input/><input/><dbgrid/></card></wml>"));
    const QList<TXmlNode*> elements = FZib->XML().DocumentElement()->FirstChild()->ChildNodes();
    ASSERT_EQ(elements.size(), 3);
    // Numbers are given in the order of asking, not by position: the second input is asked first
    // and becomes A1. The number then stays with its element, and one counter serves inputs and
    // grids alike.
    EXPECT_EQ(FZib->DefaultName(elements[1]), QStringLiteral("A1"));
    EXPECT_EQ(FZib->DefaultName(elements[0]), QStringLiteral("A2"));
    EXPECT_EQ(FZib->DefaultName(elements[1]), QStringLiteral("A1")) << "a re-run keeps the element's name";
    EXPECT_EQ(FZib->DefaultName(elements[2]), QStringLiteral("A3"));
    // Another document numbers its elements afresh.
    FZib->LoadFromString(QStringLiteral("<wml><card><input/></card></wml>"));
    EXPECT_EQ(
        FZib->DefaultName(FZib->XML().DocumentElement()->FirstChild()->FirstChild()), QStringLiteral("A1"));
}

TEST_F(ZibTest, MsgKeysByLineAndKeepsTheFirstPerLine)
{
    EXPECT_EQ(TZib::LineKey(7), QStringLiteral("000007"));
    // The key is padded to six digits and not cut, so a longer line number stays whole.
    EXPECT_EQ(TZib::LineKey(1234567), QStringLiteral("1234567"));
    // Without a memo the lines still reach the log.
    FZib->SetCurrentLine(3);
    FZib->msg(QStringLiteral("unattached"));
    TStringList memo;
    FZib->SetLogMessage(&memo);
    FZib->SetCurrentLine(7);
    FZib->msg(QStringLiteral("first"));
    FZib->msg(QStringLiteral("second"));
    FZib->SetCurrentLine(8);
    FZib->msg(QStringLiteral("third"));
    EXPECT_EQ(memo.Text(), QStringLiteral("000007=first\r\n000008=third\r\n"));
    QString log = LogText();
    for (const char* line : { "000003=unattached", "000007=first", "000007=second", "000008=third" })
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

TEST_F(ZibTest, DocumentWithoutRootIsReported)
{
    struct TCase {
        const char* Text;
        const char* Position; // expected in the message; "" for none
    };
    for (const TCase& c : { TCase { "", "" }, TCase { "<deck>\n<card id='a'>\n</deck>", "line 3" },
             TCase { "not xml", "line 1" } }) {
        SCOPED_TRACE(c.Text);
        FZib = std::make_unique<TZib>();
        // Every row gets its own message recorder, so the count of one refers to this document
        // alone and the fixture's recorder stays empty.
        TScriptedUiServices ui;
        TUiServicesScope scope(ui);
        EXPECT_EQ(RunDocument(QString::fromUtf8(c.Text)), QString());
        ASSERT_EQ(ui.Shown().size(), 1);
        EXPECT_EQ(ui.Shown()[0].Kind, QStringLiteral("error"));
        EXPECT_TRUE(
            ui.Shown()[0].Text.startsWith(QStringLiteral("the document is empty or not well-formed")));
        EXPECT_TRUE(ui.Shown()[0].Text.contains(QString::fromUtf8(c.Position)));
        EXPECT_EQ(FZib->Deck()->Count(), 0);
    }
}

TEST_F(ZibTest, LoadFromFileAndStream)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Menu")));
    QString path = dir.filePath(QStringLiteral("Menu/Doc.wml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The two bytes are one character in Big5. Getting it back from Run shows that the encoding
    // named in the XML declaration was used to decode the file.
    file.write("<?xml version='1.0' encoding='big5'?><deck><card type='SUB'>\xa4\xa4</card></deck>");
    file.close();
    // Windows-style separators, another letter case.
    FZib->LoadFromFile(dir.path() + QStringLiteral("\\menu\\DOC.WML"));
    EXPECT_EQ(FZib->Run(), QString::fromUtf8("中"));
    EXPECT_THROW(FZib->LoadFromFile(dir.filePath(QStringLiteral("missing.wml"))), Exception);
}

TEST_F(ZibTest, OpenedRuntimesAreWeak)
{
    auto child = std::make_unique<TZib>();
    // Registering does not hand over ownership: the unique_ptr still deletes the child, and after
    // that the lookup must give null. The name is found in any letter case.
    FZib->AddZib(QStringLiteral("menu.wml"), child.get());
    EXPECT_EQ(FZib->FindZib(QStringLiteral("MENU.wml")), child.get());
    child.reset();
    EXPECT_EQ(FZib->FindZib(QStringLiteral("menu.wml")), nullptr);
}

TEST_F(ZibTest, LoginFromSettings)
{
    // The login as start-up leaves it in the settings; later changes are not followed.
    const QString kept = Settings().Text();
    Settings().SetValues(QStringLiteral("USERNAME"), QStringLiteral("mei"));
    Settings().SetValues(QStringLiteral("PASSWORD"), QStringLiteral("s3cret"));
    TZib zib;
    Settings().SetValues(QStringLiteral("USERNAME"), QStringLiteral("later"));
    EXPECT_EQ(zib.Evaluator()->GetVar(QStringLiteral("username")).AsString(), QStringLiteral("mei"));
    EXPECT_EQ(zib.Evaluator()->GetVar(QStringLiteral("PASSWORD")).AsString(), QStringLiteral("s3cret"));
    Settings().SetText(kept);
}

// Datasets of a runtime over an in-memory SQLite table.
class ZibDataTest : public RuntimeTest {
protected:
    // The row is made for the tests below: name is NOT NULL, so posting a null there fails, and n
    // is NULL, for the condition on a null field. The in-memory database lasts as long as its
    // connection.
    void SetUp() override
    {
        FConnection = ConnectSqlite(QStringLiteral(":memory:"));
        FConnection->ExecDirect(
            QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, n INTEGER)"));
        FConnection->ExecDirect(QStringLiteral("INSERT INTO t VALUES (1, 'one', NULL)"));
    }
    // The table belongs to the runtime's data module and is freed with it, so callers keep a plain
    // pointer. It is also entered in DataSets, the list that CloseTables works through.
    TTable* NewTable(const QString& name)
    {
        auto* table = new TTable(FZib->DM());
        table->SetName(name);
        table->SetConnection(FConnection.get());
        table->SetTableName(QStringLiteral("t"));
        table->Open();
        FZib->DataSets.AddObject(name, table);
        return table;
    }
    // Reads the stored row through a new table without an owner, so it sees what was posted and
    // not another table's edit buffer. It also works after FZib is gone.
    QString NameInDb()
    {
        auto probe = std::make_unique<TTable>();
        probe->SetConnection(FConnection.get());
        probe->SetTableName(QStringLiteral("t"));
        probe->Open();
        return probe->FieldByName(QStringLiteral("name"))->AsString();
    }
    std::unique_ptr<TConnection> FConnection;
};

TEST_F(ZibDataTest, TearDownPostsPendingEditsWithEventsOff)
{
    TTable* table = NewTable(QStringLiteral("t1"));
    int events = 0;
    table->BeforePost = [&](TDataSet*) { ++events; };
    table->FieldByName(QStringLiteral("name"))->OnChange = [&](TField*) { ++events; };
    table->Edit();
    table->FieldByName(QStringLiteral("name"))->SetValue(Value(QStringLiteral("edited")));
    // Setting the value has fired OnChange already, so the counter starts again here and counts
    // just what the teardown raises.
    events = 0;
    FZib.reset();
    EXPECT_EQ(NameInDb(), QStringLiteral("edited"));
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(ZibDataTest, FailedPostIsReportedNotThrown)
{
    TTable* table = NewTable(QStringLiteral("t1"));
    table->Edit();
    table->FieldByName(QStringLiteral("name"))->SetValue(Value::Null());
    // The null in a NOT NULL column makes the post fail while the runtime is being destroyed. An
    // exception leaving a destructor would normally end the program, so the error is shown
    // instead, beginning with the dataset's name.
    EXPECT_NO_THROW(FZib.reset());
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Kind, QStringLiteral("error"));
    EXPECT_TRUE(FUi.Shown()[0].Text.startsWith(QStringLiteral("t1: ")));
    EXPECT_EQ(NameInDb(), QStringLiteral("one"));
}

TEST_F(ZibDataTest, CloseTablesFreesOnlyWhatTheRunAdded)
{
    TTable* kept = NewTable(QStringLiteral("kept"));
    TCard* card = NewCard(QStringLiteral("SUB"));
    // Marks where the run's own datasets begin: with kept at index 0 the mark is 1, so CloseTables
    // frees added at index 1 and leaves kept open. The pending edit of added is posted before it
    // is freed.
    card->RunState.LnkPos = FZib->DataSets.Count();
    QPointer<TTable> added = NewTable(QStringLiteral("added"));
    added->Edit();
    added->FieldByName(QStringLiteral("name"))->SetValue(Value(QStringLiteral("run")));
    card->CloseTables();
    EXPECT_TRUE(added.isNull());
    EXPECT_EQ(FZib->DataSets.Count(), 1);
    EXPECT_EQ(FZib->DataSets.Objects(0), kept);
    EXPECT_TRUE(kept->Active());
    EXPECT_EQ(NameInDb(), QStringLiteral("run"));
}

TEST_F(ZibDataTest, ConditionAlwaysSubstitutesNullFields)
{
    NewTable(QStringLiteral("t1"));
    TCard* card = NewCard(QStringLiteral("PRV"));
    Value ignored;
    // This call passes false as its second argument, and the condition after it must not be
    // affected by that: n is NULL in the row and still has to compare as 0.
    card->Expression(QStringLiteral("1"), false, ignored);
    EXPECT_TRUE(card->Condiction(QStringLiteral("t1.n = 0")));
}

} // namespace
} // namespace Tarquil::Test
