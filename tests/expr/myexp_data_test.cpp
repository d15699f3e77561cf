/*
 * Evaluates expressions that read datasets: fields and members such as count, bof and state
 * through "dataset.member", and field components of the data module by their own name. The fixture
 * builds a SQLite table in a temporary directory, opens a table and a query on it and hands the
 * data module and the dataset list to one parser. The tests then move, edit, reopen or free the
 * datasets and evaluate again, so the parser must follow their present state. Row order matters,
 * since expected values depend on the current row.
 */
#include "expr/myexp.h"
#include "platform/db/connection.h"
#include "platform/db/datamod.h"
#include "platform/db/fields.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/rtl/exceptions.h"
#include "qstringprint.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

// A data module with the listed dataset "orders", the unlisted "lines" whose fields are
// components of the data module, on a SQLite table of one full and one all-null row.
class ExprData : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FConnection = ConnectSqlite(FDir.filePath(QStringLiteral("expr.db")));
        FConnection->ExecDirect(QStringLiteral(
            "CREATE TABLE orders (id INTEGER PRIMARY KEY, name VARCHAR(20), qty INTEGER, price DOUBLE,"
            " amount DECIMAL(20,6), born DATE)"));
        FConnection->ExecDirect(
            QStringLiteral("INSERT INTO orders VALUES (1, 'pen', 3, 1.5, 2.25, '2024-01-31')"));
        // Leaves every column but the key null, for the tests of null defaults.
        FConnection->ExecDirect(QStringLiteral("INSERT INTO orders (id) VALUES (2)"));

        FOrders = new TTable(&FDM);
        FOrders->SetName(QStringLiteral("orders"));
        FOrders->SetConnection(FConnection.get());
        FOrders->SetTableName(QStringLiteral("orders"));
        // Ordering by id makes the full row the first one, where the table stands after opening.
        FOrders->SetIndexName(QStringLiteral("id"));
        FOrders->Open();
        // The entry's text is what an expression names before the dot. The query below gets no
        // entry, so it is reached through the data module instead.
        FDataSets.AddObject(QStringLiteral("orders"), FOrders);

        FLines = new TQuery(&FDM);
        FLines->SetName(QStringLiteral("lines"));
        FLines->SetConnection(FConnection.get());
        FLines->SetSQL(QStringLiteral("SELECT * FROM orders ORDER BY id"));
        // The component name differs from the column name, so "LineName" in an expression can
        // match just the component and "name" just the column. The three fields are attached
        // before the query opens.
        auto* name = new TStringField(&FDM);
        name->SetName(QStringLiteral("LineName"));
        name->SetFieldName(QStringLiteral("name"));
        name->SetDataSet(FLines);
        auto* qty = new TIntegerField(&FDM);
        qty->SetName(QStringLiteral("LineQty"));
        qty->SetFieldName(QStringLiteral("qty"));
        qty->SetDataSet(FLines);
        auto* amount = new TFMTBCDField(&FDM);
        amount->SetName(QStringLiteral("LineAmount"));
        amount->SetFieldName(QStringLiteral("amount"));
        amount->SetDataSet(FLines);
        FLines->Open();

        FParser.SetDM(&FDM);
        FParser.SetDataSets(&FDataSets);
    }

    // Evaluates with the null switch; an error is returned in place of the value's description.
    QString Eval(const char* text, bool nul)
    {
        // The switch is set on every call because the parser is shared by the whole test and would
        // otherwise keep the last setting.
        FParser.SetNul(nul);
        FParser.SetExpression(QString::fromUtf8(text));
        if (!FParser.AnalyzeExpression())
            return QStringLiteral("error ") + FParser.Error();
        const Value& v = FParser.Value();
        // Tested before the kind and text are joined, so that a null reads "Null" and cannot be
        // mistaken for an empty string, which reads "258:".
        if (v.IsNull())
            return QStringLiteral("Null");
        return QStringLiteral("%1:%2").arg(int(v.Kind())).arg(v.AsString());
    }

    // The order of the members matters, as they are destroyed from last to first: the parser goes
    // before the list and data module it points to, the data module before the connection its
    // datasets use, and the connection before the directory with the database file.
    QTemporaryDir FDir;
    std::unique_ptr<TConnection> FConnection;
    TDM FDM;
    TStringList FDataSets;
    TTable* FOrders = nullptr;
    TQuery* FLines = nullptr;
    TParser FParser;
};

// Names of datasets and members match in any case. The states are read while the table is really
// in them, and each Cancel ends the edit or insert before the next step, so the row count stays 2.
TEST_F(ExprData, MembersOfAListedDataSet)
{
    EXPECT_EQ(Eval("orders.count", false), QStringLiteral("3:2"));
    EXPECT_EQ(Eval("Orders.Count", false), QStringLiteral("3:2"));
    EXPECT_EQ(Eval("ORDERS.BOF", false), QStringLiteral("11:True"));
    EXPECT_EQ(Eval("orders.eof", false), QStringLiteral("11:False"));
    EXPECT_EQ(Eval("orders.state", false), QStringLiteral("258:BROWSE"));
    FOrders->Edit();
    EXPECT_EQ(Eval("orders.state", false), QStringLiteral("258:EDIT"));
    FOrders->Cancel();
    FOrders->Insert();
    EXPECT_EQ(Eval("orders.state", false), QStringLiteral("258:INSERT"));
    FOrders->Cancel();
    // With two rows, the first Next reaches the last row and clears bof; the second finds no
    // further row and sets eof.
    FOrders->Next();
    EXPECT_EQ(Eval("orders.bof", false), QStringLiteral("11:False"));
    FOrders->Next();
    EXPECT_EQ(Eval("orders.eof", false), QStringLiteral("11:True"));
    // On a closed dataset neither member is an error: state gives an empty value and count gives
    // 0.
    FOrders->Close();
    EXPECT_EQ(Eval("orders.state", false), QStringLiteral("0:"));
    EXPECT_EQ(Eval("orders.count", false), QStringLiteral("3:0"));
}

// A field found once is found again after whatever may change it: a new open, a freed field,
// another dataset listed under the name.
TEST_F(ExprData, FieldsAreFoundAgainWhenTheirDataSetChanges)
{
    // A query listed as "other", opened on the statement.
    auto listed = [this](const char* sql) {
        auto* query = new TQuery(&FDM);
        query->SetConnection(FConnection.get());
        query->SetSQL(QString::fromUtf8(sql));
        query->Open();
        // Appends without looking for an entry of the same name, so later calls leave several
        // entries "other" in the list.
        FDataSets.AddObject(QStringLiteral("other"), query);
        return query;
    };
    auto reopen = [](TQuery* query, const char* sql) {
        query->Close();
        query->SetSQL(QString::fromUtf8(sql));
        query->Open();
    };
    TQuery* other = listed("SELECT id, qty FROM orders ORDER BY id");
    EXPECT_EQ(Eval("other.qty + 0", false), QStringLiteral("3:3"));
    // The columns have changed places: a parser that kept the old column position would read id
    // and give 1 instead of 30.
    reopen(other, "SELECT qty * 10 AS qty, id FROM orders ORDER BY id");
    EXPECT_EQ(Eval("other.qty + 0", false), QStringLiteral("3:30"));
    // The field is gone from the new result, so one remembered from the last evaluation must not
    // be used.
    reopen(other, "SELECT id FROM orders ORDER BY id");
    EXPECT_EQ(Eval("other.qty + 0", false), QStringLiteral("error Field not found:other.qty"));

    // A persistent field freed while its dataset is open.
    other->Close();
    // Attached while the query is closed, so that the next open uses this field object.
    auto* qty = new TIntegerField(&FDM);
    qty->SetFieldName(QStringLiteral("qty"));
    qty->SetDataSet(other);
    reopen(other, "SELECT id, qty FROM orders ORDER BY id");
    EXPECT_EQ(Eval("other.qty + 0", false), QStringLiteral("3:3"));
    // The query stays open and its statement still selects qty, but the field object is gone, and
    // the parser may not touch the one it found a line earlier.
    delete qty;
    EXPECT_EQ(Eval("other.qty + 0", false), QStringLiteral("error Field not found:other.qty"));

    // Another dataset under the name, possibly at the freed one's address.
    FDataSets.Delete(FDataSets.IndexOf(QStringLiteral("other")));
    // Freed after its entry has been removed, so the list never holds a pointer to a deleted
    // query.
    delete other;
    listed("SELECT qty + 1 AS qty FROM orders ORDER BY id");
    EXPECT_EQ(Eval("other.qty + 0", false), QStringLiteral("3:4"));
    // Another object put in the entry, and an entry listed before it under the name.
    TQuery* replaced = listed("SELECT qty + 2 AS qty FROM orders ORDER BY id");
    // IndexOf gives the first entry of that name, whose query is swapped while name and position
    // stay the same; the result moves from 3 + 1 to 3 + 2.
    FDataSets.SetObjects(FDataSets.IndexOf(QStringLiteral("other")), replaced);
    EXPECT_EQ(Eval("other.qty + 0", false), QStringLiteral("3:5"));
    TQuery* first = listed("SELECT qty + 3 AS qty FROM orders ORDER BY id");
    // Takes out the entry that the helper has just appended, so the query can be put at the front
    // instead. There it comes before the older entries, its upper-case name still matches, and the
    // result is 3 + 3 = 6.
    FDataSets.Delete(FDataSets.Count() - 1);
    FDataSets.InsertObject(0, QStringLiteral("OTHER"), first);
    EXPECT_EQ(Eval("other.qty + 0", false), QStringLiteral("3:6"));
}

// Each case is evaluated with the null switch off and on. With it on, a null number becomes 0 and
// a null text becomes '', while a null date stays Null. The route matters too: amount gives 0 as
// orders.amount but stays Null through the component LineAmount.
TEST_F(ExprData, FieldsAndTheirNullDefaults)
{
    EXPECT_EQ(Eval("orders.qty * orders.price", false), QStringLiteral("5:4.5"));
    EXPECT_EQ(Eval("orders.NAME + '!'", false), QStringLiteral("258:pen!"));
    FOrders->Next(); // the all-null row
    struct {
        const char* Text;
        const char* Off;
        const char* On;
    } cases[] = {
        { "orders.qty", "Null", "17:0" },
        { "orders.qty + 1", "Null", "3:1" },
        { "orders.name", "Null", "258:" },
        { "orders.price", "Null", "6:0" },
        { "orders.amount", "Null", "6:0" },
        { "orders.born", "Null", "Null" },
        { "orders.qty.x", "Null", "Null" }, // a further dot turns substitution off
        { "orders.fields[2]", "17:0", "17:0" }, // FIELDS substitutes whatever the switch says
        { "orders.fields[1]", "258:", "258:" },
        { "orders.fields[4]", "17:0", "17:0" },
        { "orders.fields[5]", "Null", "Null" },
        { "LineQty", "Null", "17:0" }, // a field component of the data module
        { "lineqty + 2", "Null", "3:2" },
        { "LineName", "Null", "258:" },
        { "LineAmount", "Null", "Null" },
    };
    // The query has a cursor of its own, so it must be moved to its null row separately from the
    // table.
    FLines->Next();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text, false), QString::fromUtf8(c.Off));
        EXPECT_EQ(Eval(c.Text, true), QString::fromUtf8(c.On));
    }
    FOrders->First();
    // Indexes count from 0 and may be expressions: fields[0] is the id 1 and FIELDS[1 + 1] is the
    // qty 3, together 4.
    EXPECT_EQ(Eval("orders.fields[0] + orders.FIELDS[1 + 1]", false), QStringLiteral("3:4"));
}

TEST_F(ExprData, MissingNamesAndFailures)
{
    // Gives the parser a value first, so that the Null expected after the failure shows that a
    // failed evaluation clears the old result.
    FParser.SetExpression(QStringLiteral("'prev'"));
    ASSERT_TRUE(FParser.AnalyzeExpression());
    FParser.SetExpression(QStringLiteral("orders.nosuch"));
    EXPECT_FALSE(FParser.AnalyzeExpression());
    EXPECT_EQ(FParser.Error(), QStringLiteral("Field not found:orders.nosuch"));
    EXPECT_TRUE(FParser.Value().IsNull());

    EXPECT_EQ(Eval("nosuch.x", true), QStringLiteral("error DataSet not found:nosuch"));
    // A dataset name without a member is looked up like any other identifier, hence a different
    // message from the one for an unknown dataset.
    EXPECT_EQ(Eval("orders", true), QStringLiteral("error Unknown function identifier:orders"));
    EXPECT_EQ(Eval("session.user", true), QStringLiteral("Null"));

    // A dataset of the data module that is not listed: read by field name, without substitution.
    EXPECT_EQ(Eval("lines.name", true), QStringLiteral("258:pen"));
    // An unlisted dataset reports a missing field by an exception that leaves the evaluation,
    // where a listed one returns False and sets Error().
    FParser.SetExpression(QStringLiteral("lines.nosuch"));
    EXPECT_THROW(FParser.AnalyzeExpression(), EDatabaseError);
    // The table has six columns, 0 to 5, so 6 is the first index past the end.
    FParser.SetExpression(QStringLiteral("orders.fields[6]"));
    EXPECT_THROW(FParser.AnalyzeExpression(), ERangeError);
    FParser.SetExpression(QStringLiteral("orders.fields[-1]"));
    EXPECT_THROW(FParser.AnalyzeExpression(), ERangeError);
    // The same parser must still work after the exceptions above: 2 rows + 1 gives 3.
    EXPECT_EQ(Eval("orders.count + 1", false), QStringLiteral("3:3"));
}

} // namespace
} // namespace Tarquil
