/*
 * Checks how cards open, share, name and release their datasets. The Identifier tests call static
 * text functions and need no database, while the DataTest tests run once per back end. A typical
 * DataTest parses a body into a card, finds the card's datasets by id and compares the four counts
 * of Lengths() before and after a step, which shows whether a card left behind or took away more
 * than it added. A refused or failed step shows in the card's RunState.IsExit, so a test that goes
 * on after one usually parses a new card.
 */
#include "datafixture.h"
#include "expr/myexp.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/query.h"

#include <QBuffer>
#include <QPointer>

namespace Tarquil::Test {
namespace {

// One text with the answers of three checks: as a single name, as a list of names, and as a list
// whose names may carry a sort direction. The answers are independent: "a;b" is no single name but
// passes both list checks, and "name DESC;id" passes only the last.
struct TIdentifierCase {
    const char* Text;
    bool Plain;
    bool List;
    bool SortList;
};

TEST(Identifier, PlainNamesAndListsOnly)
{
    // A doubled closing quote stands for one literal character. In "[a]]; DROP TABLE x; --]" the
    // name therefore runs to the last bracket and the text is one plain name, refused as a list
    // only for the ";" inside it. In "[a]; DROP TABLE x; --]" the name ends after "a" and the rest
    // makes the whole text invalid. A list may end in a separator ("a;"), but a separator alone
    // names nothing.
    const TIdentifierCase cases[] = {
        { "orders", true, true, true },
        { "dbo.orders", true, true, true },
        { "[dbo].[order_2]", true, true, true },
        { "`shop`.`items`", true, true, true },
        { "客戶資料", true, true, true },
        { "2024sales", true, true, true },
        { "", false, false, false },
        { "a b", false, false, false },
        { "a.", false, false, false },
        { ".a", false, false, false },
        { "[a", false, false, false },
        // Inside brackets or back quotes any text, the closing quote doubled, but none of the
        // characters the dataset kit splits names at: ".", list separators, blanks in sort lists.
        { "[Order Details]", true, true, false },
        { "`order items`", true, true, false },
        { "dbo.[Order Details]", true, true, false },
        { "[Unit Price];[a b]", false, true, false },
        { "[Unit Price] DESC", false, false, false },
        { "[a]]; DROP TABLE x; --]", true, false, false },
        { "`a``; DROP TABLE x; --`", true, false, false },
        { "[a]; DROP TABLE x; --]", false, false, false },
        { "[a.b]", false, false, false },
        { "[x]]", false, false, false },
        { "[]", false, false, false },
        { "``", false, false, false },
        { "`a`b`", false, false, false },
        { "a;drop table t", false, false, false },
        { "a'--", false, false, false },
        { "a/*x*/", false, false, false },
        { "a(1)", false, false, false },
        { "a;b", false, true, true },
        { "a, b ;c", false, true, true },
        { "a;", false, true, true },
        { ";", false, false, false },
        { "name DESC;id", false, false, true },
        { "name asc", false, false, true },
        { "name DESC DESC", false, false, false },
        { "name descending", false, false, false },
    };
    for (const TIdentifierCase& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(TCard::IsPlainIdentifier(text), c.Plain) << c.Text;
        // The flag selects the sort-list rules: with true a direction may follow a name, but a
        // blank inside quotes is refused, so "[Order Details]" passes with false and fails with
        // true.
        EXPECT_EQ(TCard::IsIdentifierList(text, false), c.List) << c.Text;
        EXPECT_EQ(TCard::IsIdentifierList(text, true), c.SortList) << c.Text;
    }
}

// Only the quoting goes: the outer quotes are dropped and each doubled closing quote becomes one,
// while dots, separators and a sort direction stay. "[a]]b].`c``d`" gives a]b and c`d, still
// joined by the dot.
TEST(Identifier, UnbracketedNamesLoseTheirQuotes)
{
    const char* const cases[][2] = {
        { "orders", "orders" },
        { "dbo.[Order Details]", "dbo.Order Details" },
        { "[a]]b].`c``d`", "a]b.c`d" },
        { "[x];`y z` DESC", "x;y z DESC" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCard::Unbracketed(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}

// Three cards are stacked, a below b below c, and closed from the top. Each close must bring the
// counts back to the snapshot taken before that card was opened.
TEST_P(DataTest, NestedCardsGiveBackExactlyWhatTheyAdded)
{
    TCard* a = Parse(QStringLiteral("<dbquery id='qa'>SELECT * FROM ord ORDER BY id</dbquery>"));
    TDataSource* nameList = a->MyLookup(Sql(QStringLiteral("client;name")));
    ASSERT_NE(nameList, nullptr);
    TDataSet* qa = DataSet(QStringLiteral("qa"));
    ASSERT_NE(qa, nullptr);
    // A record other than the first, with an unposted edit, makes it visible if closing an upper
    // card were to reopen, move or post a's dataset.
    qa->SetRecNo(3);
    qa->Edit();
    qa->FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("kept"));
    // Taken after a's query and lookup are both open, so both count as a's and must survive the
    // closing of b.
    const std::vector<int> underA = Lengths();

    // b: a dialog-like card above a; c runs above b and ends.
    TCard* b = Parse(QStringLiteral("<dbtable id='tb' tablename='client'/>"));
    // The key is already cached by a, so b gets the same data source and adds nothing of its own.
    // Closing b must not take this entry away.
    EXPECT_EQ(b->MyLookup(Sql(QStringLiteral("client;name"))), nameList);
    TDataSource* cityList = b->MyLookup(Sql(QStringLiteral("client;city")));
    ASSERT_NE(cityList, nullptr);
    const std::vector<int> underB = Lengths();

    // Run() opens c's two datasets and releases them before it returns, so the counts can be
    // compared directly afterwards.
    TCard* c = Bind(QStringLiteral("<dbquery id='qc'>SELECT * FROM client</dbquery>"
                                   "<dbtable id='tc' tablename='ord'/>"));
    c->Run(nullptr);
    EXPECT_EQ(Lengths(), underB);
    EXPECT_EQ(DataSet(QStringLiteral("qc")), nullptr);
    // The pointer comparison shows that b's lookup was neither dropped nor rebuilt while c ran.
    EXPECT_EQ(b->MyLookup(Sql(QStringLiteral("client;city"))), cityList);

    b->CloseTables();
    EXPECT_EQ(Lengths(), underA);
    EXPECT_EQ(DataSet(QStringLiteral("tb")), nullptr);
    // a's dataset keeps its place and its pending edit; a's lookup is still shared.
    EXPECT_EQ(DataSet(QStringLiteral("qa")), qa);
    EXPECT_EQ(qa->RecNo(), 3);
    EXPECT_EQ(qa->State(), dsEdit);
    EXPECT_EQ(qa->FieldByName(QStringLiteral("note"))->AsString(), QStringLiteral("kept"));
    EXPECT_EQ(a->MyLookup(Sql(QStringLiteral("client;name"))), nameList);
    // A key only b held is built again.
    TDataSource* again = a->MyLookup(Sql(QStringLiteral("client;city")));
    ASSERT_NE(again, nullptr);
    // Three clients give two rows because a lookup lists each value once: two of them are in
    // Taipei.
    EXPECT_EQ(again->DataSet()->RecordCount(), 2);

    // Closing a card that added nothing changes nothing.
    TCard* idle = Parse(QString());
    const std::vector<int> before = Lengths();
    idle->CloseTables();
    EXPECT_EQ(Lengths(), before);
}

// A cached lookup is found by table and field list, or by the given name in the "sql" form. The
// tests compare pointers, since an equal result from a second query would not show that the entry
// was shared.
TEST_P(DataTest, LookupCacheKeysByTableAndFields)
{
    TCard* card = Parse(QString());
    TDataSource* names = card->MyLookup(Sql(QStringLiteral("client;name")));
    ASSERT_NE(names, nullptr);
    // The dataset is named "lup" plus the table name. A second field list over the same table
    // would clash with it, so its dataset gets a number, here 2.
    EXPECT_EQ(names->DataSet()->Name(), Table("lupclient"));
    EXPECT_EQ(names->DataSet()->RecordCount(), 3);

    // The same table under other letters shares the entry.
    EXPECT_EQ(card->MyLookup(Table("CLIENT") + QStringLiteral(";name")), names);

    // Another field list is another query, with its own columns and a numbered name.
    TDataSource* cities = card->MyLookup(Sql(QStringLiteral("client;city;name")));
    ASSERT_NE(cities, nullptr);
    EXPECT_NE(cities, names);
    EXPECT_EQ(cities->DataSet()->Name(), Table("lupclient") + QStringLiteral("2"));
    EXPECT_EQ(
        cities->DataSet()->FieldNames(), QStringList({ QStringLiteral("city"), QStringLiteral("name") }));
    cities->DataSet()->First();
    EXPECT_EQ(cities->DataSet()->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(names->DataSet()->FieldNames(), QStringList({ QStringLiteral("name") }));

    // The "sql" form caches under its second token; its template takes values.
    FZib->Evaluator()->SetVar(QStringLiteral("town"), Value(QStringLiteral("Taipei")));
    TDataSource* town = card->MyLookup(
        Sql(QStringLiteral("sql;townlist;SELECT name FROM client WHERE city = '$town' ORDER BY name")));
    ASSERT_NE(town, nullptr);
    EXPECT_EQ(FZib->Lup.Strings(FZib->Lup.Count() - 1), QStringLiteral("townlist"));
    EXPECT_EQ(town->DataSet()->Name(), QStringLiteral("townlist"));
    EXPECT_EQ(town->DataSet()->RecordCount(), 2);
    // The statement plays no part in the search: "SELECT 1" under a name already cached, whatever
    // its letter case, returns the earlier data source with the earlier rows.
    EXPECT_EQ(card->MyLookup(QStringLiteral("sql;TOWNLIST;SELECT 1")), town);
    EXPECT_FALSE(card->RunState.IsExit);

    // No fields: nothing to open, nothing cached.
    const std::vector<int> before = Lengths();
    // This case comes last because the refusal sets IsExit on the card, which the check above
    // needs to be false.
    EXPECT_EQ(card->MyLookup(Sql(QStringLiteral("client"))), nullptr);
    EXPECT_TRUE(card->RunState.IsExit);
    EXPECT_EQ(Lengths(), before);
}

// Names in brackets or back quotes reach the database quoted by its own rules, exactly as written;
// a name whose closing quote is not doubled is refused.
TEST_P(DataTest, QuotedNamesReachTheDatabaseExactly)
{
    const QString details = QStringLiteral("Order Details") + FSuffix;
    const QString items = QStringLiteral("order items") + FSuffix;
    const QString canary = QStringLiteral("x") + FSuffix;
    // The name holds a closing bracket followed by a statement that would drop the canary table.
    // If the quoting ended at that bracket, the canary would be gone; the checks below count its
    // rows.
    const QString odd = QStringLiteral("a%1]; DROP TABLE %2; --").arg(FSuffix, canary);
    const QString price = FConnection->QuoteIdentifier(QStringLiteral("Unit Price"));
    // Leftovers of an earlier run are dropped first, then each table gets two records, with prices
    // 10 and 30.
    for (const QString& table : { details, items, odd, canary }) {
        FConnection->ExecDirect(
            QStringLiteral("DROP TABLE IF EXISTS %1").arg(FConnection->QuoteIdentifier(table)));
        FConnection->ExecDirect(QStringLiteral("CREATE TABLE %1 (id INTEGER, %2 INTEGER)")
                                    .arg(FConnection->QuoteIdentifier(table), price));
        FConnection->ExecDirect(QStringLiteral("INSERT INTO %1 VALUES (1, 10), (2, 30)")
                                    .arg(FConnection->QuoteIdentifier(table)));
    }
    // Writes a name the way a card does, doubling each closing bracket: x]y becomes [x]]y].
    auto bracketed = [](QString name) { return u'[' + name.replace(u']', QStringLiteral("]]")) + u']'; };
    TCard* card
        = Parse(QStringLiteral("<dbtable name='od' tablename='%1' indexfieldnames='id DESC'/>"
                               "<dbtable name='oi' tablename='`%2`'/><dbtable name='inj' tablename='%3'/>"
                               "<insert name='%1' into='id;[Unit Price]' values='3;20'/>")
                    .arg(bracketed(details), items, bracketed(odd)));
    ASSERT_FALSE(card->RunState.IsExit) << LogText().toStdString();
    // Sorting by id downwards puts record 2 first, so 30 is its price; ascending order would give
    // 10. The inserted record has id 3 and price 20 and is not the current one here.
    EXPECT_EQ(DataSet(QStringLiteral("od"))->FieldByName(QStringLiteral("Unit Price"))->AsInteger(), 30);
    EXPECT_EQ(DataSet(QStringLiteral("oi"))->RecordCount(), 2);
    EXPECT_EQ(DataSet(QStringLiteral("inj"))->RecordCount(), 2);
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(FConnection->QuoteIdentifier(details))).toInt(),
        3);
    TDataSource* prices = card->MyLookup(bracketed(details) + QStringLiteral(";[Unit Price]"));
    ASSERT_NE(prices, nullptr) << LogText().toStdString();
    // The prices 10, 30 and 20 are all different, so the lookup keeps three rows.
    EXPECT_EQ(prices->DataSet()->RecordCount(), 3);

    // Here the bracket after the suffix is not doubled, so the name ends there and the remaining
    // text is refused before a dataset is opened. The yy attribute supplies the line number for
    // the message.
    TCard* refused
        = Parse(QStringLiteral("<dbtable name='bad' yy='4' tablename='[a%1]; DROP TABLE %2; --]'/>")
                    .arg(FSuffix, canary));
    EXPECT_TRUE(refused->RunState.IsExit);
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("\"tablename\" is not a plain identifier (line 4)")));
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(FConnection->QuoteIdentifier(canary))).toInt(),
        2);

    // The runtime goes before the tables are dropped, so that none of its datasets is still open
    // over them. The connection is a separate object and stays usable.
    FZib.reset();
    for (const QString& table : { details, items, odd, canary })
        FConnection->ExecDirect(QStringLiteral("DROP TABLE %1").arg(FConnection->QuoteIdentifier(table)));
}

TEST_P(DataTest, LookupSpecsRefuseWhatIsNoIdentifier)
{
    // The first text has a field part with blanks, the second a blank in the table name. The third
    // shows that lookup fields are separated by semicolons only, although IsIdentifierList also
    // accepts commas.
    for (const char* lookup : { "client;name FROM client; --", "client x;name", "client;name,city" }) {
        // Each text needs a new card, since a refusal leaves IsExit set.
        TCard* card = Parse(QString());
        const std::vector<int> before = Lengths();
        EXPECT_EQ(card->MyLookup(Sql(QString::fromLatin1(lookup))), nullptr) << lookup;
        EXPECT_TRUE(card->RunState.IsExit) << lookup;
        EXPECT_EQ(Lengths(), before) << lookup;
        EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("\"lookup\" is not a plain identifier"))) << lookup;
    }
}

TEST_P(DataTest, OpenQueryNamedRerunAndUnnamed)
{
    TCard* card = Parse(QString());
    // A named query is registered and returned without being opened; the caller opens it.
    TDataSet* q
        = card->OpenQuery(Sql(QStringLiteral("SELECT * FROM ord WHERE qty > 5")), QStringLiteral("q"), false);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(DataSet(QStringLiteral("q")), q);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
    TDataSource source;
    // A data source attached now shows that the rerun keeps the dataset object, so controls bound
    // to it stay bound.
    source.SetDataSet(q);

    // The same name runs the registered query again with the new statement.
    TDataSet* rerun = card->OpenQuery(Sql(QStringLiteral("SELECT * FROM ord")), QStringLiteral("Q"), false);
    EXPECT_EQ(rerun, q);
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 4);
    EXPECT_EQ(source.DataSet(), q);
    EXPECT_EQ(FZib->DataSets.Count(), 1);

    // No name: executed, nothing registered; a colon in the text is no parameter.
    EXPECT_EQ(card->OpenQuery(Sql(QStringLiteral("INSERT INTO ord VALUES (5, 2, 1.00, 3, 'at 10:30')")),
                  QString(), false),
        nullptr);
    EXPECT_EQ(
        Scalar(QStringLiteral("SELECT note FROM ord WHERE id = 5")).toString(), QStringLiteral("at 10:30"));
    EXPECT_EQ(FZib->DataSets.Count(), 1);
    EXPECT_FALSE(card->RunState.IsExit);

    // A failing statement is logged and stops the card.
    EXPECT_EQ(card->OpenQuery(QStringLiteral("UPDATE no_such_table SET x = 1"), QString(), false), nullptr);
    EXPECT_TRUE(card->RunState.IsExit);
    EXPECT_TRUE(LogText().contains(QStringLiteral("no_such_table")));
}

TEST_P(DataTest, CloseTablesPostsEachEditAndTrimsPastAFailure)
{
    // The same failure is provoked on two devices: both write it to the log, but only "ZIB" also
    // shows it in a dialog.
    for (const QString& device : { QStringLiteral("SUB"), QStringLiteral("ZIB") }) {
        FUi = TScriptedUiServices();
        // The first turn leaves record 5 in the table; without the delete the second turn's append
        // would find it there already.
        Exec(QStringLiteral("DELETE FROM ord WHERE id = 5"));
        TCard* card = Parse(QStringLiteral("<dbtable id='good' tablename='ord'/>"
                                           "<dbtable id='bad' tablename='client'/>"
                                           "<dbquery id='q'>SELECT * FROM ord WHERE id = 2</dbquery>"),
            device);
        ASSERT_FALSE(card->RunState.IsExit);
        TDataSet* good = DataSet(QStringLiteral("good"));
        TDataSet* bad = DataSet(QStringLiteral("bad"));
        TDataSet* q = DataSet(QStringLiteral("q"));
        // The dataset that fails was opened between two that succeed, so whichever end closing
        // starts from, one good post still has to follow the failure.
        good->Append();
        good->FieldByName(QStringLiteral("id"))->SetAsInteger(5);
        good->FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("new"));
        bad->Edit();
        bad->FieldByName(QStringLiteral("name"))->Clear(); // NOT NULL: the post fails
        q->Edit();
        // Writing the device name makes the value differ in each turn, so the second check cannot
        // pass on what the first turn stored.
        q->FieldByName(QStringLiteral("note"))->SetAsString(device);

        card->CloseTables();
        // Everything is released even though one post failed; that edit is lost and the other two
        // are stored.
        EXPECT_EQ(Lengths(), std::vector<int>({ 0, 0, 0, 0 }));
        EXPECT_EQ(
            Scalar(QStringLiteral("SELECT note FROM ord WHERE id = 5")).toString(), QStringLiteral("new"));
        EXPECT_EQ(Scalar(QStringLiteral("SELECT note FROM ord WHERE id = 2")).toString(), device);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM client WHERE name IS NOT NULL")).toInt(), 3);
        EXPECT_TRUE(LogText().contains(QStringLiteral("bad: "))) << device.toStdString();
        // The empty test must come first, as first() needs an element. The message begins with the
        // id of the dataset that failed.
        const bool shown
            = !FUi.Shown().isEmpty() && FUi.Shown().first().Text.startsWith(QStringLiteral("bad: "));
        EXPECT_EQ(shown, device == QLatin1String("ZIB"));
    }
    // Trimmed registries and freed fields: the same names can be used again.
    TCard* again = Parse(QStringLiteral("<dbquery id='q'>SELECT id, note FROM ord"
                                        "<field fieldname='note'/></dbquery>"));
    EXPECT_FALSE(again->RunState.IsExit);
    again->CloseTables();
    TCard* third = Parse(QStringLiteral("<dbquery id='q'>SELECT id, note FROM ord"
                                        "<field fieldname='note'/></dbquery>"));
    EXPECT_FALSE(third->RunState.IsExit);
    EXPECT_TRUE(DataSet(QStringLiteral("q"))->Active());
}

// A runtime that reads another document from a stream starts a new deck: the old cards' data goes
// first, since its handlers point at the cards being freed, and its pending edits are kept.
TEST_P(DataTest, LoadingAnotherDocumentReleasesTheOldCardsData)
{
    // A card whose datasets stay open, as those of a card window do.
    Parse(QStringLiteral("<dbtable id='t' tablename='ord'/>"));
    ASSERT_EQ(FZib->DataSets.Count(), 1);
    TDataSet* t = DataSet(QStringLiteral("t"));
    ASSERT_NE(t, nullptr);
    t->Edit();
    t->FieldByName(QStringLiteral("note"))->SetAsString(QStringLiteral("kept"));
    // The dataset is deleted by the load, which leaves t dangling. QPointer becomes null at that
    // moment and can still be asked afterwards.
    QPointer<TDataSet> watch(t);

    // QBuffer reads from this array without owning it, so the array must outlive the stream.
    QByteArray next("<wml><card id='b' type='SUB'/></wml>");
    QBuffer stream(&next);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    FZib->LoadFromStream(stream);
    EXPECT_EQ(Lengths(), std::vector<int>({ 0, 0, 0, 0 }));
    EXPECT_TRUE(watch.isNull());
    // Exactly one record has the text, so the pending edit was posted before its dataset was
    // freed.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ord WHERE note = 'kept'")).toInt(), 1);
    // Running the new deck shows that nothing still refers to the freed cards.
    FZib->Run();
}

TEST_P(DataTest, GetTableFindsARegisteredDatasetWhateverTheCase)
{
    TCard* card = Parse(QStringLiteral("<dbtable id='t' tablename='client'/>"));
    TDataSet* t = DataSet(QStringLiteral("t"));
    EXPECT_EQ(card->GetTable(QStringLiteral("T")), t);
    // An unknown name gives null rather than a new dataset.
    EXPECT_EQ(card->GetTable(QStringLiteral("none")), nullptr);
}

TEST_P(DataTest, NoDatabaseDriverMakesNothing)
{
    // The driver name must be set before the body is parsed, since the elements open their
    // datasets during the parse.
    FZib->FDriver = QStringLiteral("DBX");
    TCard* card
        = Parse(QStringLiteral("<dbtable id='t' tablename='client'/><dbquery id='q'>SELECT 1</dbquery>"));
    // Without a database driver, table and query elements are passed over quietly and the card
    // goes on. A lookup is stricter: it returns null and stops the card, so it is tried last.
    EXPECT_FALSE(card->RunState.IsExit);
    EXPECT_EQ(card->OpenTable(QStringLiteral("t"), Table("client"), QString(), false, QString()), nullptr);
    EXPECT_EQ(card->OpenQuery(QStringLiteral("SELECT 1"), QStringLiteral("q"), false), nullptr);
    EXPECT_EQ(Lengths(), std::vector<int>({ 0, 0, 0, 0 }));
    EXPECT_EQ(card->MyLookup(Sql(QStringLiteral("client;name"))), nullptr);
    EXPECT_TRUE(card->RunState.IsExit);
}

// Only DataTest takes the back end as its parameter; the Identifier tests run once.
INSTANTIATE_TEST_SUITE_P(
    Backends, DataTest, ::testing::Values(TBackend::SQLite, TBackend::MariaDb), BackendTitle);

} // namespace
} // namespace Tarquil::Test
