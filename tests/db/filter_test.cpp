/*
 * Checks the filter language of datasets and how a filtered table navigates, searches and writes,
 * on both back ends. The fixture adds a fifth row to the four of DbTest and opens the table in id
 * order, so that expected ids and record numbers are fixed. A test stores a filter text, puts it
 * to use by filtering or by a Find call, and compares visible ids, positions or error texts.
 * Storing a text while filtering is off does not check it; errors appear once it is used.
 */
#include "dbfixture.h"
#include "platform/db/field.h"
#include "platform/db/filter.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"

namespace Tarquil::Test {
namespace {

class FilterTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or failed assertion in the base SetUp returns only from that method. Going on
        // from here could use a connection that was never opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(QStringLiteral("INSERT INTO items (id, name, code, qty) VALUES (5, 'o''neil', 'E5', 50)"));
        FItems = std::make_unique<TTable>();
        FItems->SetConnection(FConnection.get());
        // The table component gets the real name, since only Exec and Scalar replace the word
        // items.
        FItems->SetTableName(FTable);
        FItems->SetIndexFieldNames(QStringLiteral("id"));
        FItems->Open();
    }

    // The ids of the visible records, in order.
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        // This moves the dataset's own cursor, so the current record is lost and the dataset
        // stands at its end afterwards.
        for (FItems->First(); !FItems->Eof(); FItems->Next())
            ids.push_back(FItems->FieldByName(QStringLiteral("id"))->AsInteger());
        return ids;
    }

    // As a member of the derived class it is destroyed before the connections in DbTest, which it
    // uses.
    std::unique_ptr<TTable> FItems;
};

TEST_P(FilterTest, LanguageSelectsTheMatchingRecords)
{
    struct Case {
        const char* Filter;
        std::vector<int> Ids;
    };
    // Ids 1 to 5 have qty 10 to 50 in steps of ten. In "id = 2 or id = 3 and qty = 40" the and
    // part fails, as id 3 has qty 30, so only 2 remains. Between 'b' and 'c' lies only 'banana
    // split', because the capital in 'Banana' sorts before 'b'. Ratio is null in rows 2 to 5, so
    // both "ratio > 0" and its negation leave them out, yet "or qty = 20" still brings in row 2.
    // Unlike in SQL, "note = null" works as "is null".
    const Case cases[] = {
        { "qty > 15", { 2, 3, 4, 5 } },
        { "qty >= 20 and qty <= 30", { 2, 3 } },
        { "qty = 10 or qty = 40", { 1, 4 } },
        { "not (qty = 10)", { 2, 3, 4, 5 } },
        { "qty <> 10 AND qty != 50", { 2, 3, 4 } },
        // AND binds tighter than OR; parentheses change that
        { "qty > 10 and name = 'cherry' or name = 'apple'", { 1, 3 } },
        { "qty > 10 and (name = 'cherry' or name = 'apple')", { 3 } },
        { "id = 2 or id = 3 and qty = 40", { 2 } },
        { "not qty = 10 and not qty = 20", { 3, 4, 5 } },
        // texts: case-sensitive, prefix *, LIKE, quotes
        { "name = 'banana'", {} },
        { "name = 'ban*'", { 4 } },
        { "name <> 'ban*'", { 1, 2, 3, 5 } },
        { "name like '%an%'", { 2, 4 } },
        { "name LIKE 'b_nana%'", { 4 } },
        { "name not like '%a%'", { 3, 5 } },
        { "name like '%'", { 1, 2, 3, 4, 5 } },
        { "name = 'o''neil'", { 5 } },
        { "name > 'b' and name < 'c'", { 4 } },
        { "[name] = 'apple'", { 1 } },
        { "\"code\" = 'A1'", { 1 } },
        // nulls: a comparison with a null is unknown, and NOT keeps it unknown
        { "note is null", { 2, 3, 4, 5 } },
        { "note IS NOT NULL", { 1 } },
        { "note = null", { 2, 3, 4, 5 } },
        { "ratio > 0", { 1 } },
        { "not (ratio > 0)", {} },
        { "ratio > 0 or qty = 20", { 1, 2 } },
        // numbers, currency, Booleans, dates in the process format
        { "price >= 3.75", { 3, 4 } },
        { "price = 1.5", { 1 } },
        { "price < '1'", { 2 } },
        { "qty > 15.5 and qty < 30.5", { 2, 3 } },
        { "qty > -1 and qty < 1e2", { 1, 2, 3, 4, 5 } },
        { "big = 10000000000", { 1 } },
        { "flag", { 1 } },
        { "flag = true", { 1 } },
        { "born = '2024/01/31'", { 1 } },
        { "stamp >= '2024/01/31 08:00:00' and stamp < '2024/01/31 09:00:00'", { 1 } },
        { "born < '2024/01/01'", {} },
        { "  ", { 1, 2, 3, 4, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filter);
        FItems->SetFilter(QString::fromUtf8(c.Filter));
        FItems->SetFiltered(true);
        EXPECT_EQ(Ids(), c.Ids);
        EXPECT_EQ(FItems->RecordCount(), int(c.Ids.size()));
        // Switching off lets the next case store its text before it is applied, and after the last
        // case all five records must be back.
        FItems->SetFiltered(false);
    }
    EXPECT_EQ(FItems->RecordCount(), 5);
}

TEST_P(FilterTest, CaseInsensitiveOptionAndNoPartialCompare)
{
    FItems->SetFilter(QStringLiteral("name = 'BANANA*'"));
    FItems->SetFiltered(true);
    EXPECT_TRUE(Ids().empty());
    FItems->SetFilterOptions(foCaseInsensitive);
    EXPECT_EQ(Ids(), (std::vector<int> { 2, 4 }));
    // Without partial compare the asterisk is an ordinary character, and no name contains one.
    FItems->SetFilterOptions(foCaseInsensitive | foNoPartialCompare);
    EXPECT_TRUE(Ids().empty());
}

TEST_P(FilterTest, SyntaxErrorsQuoteTheTextAndPosition)
{
    struct Case {
        const char* Filter;
        const char* Message;
    };
    // Positions count from 1. In "qty >", five characters long, the missing value is reported at
    // 6, just past the end; an unterminated text is reported at its opening quote.
    const Case cases[] = {
        { "qty >", "Filter \"qty >\": a value expected at position 6" },
        { "qty = 'abc", "Filter \"qty = 'abc\": unterminated text at position 7" },
        { "(qty = 1", "Filter \"(qty = 1\": ')' expected at position 9" },
        { "qty = 1 and", "Filter \"qty = 1 and\": a value expected at position 12" },
        { "qty = 1 name", "Filter \"qty = 1 name\": unexpected 'name' at position 9" },
        { "nosuch = 1", "Filter \"nosuch = 1\": Field 'nosuch' not found at position 1" },
        { "qty ? 1", "Filter \"qty ? 1\": unexpected '?' at position 5" },
        { "name is 1", "Filter \"name is 1\": NULL expected at position 9" },
        { "qty", "Filter \"qty\": a comparison expected at position 4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filter);
        try {
            FItems->SetFilter(QString::fromUtf8(c.Filter));
            FItems->SetFiltered(true);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message().toStdString(), c.Message);
        }
        FItems->SetFiltered(false);
    }
    // A constant that does not convert to its field's type is an error too, not a silent mismatch.
    FItems->SetFilter(QStringLiteral("qty = 'many'"));
    EXPECT_THROW(FItems->SetFiltered(true), EDatabaseError);
    // A refused SetFiltered leaves the flag off.
    EXPECT_FALSE(FItems->Filtered());
    // Deep nesting is refused, not a stack overflow.
    FItems->SetFilter(QString(5000, u'(') + QStringLiteral("qty = 1") + QString(5000, u')'));
    EXPECT_THROW(FItems->SetFiltered(true), EDatabaseError);
}

TEST_P(FilterTest, BadFilterOnAFilteredDatasetChangesNothing)
{
    FItems->SetFilter(QStringLiteral("qty >= 30"));
    FItems->SetFiltered(true);
    FItems->Next();
    // On a filtered dataset the new text is checked at once, and a failure keeps the old filter,
    // its three records (ids 3 to 5) and the current position.
    EXPECT_THROW(FItems->SetFilter(QStringLiteral("qty >= ")), EDatabaseError);
    EXPECT_EQ(FItems->Filter(), QStringLiteral("qty >= 30"));
    EXPECT_EQ(FItems->RecordCount(), 3);
    EXPECT_EQ(FItems->RecNo(), 2);
    // A dataset whose stored filter does not compile does not open.
    FItems->Close();
    FItems->SetFiltered(false);
    FItems->SetFilter(QStringLiteral("nosuch = 1"));
    FItems->SetFiltered(true);
    EXPECT_THROW(FItems->Open(), EDatabaseError);
    EXPECT_FALSE(FItems->Active());
}

TEST_P(FilterTest, FindUsesTheFilterWhetherOrNotFiltered)
{
    // The filter matches ids 2 to 4, but filtering stays off. RecNo therefore counts all five
    // records and equals the id here.
    FItems->SetFilter(QStringLiteral("qty >= 20 and qty <= 40"));
    EXPECT_TRUE(FItems->FindFirst());
    EXPECT_EQ(FItems->RecNo(), 2);
    EXPECT_TRUE(FItems->FindNext());
    EXPECT_EQ(FItems->RecNo(), 3);
    EXPECT_TRUE(FItems->FindLast());
    EXPECT_EQ(FItems->RecNo(), 4);
    // A Find call without a match leaves the cursor where it was.
    EXPECT_FALSE(FItems->FindNext());
    EXPECT_EQ(FItems->RecNo(), 4);
    EXPECT_TRUE(FItems->FindPrior());
    EXPECT_EQ(FItems->RecNo(), 3);
    EXPECT_EQ(FItems->RecordCount(), 5);
    FItems->SetFilter(QStringLiteral("qty > 100"));
    EXPECT_FALSE(FItems->FindFirst());
    EXPECT_EQ(FItems->RecNo(), 3);
    FItems->SetFilter(QStringLiteral("qty >"));
    EXPECT_THROW(FItems->FindFirst(), EDatabaseError);
}

TEST_P(FilterTest, FilteredCursorSearchesBookmarksAndWrites)
{
    FItems->SetFilter(QStringLiteral("qty > 15 and qty < 50"));
    FItems->SetFiltered(true);
    EXPECT_EQ(FItems->RecordCount(), 3);
    // Locate searches visible records only, and id 1 with qty 10 is hidden.
    EXPECT_FALSE(FItems->Locate(QStringLiteral("id"), Value(1)));
    EXPECT_FALSE(FItems->Locate(QStringLiteral("name"), Value(QStringLiteral("apple"))));
    EXPECT_TRUE(FItems->Locate(QStringLiteral("name"), Value(QStringLiteral("cherry"))));
    // Cherry is third in the table but second among the visible records 2, 3 and 4.
    EXPECT_EQ(FItems->RecNo(), 2);
    const TBookmark cherry = FItems->GetBookmark();
    FItems->SetRecNo(3);
    EXPECT_EQ(FItems->FieldByName(QStringLiteral("id"))->AsInteger(), 4);
    // A new record stays visible until the filter is applied again, even when it does not match.
    FItems->Append();
    FItems->FieldByName(QStringLiteral("id"))->SetAsInteger(9);
    FItems->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("fig"));
    FItems->FieldByName(QStringLiteral("qty"))->SetAsInteger(1);
    FItems->Post();
    EXPECT_EQ(FItems->RecordCount(), 4);
    EXPECT_EQ(FItems->RecNo(), 4);
    FItems->GotoBookmark(cherry);
    EXPECT_EQ(FItems->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("cherry"));
    // After the deletion the cursor stands on the following record, id 4. The count is read
    // through the other connection, which shows that the row has left the database too.
    FItems->Delete();
    EXPECT_EQ(FItems->RecordCount(), 3);
    EXPECT_EQ(FItems->FieldByName(QStringLiteral("id"))->AsInteger(), 4);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM items WHERE id = 3")).toInt(), 0);
    // Inserted before the current record, among hidden ones: it takes that record's place.
    FItems->SetRecNo(2);
    // The visible ids are 2, 4 and 9, and the cursor is on 4, so the new record 8 goes between 2
    // and 4.
    FItems->Insert();
    FItems->FieldByName(QStringLiteral("id"))->SetAsInteger(8);
    FItems->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("kiwi"));
    FItems->FieldByName(QStringLiteral("qty"))->SetAsInteger(25);
    FItems->Post();
    EXPECT_EQ(FItems->RecNo(), 2);
    EXPECT_EQ(Ids(), (std::vector<int> { 2, 8, 4, 9 }));
    FItems->Last();
    FItems->Delete();
    // With the last record deleted, the cursor falls back to the one before it, and Eof is set.
    EXPECT_EQ(FItems->RecNo(), 3);
    EXPECT_TRUE(FItems->Eof());
    FItems->Refresh();
    // Refresh restores the id order, which moves 8 behind 4.
    EXPECT_EQ(Ids(), (std::vector<int> { 2, 4, 8 }));
    // A bookmark of a hidden record is not valid while it is hidden.
    FItems->SetFiltered(false);
    FItems->Locate(QStringLiteral("id"), Value(1));
    const TBookmark apple = FItems->GetBookmark();
    FItems->SetFiltered(true);
    EXPECT_FALSE(FItems->BookmarkValid(apple));
    EXPECT_THROW(FItems->GotoBookmark(apple), EDatabaseError);
}

TEST_P(FilterTest, ComposedRangeConditionsKeepTheirMeaning)
{
    // Equal bounds become a single comparison, and a field name containing a space is put in
    // brackets.
    EXPECT_EQ(RangeCondition(QStringLiteral("qty"), QStringLiteral("5"), QStringLiteral("5")),
        QStringLiteral("qty = 5"));
    EXPECT_EQ(RangeCondition(QStringLiteral("unit price"), QStringLiteral("1"), QStringLiteral("2")),
        QStringLiteral("[unit price] >= 1 and [unit price] <= 2"));
    EXPECT_EQ(FilterLiteral(Value(QStringLiteral("o'neil"))), QStringLiteral("'o''neil'"));
    EXPECT_EQ(FilterLiteral(Value(5)), QStringLiteral("5"));
    // The empty part is dropped and the others are put in parentheses. Without these, and would
    // bind tighter than or, and "qty = 10" alone would let id 1 through; with them only id 4
    // matches.
    const QString filter = JoinFilters({ QStringLiteral("qty = 10 or qty = 40"),
        RangeCondition(QStringLiteral("qty"), QStringLiteral("20"), QStringLiteral("50")), QString() });
    EXPECT_EQ(filter, QStringLiteral("(qty = 10 or qty = 40) and (qty >= 20 and qty <= 50)"));
    FItems->SetFilter(filter);
    FItems->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int> { 4 }));
    FItems->SetFilter(JoinFilters({ RangeCondition(QStringLiteral("name"),
        FilterLiteral(Value(QStringLiteral("o'neil"))), FilterLiteral(Value(QStringLiteral("o'neil")))) }));
    EXPECT_EQ(Ids(), (std::vector<int> { 5 }));
}

// Runs each test of the suite once per back end, with BackendName supplying the readable suffix of
// the test name.
INSTANTIATE_TEST_SUITE_P(
    Backends, FilterTest, ::testing::Values(Backend::SQLite, Backend::MariaDb), BackendName);

} // namespace
} // namespace Tarquil::Test
