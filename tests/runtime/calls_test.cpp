/*
 * Runs the card statements call, invoke and copy against datasets on a real database and checks
 * cursors, variables, stored rows and error texts. SetUp parses a card that opens two tables; the
 * cases then feed further statements to that same card through Run, so cursors, variables and the
 * bookmark slot carry over from one Run to the next. Results come back through evaluator
 * variables, and refusals through the exit flag, the HTML and the log. The cases run once for each
 * backend, and those that loop over a table put the cursor or the variables back before a row
 * where it matters.
 */
#include "controls/mydbgrids.h"
#include "datafixture.h"
#include "expr/myexp.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace Tarquil::Test {
namespace {

// `call`, `invoke` and `copy` on datasets of a real database: `c` over client (cust 1 Acme Taipei,
// 2 O'Brien Tainan, 3 Zen Taipei), `o` over ord.
class CallsTest : public DataTest {
protected:
    // The base class may skip the case or fail, and returning from its SetUp does not leave this
    // one, hence the check before anything touches the database.
    void SetUp() override
    {
        DataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The index on cust puts the records of c in key order, so cust 1, 2 and 3 are also record
        // numbers 1, 2 and 3, which the cases below rely on.
        FCard = Parse(
            QStringLiteral("<dbtable id='c' tablename='client' indexfieldnames='cust'>"
                           "<field fieldname='cust'/><field fieldname='name'/><field fieldname='city'/>"
                           "</dbtable>"
                           "<dbtable id='o' tablename='ord' indexfieldnames='id'/>"
                           "<call name='c' method='open'/><call name='o' method='open'/>"));
        ASSERT_FALSE(FCard->RunState.IsExit);
        C = DataSet(QStringLiteral("c"));
        O = DataSet(QStringLiteral("o"));
        ASSERT_TRUE(C && C->Active() && O && O->Active());
    }
    // Runs statements on the same card; false when they stopped it.
    bool Run(const QString& body)
    {
        // A refused statement leaves this flag set on the card. Without the reset, a Run after an
        // expected failure would report false whatever its own statements did.
        FCard->RunState.IsExit = false;
        // The document is kept in the fixture rather than in a local, so its nodes stay alive
        // after Run returns.
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(QStringLiteral("<card>") + Sql(body) + QStringLiteral("</card>"));
        FCard->ParseBlock(FDocs.back()->DocumentElement());
        return !FCard->RunState.IsExit;
    }
    Value Var(const char* name) const { return FZib->Evaluator()->GetVar(QString::fromLatin1(name)); }
    void SetVar(const char* name, const Value& value)
    {
        FZib->Evaluator()->SetVar(QString::fromLatin1(name), value);
    }
    QString Name() const { return C->FieldByName(QStringLiteral("name"))->AsString(); }
    // Variables keep the kind of their first value: a case starts without them.
    void Forget(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            FZib->Evaluator()->DelVar(QString::fromLatin1(name));
    }

    TCard* FCard = nullptr;
    TDataSet* C = nullptr;
    TDataSet* O = nullptr;
};

TEST_P(CallsTest, CallRunsTheDatasetRows)
{
    struct TCase {
        const char* Title;
        const char* Body;
        int RecNo; // of c afterwards
        const char* Result; // r's text afterwards
    };
    // Since c starts on record 1, a RecNo of 1 mostly means that nothing moved. Traced: last goes
    // to record 3 and prior back to 2; the empty item in 'name';;'Zen' cuts the list before the
    // key, so locate finds nothing and stays on 1. A result of x means that the variable was not
    // written at all, while 0 means the call ran without a value to give.
    const TCase cases[] = {
        { "next in lower case", "<call name='c' method='next' result='r'/>", 2, "0" },
        { "last then prior", "<call name='c' method='Last'/><call name='c' method='PRIOR' result='r'/>", 2,
            "0" },
        { "locate ignores letter case", "<call name='c' method='locate' params=\"'name';'zen'\" result='r'/>",
            3, "True" },
        { "locate matches whole values", "<call name='c' method='locate' params=\"'name';'Ze'\" result='r'/>",
            1, "False" },
        { "locate with an array of one key value",
            "<setvar name='k' value='VarArrayOf(2)'/>"
            "<call name='c' method='locate' params=\"'cust';k\" result='r'/>",
            2, "True" },
        { "an empty item ends the list",
            "<call name='c' method='locate' params=\"'name';;'Zen'\" result='r'/>", 1, "False" },
        { "open of an open dataset stores 0",
            "<setvar name='r' value=\"'x'\"/>"
            "<call name='c' method='open' result='r'/>",
            1, "0" },
        { "isempty", "<call name='c' method='isempty' result='r'/>", 1, "False" },
        { "a method the row lacks does nothing and yields 0",
            "<setvar name='r' value=\"'x'\"/><call name='c' method='fly' result='r'/>", 1, "0" },
        { "a name nothing finds leaves the result",
            "<setvar name='r' value=\"'x'\"/>"
            "<call name='nothing' method='next' result='r'/>",
            1, "x" },
        { "a false cnd runs nothing", "<call name='c' method='next' cnd='1 = 0'/>", 1, "" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        C->First();
        Forget({ "r" });
        // Empty text is the starting value that the row with the false cnd expects to find
        // untouched. It has to follow Forget, or r would keep the kind an earlier row gave it.
        SetVar("r", Value(QString()));
        ASSERT_TRUE(Run(QString::fromUtf8(c.Body)));
        EXPECT_EQ(C->RecNo(), c.RecNo);
        EXPECT_EQ(Var("r").AsString(), QString::fromUtf8(c.Result));
    }
}

TEST_P(CallsTest, FindsMoveThroughTheFilterAndSayWhetherTheyMoved)
{
    // The filter matches Acme and Zen with O'Brien between them, so the first findnext has to pass
    // over record 2. The second finds nothing further and leaves the cursor on Zen.
    C->SetFilter(QStringLiteral("city = 'Taipei'"));
    ASSERT_TRUE(Run(QStringLiteral("<call name='c' method='findfirst' result='a'/>"
                                   "<call name='c' method='findnext' result='b'/>"
                                   "<call name='c' method='findnext' result='z'/>")));
    EXPECT_TRUE(Var("a").AsBoolean());
    EXPECT_TRUE(Var("b").AsBoolean());
    EXPECT_FALSE(Var("z").AsBoolean()) << "findnext on the last filtered record";
    EXPECT_EQ(Name(), QStringLiteral("Zen"));
}

TEST_P(CallsTest, EditAndPostWriteTheDatabase)
{
    // The variable cname stands for the field name of dataset c: the dataset's id followed by the
    // field's name. Setting it between edit and post therefore changes the record, here cust 2.
    ASSERT_TRUE(Run(QStringLiteral("<call name='c' method='locate' params=\"'cust';2\"/>"
                                   "<call name='c' method='edit'/><setvar name='cname' value=\"'Quinn'\"/>"
                                   "<call name='c' method='post'/>")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM client WHERE cust = 2")).toString(), "Quinn");
    // The cursor still stands on cust 2 after the post, so that record goes and two of the three
    // remain.
    ASSERT_TRUE(Run(QStringLiteral("<call name='c' method='delete'/>")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM client")).toInt(), 2);
}

TEST_P(CallsTest, RefusedOperationsStopTheCardWithTheirLine)
{
    const struct {
        const char* Body;
        const char* Message;
    } cases[] = {
        { "<call name='c' method='fieldbyname' params=\"'nothing'\" yy='31'/>",
            "call: Field 'nothing' not found (line 31)" },
        { "<call name='c' method='getfieldnames' params='1;2;3;4;5;6;7;8;9;10;11' yy='32'/>",
            "call: more than 10 arguments (line 32)" },
        { "<invoke name='c' method='getfieldnames' arg1='1' params='2;3;4;5;6;7;8;9;10;11' yy='33'/>",
            "invoke: more than 10 arguments (line 33)" },
        { "<call name='c' method='close' yy='34'/><call name='c' method='next' yy='35'/>", "call: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        // Cleared for each row so that a message left by an earlier one cannot satisfy the check.
        FZib->HTML.clear();
        Forget({ "after" });
        // The appended setvar is the witness: it runs only if the card went on after the refused
        // statement.
        EXPECT_FALSE(Run(QString::fromUtf8(c.Body) + QStringLiteral("<setvar name='after' value='1'/>")));
        EXPECT_TRUE(FZib->HTML.contains(QString::fromUtf8(c.Message))) << FZib->HTML.toStdString();
        EXPECT_TRUE(LogText().contains(QString::fromUtf8(c.Message)));
        EXPECT_TRUE(Var("after").IsNull()) << "the statement after ran";
    }
    // The HTML now holds the output of the last row alone, so this shows that the error names the
    // line of next and not that of the close before it.
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("(line 35)")));
}

TEST_P(CallsTest, FieldHandlesAreNumbersThatNameTheSameFieldAlike)
{
    // The first field asked for gets 1 and the second, from the other dataset, gets 2. Asking for
    // name again in capitals gives 1 once more, so a handle is tied to the field and not to the
    // call.
    ASSERT_TRUE(Run(QStringLiteral("<call name='c' method='fieldbyname' params=\"'name'\" result='a'/>"
                                   "<call name='o' method='fieldbyname' params=\"'note'\" result='b'/>"
                                   "<call name='c' method='FieldByName' params=\"'NAME'\" result='c'/>"
                                   "<setvar name='h' value='a'/>"
                                   // A number names no object: the handle is not a field.
                                   "<call name='h' method='savetofile' params=\"'x'\"/>")));
    EXPECT_EQ(Var("a").AsInteger(), 1);
    EXPECT_EQ(Var("b").AsInteger(), 2);
    EXPECT_EQ(Var("c").AsInteger(), 1);
    EXPECT_FALSE(QFile::exists(QStringLiteral("x")));
}

// A dataset whose fields are cust, name and city serves as the instrument here: whichever variable
// ends up with that list tells which argument landed in slot 0.
TEST_P(CallsTest, InvokeFillsTheSlotsInDocumentOrder)
{
    // getfieldnames stores into the variable named by slot 0: the slot shows.
    struct TCase {
        const char* Title;
        const char* Body;
        const char* Set; // the variable that received the names
    };
    // Traced: arg2 written before arg1 fills slot 0, so the digit in the attribute's name does not
    // choose the slot. With arg children, 'v3' overwrites the 'v1' that the attribute had put in
    // slot 0. An empty value takes no slot, so 'v5' lands in slot 0 and not in slot 1.
    const TCase cases[] = {
        { "arg2 before arg1 is slot 0",
            "<invoke name='c' method='getfieldnames' arg2=\"'v2'\" arg1=\"'v1'\"/>", "v2" },
        { "arg children replace from slot 0",
            "<invoke name='c' method='getfieldnames' arg1=\"'v1'\"><arg value=\"'v3'\" name='n'/>"
            "<arg value=\"'v4'\"/></invoke>",
            "v3" },
        { "an arg child without value is passed over",
            "<invoke name='c' method='getfieldnames' arg1=\"'v1'\"><arg value=''/><arg "
            "value=\"'v5'\"/></invoke>",
            "v5" },
        { "the last of the object attributes wins",
            "<invoke obj='nothing' component='c' method='getfieldnames' args=\"'v6'\"/>", "v6" },
        { "the last of the list attributes wins",
            "<invoke name='c' method='getfieldnames' args=\"'v9'\" params=\"'v7'\"/>", "v7" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        Forget({ "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v9" });
        ASSERT_TRUE(Run(QString::fromUtf8(c.Body)));
        EXPECT_EQ(Var(c.Set).AsString(), QStringLiteral("cust;name;city"));
        // The other variables must still be null, which rules out a call that stored the list in
        // more than one place.
        for (const char* name : { "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v9" })
            if (qstrcmp(name, c.Set) != 0)
                EXPECT_TRUE(Var(name).IsNull()) << name;
    }
}

TEST_P(CallsTest, InvokeLocateTakesArraysOfKeysAndOptionCodes)
{
    struct TCase {
        const char* Title;
        const char* Keys;
        const char* Options;
        bool Found;
    };
    // Matching is exact unless a code loosens it: 'zen' needs code 0 and 'Ze' needs code 1 to find
    // Zen. Code 7 changes nothing, so 'Ze' fails as it would with no options.
    const TCase cases[] = {
        { "no options", "VarArrayOf('Zen')", "NULL", true },
        { "no options respects letter case", "VarArrayOf('zen')", "NULL", false },
        { "0 ignores letter case", "VarArrayOf('zen')", "VarArrayOf(0)", true },
        { "1 matches the start", "VarArrayOf('Ze')", "VarArrayOf(1)", true },
        { "other codes are ignored", "VarArrayOf('Ze')", "VarArrayOf(7)", false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Every row starts on Acme, so a locate that fails is recognised by the cursor still being
        // there.
        C->First();
        Forget({ "r" });
        ASSERT_TRUE(
            Run(QStringLiteral("<invoke name='c' method='LOCATE' arg1=\"'name'\" arg2=\"%1\" arg3=\"%2\""
                               " result='r'/>")
                    .arg(QString::fromUtf8(c.Keys), QString::fromUtf8(c.Options))));
        EXPECT_EQ(Var("r").AsBoolean(), c.Found);
        EXPECT_EQ(Name(), c.Found ? QStringLiteral("Zen") : QStringLiteral("Acme"));
    }
    // A key value that is no array, and options left out (empty, not null), are refused.
    EXPECT_FALSE(
        Run(QStringLiteral("<invoke name='c' method='locate' arg1=\"'name'\" arg2=\"'Zen'\" arg3='NULL'/>")));
    EXPECT_FALSE(
        Run(QStringLiteral("<invoke name='c' method='locate' arg1=\"'name'\" arg2=\"VarArrayOf('Zen')\"/>")));
    // The last row of the table left the cursor on Acme, and neither refused call may have moved
    // it to Zen.
    EXPECT_EQ(Name(), QStringLiteral("Acme"));
}

TEST_P(CallsTest, SelectedDeleteDeletesTheGridsSelectedRowsInAnyLetterCase)
{
    QWidget window;
    auto* grid = new TmyDBGrid(&window);
    // The name by which invoke finds the grid; the statement further down writes it as grid1.
    grid->setObjectName(QStringLiteral("Grid1"));
    // Created with the runtime's data module as its owner, unlike the grid, which belongs to the
    // local window.
    auto* source = new TDataSource(FZib->DM());
    source->SetDataSet(C);
    grid->SetDataSource(source);
    // Form controls are looked up under this window, so the grid can be named in a statement only
    // once it is set.
    FCard->Form.NEO = &window;
    // Selects Acme and Zen. The cursor has to be moved to each record because GetBookmark marks
    // the current one.
    for (int recNo : { 1, 3 }) {
        C->SetRecNo(recNo);
        grid->SelectedRows().Add(C->GetBookmark());
    }
    ASSERT_EQ(grid->SelectedRows().Count(), 2);
    // Another method on a form control does nothing, and `call` has no such method.
    ASSERT_TRUE(Run(QStringLiteral("<invoke name='Grid1' method='delete'/>"
                                   "<call name='Grid1' method='selecteddelete'/>")));
    // Both statements were accepted without stopping the card, yet all three rows are still there.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM client")).toInt(), 3);
    ASSERT_TRUE(Run(QStringLiteral("<invoke name='grid1' method='SelectedDelete'/>")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM client")).toInt(), 1);
    // Only the record that was not selected survives, so the delete followed the selection and not
    // the cursor, which stood on record 3.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM client")).toString(), "O'Brien");
}

TEST_P(CallsTest, TheBookmarkSlotKeepsItsDataset)
{
    // Different positions for the two datasets tell the outcomes apart. After last and first, c is
    // on 3 and o on 1. Had c used its own old bookmark it would be back on 2; it stays on 3, while
    // o returns to 3.
    C->SetRecNo(2);
    O->SetRecNo(3);
    ASSERT_TRUE(
        Run(QStringLiteral("<call name='c' method='getbookmark'/><call name='o' method='getbookmark'/>"
                           "<call name='c' method='last'/><call name='o' method='first'/>"
                           // The slot holds o's bookmark now: c does not move.
                           "<call name='c' method='gotobookmark'/><call name='o' method='gotobookmark'/>")));
    EXPECT_EQ(C->RecNo(), 3);
    EXPECT_EQ(O->RecNo(), 3);
    // Freeing through c must leave the slot alone, because the bookmark in it is o's. So o, moved
    // to its first record, can still jump back to 3.
    ASSERT_TRUE(Run(QStringLiteral("<call name='c' method='freebookmark'/><call name='o' method='first'/>"
                                   "<call name='o' method='gotobookmark'/>")));
    EXPECT_EQ(O->RecNo(), 3) << "c's free took o's bookmark";
    // Now the owner frees it, and the jump that follows has nothing to go to: o stays on record 1.
    ASSERT_TRUE(Run(QStringLiteral("<call name='o' method='freebookmark'/><call name='o' method='first'/>"
                                   "<call name='o' method='gotobookmark'/>")));
    EXPECT_EQ(O->RecNo(), 1) << "a freed slot moved o";
}

TEST_P(CallsTest, BlobFieldsLoadAndSaveFiles)
{
    const QString table = Table("doc");
    // A table left by an interrupted run would make the CREATE fail.
    Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, body BLOB, memo TEXT)").arg(table));
    // Runs on every way out of the test, including the early return of a failed ASSERT.
    const auto drop = qScopeGuard([&] { Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table)); });
    // The array starts with a zero byte and also holds quotes and a backslash, so text handling
    // anywhere on the way would cut or change it. For the same reason the length comes from sizeof
    // less the closing zero: 11 bytes here, and 3011 with the filler.
    static const char head[] = "\x00\x01\xff\xfe\"'\\ <x>";
    QByteArray bytes(head, sizeof head - 1);
    bytes += QByteArray(3000, '\x80');
    QDir().mkpath(FDir.filePath(QStringLiteral("In")));
    QFile in(FDir.filePath(QStringLiteral("In/Picture.BIN")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(bytes);
    in.close();
    // Written as documents write paths: "\" between the parts, another letter case.
    const QString from = FDir.path() + QStringLiteral("\\in\\picture.bin");
    const QString to = FDir.filePath(QStringLiteral("out.bin"));
    SetVar("from", Value(from));
    SetVar("to", Value(to));
    // The order matters: append opens a new record, did and dbody then fill its fields id and
    // body, and post stores it before the blob is saved to the second file. The load into did is
    // there to be ignored, as id is an integer field; it must neither stop the card nor change the
    // 1.
    ASSERT_TRUE(Run(QStringLiteral(
        "<dbtable id='d' tablename='%1'><field fieldname='id'/><field fieldname='body'/></dbtable>"
        "<call name='d' method='open'/>"
        "<call name='d' method='append'/><setvar name='did' value='1'/>"
        "<call name='dbody' method='loadfromfile' params='from'/>"
        "<call name='did' method='loadfromfile' params='from'/>"
        "<call name='d' method='post'/>"
        "<call name='dbody' method='savetostream' params='to'/>")
                        .arg(table)));
    QFile out(to);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), bytes);
    // The stream methods take a file name; a text field is no blob of that row.
    EXPECT_EQ(DataSet(QStringLiteral("d"))->FieldByName(QStringLiteral("id"))->AsInteger(), 1);
    // The failing load comes while the record is being edited, so the check after it also shows
    // that the field's old bytes were not cleared before the file was opened.
    EXPECT_FALSE(Run(QStringLiteral("<call name='d' method='edit'/>"
                                    "<call name='dbody' method='loadfromstream' params=\"'%1'\" yy='9'/>")
                         .arg(FDir.filePath(QStringLiteral("missing.bin")))));
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("Cannot open file"))) << FZib->HTML.toStdString();
    EXPECT_EQ(DataSet(QStringLiteral("d"))->FieldByName(QStringLiteral("body"))->AsBytes(), bytes);
}

TEST_P(CallsTest, CopyAppendsEveryRecordOfTheSource)
{
    const QString table = Table("arch");
    Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    Exec(QStringLiteral("CREATE TABLE %1 (cust INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL,"
                        " flag VARCHAR(5), extra VARCHAR(5))")
             .arg(table));
    const auto drop = qScopeGuard([&] { Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table)); });
    // A source without records must leave the destination empty and in browse state, with no
    // record begun for the key and value alone.
    ASSERT_TRUE(Run(QStringLiteral("<dbtable id='a' tablename='%1' indexfieldnames='cust'/>"
                                   "<call name='a' method='open'/>"
                                   "<dbquery id='none'>SELECT * FROM client WHERE cust = 0</dbquery>"
                                   "<copy source='none' dest='a' key='flag' value='x'/>")
                        .arg(table)));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
    EXPECT_EQ(DataSet(QStringLiteral("a"))->State(), dsBrowse);

    // Events run while the copy goes.
    bool pumped = false;
    // A timer of zero delay fires only when events are processed. Nothing else in this test is
    // written to do so, so pumped shows that the copy did.
    QTimer::singleShot(0, [&] { pumped = true; });
    // The value is interpolated, so k$(2 - 1) becomes k1 and goes into flag of every record.
    // Fields pair up by name: city has no place in the destination and is left out, while extra
    // has no source and stays null.
    ASSERT_TRUE(Run(QStringLiteral("<copy source='c' dest='a' key='flag' value='k$(2 - 1)'/>")));
    EXPECT_TRUE(pumped);
    QSqlQuery query(FConnection->Database());
    ASSERT_TRUE(
        query.exec(QStringLiteral("SELECT cust, name, flag, extra FROM %1 ORDER BY cust").arg(table)));
    QStringList rows;
    while (query.next())
        rows.append(QStringLiteral("%1 %2 %3 %4")
                        .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                            query.value(3).isNull() ? QStringLiteral("null") : query.value(3).toString()));
    EXPECT_EQ(rows, QStringList({ "1 Acme k1 null", "2 O'Brien k1 null", "3 Zen k1 null" }));
    // A missing dataset copies nothing.
    EXPECT_TRUE(Run(QStringLiteral("<copy source='c' dest='nothing'/><copy source='nothing' dest='a'/>")));
}

TEST_P(CallsTest, AFailedCopyKeepsThePostedRecordsAndDropsTheHalfCopiedOne)
{
    const QString table = Table("arch");
    Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    Exec(QStringLiteral("CREATE TABLE %1 (cust INTEGER PRIMARY KEY, name VARCHAR(40), qty INTEGER)")
             .arg(table));
    const auto drop = qScopeGuard([&] { Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table)); });
    // The second record's quantity is no number: it fails after its key and name were copied.
    EXPECT_FALSE(
        Run(QStringLiteral("<dbtable id='a' tablename='%1' indexfieldnames='cust'/>"
                           "<call name='a' method='open'/>"
                           "<dbquery id='s'>SELECT cust, name, CASE WHEN cust = 2 THEN 'many' ELSE '5' END"
                           " AS qty FROM client ORDER BY cust</dbquery>"
                           "<copy source='s' dest='a' yy='40'/>")
                .arg(table)));
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("(line 40)"))) << FZib->HTML.toStdString();
    // Browse state means that the begun record was cancelled and not left open for a later post.
    EXPECT_EQ(DataSet(QStringLiteral("a"))->State(), dsBrowse);
    EXPECT_FALSE(Run(QStringLiteral("<copy source='a' dest='a' yy='41'/>")));
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("cannot be copied into itself (line 41)")));
    // The card's close posts pending edits: the half-copied record is not among them.
    FCard->CloseTables();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM %1 WHERE cust = 1").arg(table)).toInt(), 5);
}

// Each case runs against both databases, so expected values in this suite have to hold for the two
// alike.
INSTANTIATE_TEST_SUITE_P(
    Backends, CallsTest, ::testing::Values(TBackend::SQLite, TBackend::MariaDb), BackendTitle);

} // namespace
} // namespace Tarquil::Test
