#include "datafixture.h"
#include "expr/myexp.h"
#include "mariadbtest.h"
#include "platform/db/connection.h"
#include "platform/db/datamod.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/xml/xmldocument.h"
#include "platform/xml/xmlnode.h"
#include "runtimefixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>

namespace Tarquil::Test {
namespace {

// A card that runs element texts straight through dispatch, so that what they leave behind (the
// registry, the stack of data sources) can be looked at before the card closes its tables.
class DataSourceCardTest : public RuntimeTest {
protected:
    DataSourceCardTest() { FCard = NewCard(QStringLiteral("SUB")); }
    ~DataSourceCardTest() override { FZib.reset(); }

    // Runs the children of <card>body</card>.
    void Parse(const QString& body)
    {
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(QStringLiteral("<card>") + body + QStringLiteral("</card>"));
        FCard->ParseBlock(FDocs.back()->DocumentElement());
    }
    // A closed table registered under `name` (no connection needed until it opens).
    TTable* Register(const QString& name)
    {
        auto* table = new TTable(FZib->DM());
        table->SetName(name);
        FZib->DataSets.AddObject(name, table);
        // Registered before the card's run: its CloseTables leaves it.
        FCard->RunState.LnkPos = FZib->DataSets.Count();
        return table;
    }
    Value Var(const QString& name) const { return FZib->Evaluator()->GetVar(name); }
    TDataSource* Source(const QString& name) const
    {
        const int i = FZib->DataSources.IndexOf(name);
        return i < 0 ? nullptr : qobject_cast<TDataSource*>(FZib->DataSources.Objects(i));
    }

    TCard* FCard = nullptr;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

// Unknown datasets stop the card with the message, shown by the card's device.
TEST_F(DataSourceCardTest, UnknownDataSetStopsTheCard)
{
    Register(QStringLiteral("known"));
    const QString body = QStringLiteral("<datasource dataset='nope'><setvar name='x' value='1'/></datasource>"
                                        "<setvar name='y' value='1'/>");
    for (const char* device : { "ZIB", "SUB" }) {
        SCOPED_TRACE(device);
        FCard->RunState.SetDevice(QString::fromLatin1(device));
        FCard->RunState.IsExit = false;
        FZib->HTML.clear();
        const qsizetype shown = FUi.Shown().size();
        Parse(body);
        EXPECT_TRUE(FCard->RunState.IsExit);
        EXPECT_EQ(FZib->Error(), QStringLiteral("dataset not found: nope"));
        EXPECT_TRUE(Var(QStringLiteral("x")).IsEmpty() || Var(QStringLiteral("x")).IsNull());
        EXPECT_TRUE(Var(QStringLiteral("y")).IsEmpty() || Var(QStringLiteral("y")).IsNull());
        if (FCard->FormMode()) {
            ASSERT_EQ(FUi.Shown().size(), shown + 1);
            EXPECT_EQ(FUi.Shown().back().Text, QStringLiteral("dataset not found: nope"));
            EXPECT_EQ(FZib->HTML, QString());
        } else {
            EXPECT_EQ(FUi.Shown().size(), shown);
            EXPECT_EQ(FZib->HTML, QStringLiteral("<p>dataset not found: nope</p>"));
        }
    }
    EXPECT_EQ(FZib->DataSources.Count(), 0);
}

// The children run straight through dispatch: an exit among them does not stop its later siblings,
// but the card stops after the element. A closed dataset is accepted, its name in any letter case.
TEST_F(DataSourceCardTest, ChildrenRunPastAnExitAndTheCardStopsAfter)
{
    Register(QStringLiteral("Items"));
    FZib->Evaluator()->SetVar(QStringLiteral("t"), Value(QString()));
    Parse(QStringLiteral(
        "<datasource name='ds' dataset='ITEMS'><setvar name='t' value=\"t + 'A'\"/><exit/>"
        "<setvar name='t' value=\"t + 'B'\"/></datasource><setvar name='t' value=\"t + 'C'\"/>"));
    EXPECT_EQ(Var(QStringLiteral("t")).AsString(), QStringLiteral("AB"));
    EXPECT_TRUE(FCard->RunState.IsExit);
    ASSERT_NE(Source(QStringLiteral("ds")), nullptr);
    EXPECT_EQ(FCard->RunState.SL, 0);
}

// 99 levels fit; the 100th is refused with a message instead of running past the stack.
TEST_F(DataSourceCardTest, NestingBeyondTheStackIsRefused)
{
    Register(QStringLiteral("items"));
    auto nested = [](int depth) {
        QString text = QStringLiteral("<setvar name='deep' value='1'/>");
        for (int i = 0; i < depth; ++i)
            text = QStringLiteral("<datasource dataset='items'>") + text + QStringLiteral("</datasource>");
        return text;
    };
    Parse(nested(TCard::Slots - 1));
    EXPECT_EQ(Var(QStringLiteral("deep")).AsInteger(), 1);
    EXPECT_FALSE(FCard->RunState.IsExit);
    EXPECT_EQ(FCard->RunState.SL, 0);
    EXPECT_EQ(FZib->DataSources.Count(), TCard::Slots - 1);

    FZib->Evaluator()->SetVar(QStringLiteral("deep"), Value(int32_t(0)));
    FZib->HTML.clear();
    Parse(QStringLiteral("<setvar name='x' value='1' yy='7'/>") + nested(TCard::Slots));
    EXPECT_EQ(Var(QStringLiteral("deep")).AsInteger(), 0);
    EXPECT_TRUE(FCard->RunState.IsExit);
    EXPECT_EQ(FCard->RunState.SL, 0);
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("Too many nested data sources")));

    // Freed with the card's tables.
    QPointer<TDataSource> first = Source(QString());
    FCard->CloseTables();
    EXPECT_EQ(FZib->DataSources.Count(), 0);
    EXPECT_TRUE(first.isNull());
}

// Inserts that are refused before any statement runs, and the pair rule.
TEST_F(DataSourceCardTest, InsertRefusesNamesThatAreNotPlain)
{
    const struct {
        const char* Name;
        const char* Into;
    } cases[] = {
        { "items; DROP TABLE users", "a" },
        { "items\"x", "a" },
        { "items", "a;b) VALUES (1,2); --" },
        { "items", "a b" },
        { "", "a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name + std::string(" / ") + c.Into);
        FCard->RunState.IsExit = false;
        FZib->HTML.clear();
        Parse(QStringLiteral("<insert yy='12' name='%1' into='%2' values='1;2'/>")
                  .arg(QString::fromUtf8(c.Name).toHtmlEscaped(), QString::fromUtf8(c.Into).toHtmlEscaped()));
        EXPECT_TRUE(FCard->RunState.IsExit);
        EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("is not a plain name (line 12)")))
            << FZib->HTML.toStdString();
    }
    // No pair: nothing runs (there is no connection at all) and a line is logged.
    FCard->RunState.IsExit = false;
    Parse(QStringLiteral(
        "<insert name='items' into='' values='1'/><insert name='items' into=';a' values='1'/>"));
    EXPECT_FALSE(FCard->RunState.IsExit);
    EXPECT_TRUE(LogText().contains(QStringLiteral("insert into items: no field to insert")));
}

// The demo's customers document on the demo database: each level of nested data sources follows
// the record of the level around it, through the lookup, calculated and filtered fields.
TEST_F(DataSourceCardTest, DemoCustomersDocumentFollowsItsMasters)
{
    const QString demo = QStringLiteral(TARQUIL_DEMO_DIR "/");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto connection = ConnectSqlite(dir.filePath(QStringLiteral("demo.db")));
    QFile schema(demo + QStringLiteral("schema.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    for (const QString& statement : QString::fromUtf8(schema.readAll()).split(QLatin1Char(';')))
        if (!statement.trimmed().isEmpty())
            connection->ExecDirect(statement);
    FZib->Connection = connection.get();
    FZib->FDriver = QStringLiteral("SQLITE");

    FDocs.push_back(std::make_unique<TXmlDocument>());
    FDocs.back()->LoadFromFile(demo + QStringLiteral("customers.wml"));
    TXmlNode* element = FDocs.back()->DocumentElement()->FirstChild();
    ASSERT_NE(element, nullptr);
    FCard->AssignCardNode(element);
    FCard->ParseBlock(FCard->MyTag);
    ASSERT_FALSE(FCard->RunState.IsExit) << LogText().toStdString();
    EXPECT_EQ(FCard->RunState.SL, 0);
    EXPECT_EQ(FZib->DataSources.Count(), 3);

    // C001: orders 1 and 3; order 1 has two lines of up to ten units.
    const QString& html = FZib->HTML;
    EXPECT_FALSE(html.contains(QStringLiteral(">@</font>"))) << html.toStdString();
    for (const char* text : { "客戶 Customer", "訂單 Orders", "明細 Lines </b>(1-10 units)" })
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text << "\n" << html.toStdString();

    auto value = [this](const char* expression) { return FCard->EV(QString::fromUtf8(expression)); };
    EXPECT_EQ(value("$cust.name $ord.COUNT $item.COUNT $item.product $item.amount"),
        QStringLiteral("台北貿易股份有限公司 2 2 烏龍茶 Oolong tea 3500"));
    auto* orders
        = qobject_cast<TDataSet*>(FZib->DataSets.Objects(FZib->DataSets.IndexOf(QStringLiteral("ord"))));
    auto* customers
        = qobject_cast<TDataSet*>(FZib->DataSets.Objects(FZib->DataSets.IndexOf(QStringLiteral("cust"))));
    ASSERT_TRUE(orders && customers);
    orders->Next(); // order 3: its line of 20 units falls outside the range
    EXPECT_EQ(value("$item.COUNT $item.product $item.amount"), QStringLiteral("1 烏龍茶 Oolong tea 1400"));
    customers->Next(); // C002: order 2
    EXPECT_EQ(value("$ord.COUNT $ord.orderid $item.COUNT $item.product $item.amount"),
        QStringLiteral("1 2 1 高山茶 Mountain tea 6000"));
    customers->Next(); // C003: no orders, so no lines
    EXPECT_EQ(value("$ord.COUNT $item.COUNT"), QStringLiteral("0 0"));
    FZib.reset();
}

// Customers with their orders on each back end, registered as the runtime's datasets "customers",
// "orders" and "orders2" (a second dataset over the orders).
class DataSourceDbTest : public DataSourceCardTest, public ::testing::WithParamInterface<TBackend> {
protected:
    void SetUp() override
    {
        const QString pid = QString::number(QCoreApplication::applicationPid());
        FCustomers = QStringLiteral("cust_") + pid;
        FOrders = QStringLiteral("ord_") + pid;
        FItems = QStringLiteral("ins_") + pid;
        ConnectBackend(GetParam(), FDir, *FZib, FConnection);
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const QString& table : { FCustomers, FOrders, FItems })
            Exec(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        Exec(QStringLiteral("CREATE TABLE %1 (customer_id INTEGER PRIMARY KEY, name VARCHAR(40))")
                 .arg(FCustomers));
        Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, customer_id INTEGER, qty INTEGER)")
                 .arg(FOrders));
        Exec(
            QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY %2, name VARCHAR(40), city VARCHAR(40))")
                .arg(FItems, GetParam() == TBackend::MariaDb ? QStringLiteral("AUTO_INCREMENT") : QString()));
        Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy')").arg(FCustomers));
        Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 1, 5), (2, 1, 6), (3, 2, 7), (4, 3, 8), (5, 1, 9)")
                 .arg(FOrders));
        Exec(QStringLiteral("INSERT INTO %1 (name, city) VALUES ('Ann', 'Oslo')").arg(FItems));

        FCustomerTable = Table(QStringLiteral("customers"), FCustomers, QStringLiteral("customer_id"));
        FOrderTable = Table(QStringLiteral("orders"), FOrders, QStringLiteral("customer_id"));
        FOrderTable2 = Table(QStringLiteral("orders2"), FOrders, QStringLiteral("customer_id"));
    }
    void TearDown() override
    {
        FZib.reset();
        if (FConnection)
            for (const QString& table : { FCustomers, FOrders, FItems })
                FConnection->ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    }
    void Exec(const QString& sql) { FConnection->ExecDirect(sql); }
    int Count(const QString& where)
    {
        QSqlQuery query(FConnection->Database());
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(FItems, where)));
        return query.next() ? query.value(0).toInt() : -1;
    }
    TTable* Table(const QString& name, const QString& table, const QString& index)
    {
        TTable* t = Register(name);
        t->SetConnection(FConnection.get());
        t->SetTableName(table);
        t->SetIndexFieldNames(index);
        t->Open();
        return t;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TConnection> FConnection;
    QString FCustomers, FOrders, FItems;
    TTable *FCustomerTable = nullptr, *FOrderTable = nullptr, *FOrderTable2 = nullptr;
};

// A nested data source makes its dataset the detail of the enclosing one; at level 0 the same
// element leaves all rows; after the nested element, the enclosing level is current again.
TEST_P(DataSourceDbTest, NestedDataSourceFollowsTheOuterRecord)
{
    FCustomerTable->First(); // Ann: orders 1, 2 and 5
    Parse(QStringLiteral("<datasource name='top' dataset='orders2' masterfields='customer_id'>"
                         "<setvar name='all' value='orders2.COUNT'/></datasource>"
                         "<datasource name='dsC' dataset='Customers'>"
                         "<datasource name='dsO' dataset='ORDERS' masterfields='customer_id'>"
                         "<setvar name='inner' value='orders.COUNT'/></datasource>"
                         "<datasource name='dsO2' dataset='orders2' masterfields='customer_id'/>"
                         "</datasource>"));
    EXPECT_EQ(Var(QStringLiteral("all")).AsInteger(), 5);
    EXPECT_EQ(Var(QStringLiteral("inner")).AsInteger(), 3);
    EXPECT_EQ(FCard->RunState.SL, 0);
    ASSERT_EQ(FZib->DataSources.Count(), 4);
    EXPECT_EQ(FZib->DataSources.Strings(1), QStringLiteral("dsC"));
    TDataSource* customers = Source(QStringLiteral("dsC"));
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->DataSet(), FCustomerTable);
    EXPECT_EQ(FOrderTable->MasterSource(), customers);
    // The sibling after the nested element binds to the outer level, not to dsO.
    EXPECT_EQ(FOrderTable2->MasterSource(), customers);

    // The detail follows its master.
    FCustomerTable->Next(); // Bob
    EXPECT_EQ(FOrderTable->RecordCount(), 1);
    EXPECT_EQ(FOrderTable->FieldByName(QStringLiteral("qty"))->AsInteger(), 7);

    // The card's end frees its data sources and unlinks the details.
    QPointer<TDataSource> held = customers;
    FCard->CloseTables();
    EXPECT_EQ(FZib->DataSources.Count(), 0);
    EXPECT_TRUE(held.isNull());
    EXPECT_EQ(FZib->DataSets.Count(), 3);
    EXPECT_EQ(FOrderTable->MasterSource(), nullptr);
}

// "statechange" runs at the data source's state changes only when the element asks for it.
TEST_P(DataSourceDbTest, StateChangeRunsOnlyWhenAskedFor)
{
    FOrderTable->Close();
    FCustomerTable->Close();
    Parse(QStringLiteral("<setvar name='n' value='0'/>"
                         "<function id='statechange'><setvar name='n' value='n + 1'/></function>"
                         "<datasource dataset='orders' onstatechange='1'/>"
                         "<datasource dataset='customers'/>"));
    FCustomerTable->Open();
    EXPECT_EQ(Var(QStringLiteral("n")).AsInteger(), 0);
    FOrderTable->Open();
    const int afterOpen = Var(QStringLiteral("n")).AsInteger();
    EXPECT_GE(afterOpen, 1);
    FOrderTable->Edit();
    EXPECT_GT(Var(QStringLiteral("n")).AsInteger(), afterOpen);
    FOrderTable->Cancel();
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

// Insert adds the row only when no row has the same values; values are bound, quotes and all.
TEST_P(DataSourceDbTest, InsertAddsMissingRowsOnly)
{
    const QString insert = QStringLiteral("<insert name='%1' into='%2' values=\"%3\"/>");
    auto run = [&](const QString& into, const QString& values) {
        Parse(insert.arg(FItems, into, values.toHtmlEscaped()));
        EXPECT_FALSE(FCard->RunState.IsExit);
    };
    run(QStringLiteral("name;city"), QStringLiteral("Ann;Oslo"));
    EXPECT_EQ(Count(QStringLiteral("1 = 1")), 1);
    run(QStringLiteral("name;city"), QStringLiteral("Ann;Bergen"));
    EXPECT_EQ(Count(QStringLiteral("name = 'Ann'")), 2);
    EXPECT_EQ(Count(QStringLiteral("city = 'Bergen'")), 1);
    // Names written in brackets or back quotes are the same names.
    run(QStringLiteral("[city];`name`"), QStringLiteral("Bergen;Ann"));
    EXPECT_EQ(Count(QStringLiteral("1 = 1")), 2);

    const QString hostile = QStringLiteral("O'Brien\\') OR 1 = 1 --");
    for (int pass = 0; pass < 2; ++pass)
        run(QStringLiteral("name;city"), hostile + QStringLiteral(";Cork"));
    QSqlQuery query(FConnection->Database());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT name FROM %1 WHERE city = 'Cork'").arg(FItems)));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), hostile);
    EXPECT_FALSE(query.next());

    // Pairing stops at the first empty field; a missing value pairs as empty text.
    run(QStringLiteral("city;;name"), QStringLiteral("Lima;Zed"));
    EXPECT_EQ(Count(QStringLiteral("city = 'Lima' AND name IS NULL")), 1);
    run(QStringLiteral("city;name"), QStringLiteral("Rome"));
    EXPECT_EQ(Count(QStringLiteral("city = 'Rome' AND name = ''")), 1);
    EXPECT_EQ(Count(QStringLiteral("1 = 1")), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, DataSourceDbTest, ::testing::Values(TBackend::SQLite, TBackend::MariaDb), BackendTitle);

} // namespace
} // namespace Tarquil::Test
