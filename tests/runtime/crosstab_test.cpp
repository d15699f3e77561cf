#include "cardfixture.h"
#include "controls/mydbgrids.h"
#include "datafixture.h"
#include "forms/MyPrgres.h"
#include "forms/PreviewForm.h"
#include "platform/db/bookmarklist.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/rtl/currency.h"
#include "runtime/crosstabstate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>
#include <vector>

namespace Tarquil::Test {
namespace {

// A cell as the tests compare it: sums of integers plain, doubles after "~", titles as they are.
QString CellImage(const Value& cell)
{
    if (cell.Kind() == varDouble)
        return QStringLiteral("~") + cell.AsString();
    return cell.AsString();
}

// The grid's rows, cells joined by "|".
QStringList GridImage(const TCrossTabState& cross)
{
    QStringList rows;
    for (int row = 0; row < cross.Grid.RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < cross.Grid.ColCount(); ++col)
            cells.append(CellImage(cross.Grid.Cells(col, row)));
        rows.append(cells.join(u'|'));
    }
    return rows;
}

QStringList Lines(std::initializer_list<const char*> lines)
{
    QStringList result;
    for (const char* line : lines)
        result.append(QString::fromUtf8(line));
    return result;
}

// Each value kind added twice into an empty cell, and into a cell that holds an integer or a double.
TEST(CrossTabStateTest, CellsSumByTheKindOfTheValue)
{
    struct TCase {
        const char* Name;
        Value Add;
        const char* Empty; // the empty cell after two adds
        const char* FromInt; // a cell of 5 after one add
        const char* FromDouble; // a cell of 0.5 after one add
    };
    const TCase cases[] = {
        { "integer", Value(int32_t(2)), "4", "7", "~2.5" },
        { "small integer", Value::FromInteger(2, varSmallint), "4", "7", "~2.5" },
        { "signed byte", Value::FromInteger(-2, varShortInt), "-4", "3", "~-1.5" },
        { "byte", Value::FromInteger(2, varByte), "4", "7", "~2.5" },
        { "word", Value::FromInteger(2, varWord), "4", "7", "~2.5" },
        { "long word", Value::FromInteger(2, varLongWord), "4", "7", "~2.5" },
        { "64-bit integer", Value(int64_t(5000000000)), "10000000000", "5000000005", "~5000000000.5" },
        { "double", Value(0.25), "~0.5", "~5.25", "~0.75" },
        { "single", Value::FromFloat(0.25, varSingle), "~0.5", "~5.25", "~0.75" },
        { "currency", Value::FromCurrency(Currency::FromDouble(1.5)), "~3", "~6.5", "~2" },
        { "BCD", Value::FromFloat(1.5, varFMTBcd), "~3", "~6.5", "~2" },
        { "null keeps the sum", Value::Null(), "", "5", "~0.5" },
        { "empty keeps the sum", Value(), "", "5", "~0.5" },
        { "a text keeps the sum", Value(QStringLiteral("7")), "", "5", "~0.5" },
        { "a date clears the cell", Value::FromDate(45000), "", "", "" },
        { "a Boolean clears the cell", Value(true), "", "", "" },
        { "a time stamp clears the cell", Value::FromFloat(45000, varSQLTimeStamp), "", "", "" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCrossTabState cross;
        cross.Grid.SetSize(4, 2);
        cross.AddToCrossCell(0, 0, c.Add);
        cross.AddToCrossCell(0, 0, c.Add);
        cross.Grid.SetCells(2, 1, Value(int64_t(5)));
        cross.AddToCrossCell(1, 0, c.Add);
        cross.Grid.SetCells(3, 1, Value(0.5));
        cross.AddToCrossCell(2, 0, c.Add);
        EXPECT_EQ(CellImage(cross.Grid.Cells(1, 1)), QString::fromLatin1(c.Empty));
        EXPECT_EQ(CellImage(cross.Grid.Cells(2, 1)), QString::fromLatin1(c.FromInt));
        EXPECT_EQ(CellImage(cross.Grid.Cells(3, 1)), QString::fromLatin1(c.FromDouble));
    }

    // An integer sum that would overflow goes on as a double.
    TCrossTabState cross;
    cross.Grid.SetSize(2, 2);
    cross.AddToCrossCell(0, 0, Value(std::numeric_limits<int64_t>::max()));
    cross.AddToCrossCell(0, 0, Value(int32_t(1)));
    EXPECT_EQ(cross.Grid.Cells(1, 1).Kind(), varDouble);
    EXPECT_DOUBLE_EQ(cross.Grid.Cells(1, 1).RawDouble(), 9223372036854775808.0);
}

// Keys are sorted by the code page's collation (Traditional Chinese by strokes under windows-950,
// Han before Latin as the locale has it), letter case ignored; a level's own row comes first and the
// rows inside it follow it directly, even when a neighbour's text continues it with a blank (a plain
// text sort puts "Lee Ltd" between "Lee" and "Lee#Ann"); "TOTAL" comes last.
TEST(CrossTabStateTest, PrepareSortsTheKeysLevelByLevelAndTitlesTheGrid)
{
    TCrossTabState cross;
    cross.Begin();
    for (const char* key : { "b", "C", "a", "A" })
        cross.AddColumnKey(QString::fromUtf8(key));
    cross.yTitle = 2;
    auto row = [&](const char* outer, const char* inner) {
        const QString level = QString::fromUtf8(outer);
        cross.AddRowKey(level, { level }, { level, QStringLiteral("x") });
        const QString key = level + u'#' + QString::fromUtf8(inner);
        cross.AddRowKey(key, { level, QString::fromUtf8(inner) }, QString::fromUtf8(inner).split(u';'));
    };
    row("Lee Ltd", "a");
    row("高雄", "b");
    row("Lee", "Ann");
    row("台北", "a;b");
    row("台北", "A;B"); // the same key but for letter case
    cross.Prepare();
    EXPECT_EQ(cross.Level, 1);
    EXPECT_EQ(GridImage(cross),
        Lines({ "||a|b|C|TOTAL", //
            "台北|x||||", "a|b||||", "高雄|x||||", "b|||||", //
            "Lee|x||||", "Ann|||||", "Lee Ltd|x||||", "a|||||", "TOTAL|||||" }));
    EXPECT_EQ(cross.CX.Count(), 4);
    EXPECT_EQ(cross.CY.Count(), 9);
}

// A record whose key was not collected touches no cell and is reported. A key "Total" is a column
// of its own beside the totals.
TEST(CrossTabStateTest, AKeyNotCollectedTouchesNoCell)
{
    TCrossTabState cross;
    cross.Begin();
    cross.AddColumnKey(QStringLiteral("a"));
    cross.AddColumnKey(QStringLiteral("Total"));
    cross.Records.push_back({ true, QStringLiteral("total"), { QStringLiteral("r") }, Value(int32_t(8)) });
    cross.AddRowKey(QStringLiteral("r"), { QStringLiteral("r") }, { QStringLiteral("r") });
    cross.Records.push_back({ true, QStringLiteral("nosuch"), { QStringLiteral("r") }, Value(int32_t(1)) });
    cross.Records.push_back({ true, QStringLiteral("A"), { QStringLiteral("nosuch") }, Value(int32_t(2)) });
    cross.Records.push_back({ false, QString(), { QStringLiteral("R") }, Value(int32_t(4)) });
    cross.Prepare();
    QStringList missing;
    cross.Replay([&](const QString& key) { missing.append(key); });
    EXPECT_EQ(missing, QStringList({ QStringLiteral("nosuch"), QStringLiteral("nosuch") }));
    EXPECT_EQ(GridImage(cross), Lines({ "|a|Total|TOTAL", "r|4|8|12", "TOTAL|4|8|12" }));
}

// Without `format` a sum is its plain text; with one it is formatted as a floating-point number.
TEST(CrossTabStateTest, CellTextFormatsSumsAsNumbers)
{
    TCrossTabState cross;
    EXPECT_EQ(cross.CellText(Value()), QString());
    EXPECT_EQ(cross.CellText(Value(int64_t(12))), QStringLiteral("12"));
    EXPECT_EQ(cross.CellText(Value(2.5)), QStringLiteral("2.5"));
    cross.zFormat = QStringLiteral("%.2n");
    EXPECT_EQ(cross.CellText(Value(int64_t(1234))), QStringLiteral("1,234.00"));
    EXPECT_EQ(cross.CellText(Value(2.5)), QStringLiteral("2.50"));
    cross.zFormat = QStringLiteral("%d");
    EXPECT_THROW(cross.CellText(Value(2.5)), EConvertError);
}

// One record of the fixture table.
struct TSale {
    int Id;
    const char* Dept;
    const char* Emp;
    const char* Mon;
    const char* Qty; // SQL literals: "NULL" for a null
    const char* Units;
    const char* Rate;
    const char* Amount;
    const char* Big;
};

// Departments and employees by month, with nulls among the amounts; "SALES" differs from "Sales" only
// in letter case. Columns: qty INTEGER, units SMALLINT UNSIGNED (word), rate DOUBLE, amount
// DECIMAL(10,2) (currency), big DECIMAL(20,6) (BCD).
const std::vector<TSale> Sales = {
    { 1, "Sales", "Ann", "Jan", "3", "10", "1.5", "10.25", "1.5" },
    { 2, "Sales", "Bob", "Feb", "4", "20", "2.25", "NULL", "2.25" },
    { 3, "SALES", "Ann", "Feb", "NULL", "30", "NULL", "5.50", "NULL" },
    { 4, "Admin", "Carl", "Jan", "5", "40", "0.5", "100.00", "3" },
    { 5, "Admin", "Carl", "Mar", "6", "NULL", "1", "1.00", "4" },
};

const QString Break = QStringLiteral("<div style=\"page-break-after: always\"></div>\r\n");

// Reports with cross-tabs over the table `sales` on each back end.
class CrossTabTest : public CardTest, public ::testing::WithParamInterface<TBackend> {
protected:
    void SetUp() override
    {
        FSuffix = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
        ConnectBackend(GetParam(), FDir, *FZib, FConnection);
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(QStringLiteral("DROP TABLE IF EXISTS sales"));
        Exec(QStringLiteral("CREATE TABLE sales (id INTEGER PRIMARY KEY, dept VARCHAR(20), emp VARCHAR(20),"
                            " mon VARCHAR(10), qty INTEGER, units SMALLINT UNSIGNED, rate DOUBLE,"
                            " amount DECIMAL(10,2), big DECIMAL(20,6))"));
        Rows(Sales);
    }
    void TearDown() override
    {
        FZib.reset();
        if (FConnection && FConnection->Connected()) {
            QSqlQuery query(FConnection->Database());
            query.exec(Sql(QStringLiteral("DROP TABLE IF EXISTS sales")));
        }
    }
    QString Sql(QString text) const
    {
        return text.replace(QStringLiteral("sales"), QStringLiteral("sales") + FSuffix);
    }
    void Exec(const QString& sql)
    {
        QSqlQuery query(FConnection->Database());
        ASSERT_TRUE(query.exec(Sql(sql))) << query.lastError().text().toStdString();
    }
    void Rows(const std::vector<TSale>& rows)
    {
        Exec(QStringLiteral("DELETE FROM sales"));
        for (const TSale& s : rows)
            Exec(QStringLiteral("INSERT INTO sales VALUES (%1, '%2', '%3', '%4', %5, %6, %7, %8, %9)")
                     .arg(QString::number(s.Id), QString::fromUtf8(s.Dept), QString::fromUtf8(s.Emp),
                         QString::fromUtf8(s.Mon), QString::fromUtf8(s.Qty), QString::fromUtf8(s.Units),
                         QString::fromUtf8(s.Rate), QString::fromUtf8(s.Amount), QString::fromUtf8(s.Big)));
    }
    // The body's statements on a card of the device, outside a run, after `q` was opened over the
    // table in the order of its ids.
    TCard* Parse(const QString& body, const QString& device = QStringLiteral("SUB"))
    {
        FZib->HTML.clear();
        TCard* card
            = Card(Sql(QStringLiteral("<card><dbquery id='q'>SELECT * FROM sales ORDER BY id</dbquery>")
                + body + QStringLiteral("</card>")));
        card->RunState.SetDevice(device);
        card->ParseBlock(card->MyTag);
        return card;
    }
    // A report over `q` whose record block holds the cross element.
    static QString Report(const QString& cross, const QString& attributes = QStringLiteral("dataset='q'"))
    {
        return QStringLiteral("<report %1><group>%2</group></report>").arg(attributes, cross);
    }
    TDataSet* DataSet(const QString& name) const
    {
        const int index = FZib->DataSets.IndexOf(name);
        return index >= 0 ? qobject_cast<TDataSet*>(FZib->DataSets.Objects(index)) : nullptr;
    }
    // The sum of a column by SQL.
    double SqlSum(const QString& column, const QString& where = QStringLiteral("1 = 1"))
    {
        QSqlQuery query(FConnection->Database());
        EXPECT_TRUE(query.exec(Sql(QStringLiteral("SELECT SUM(%1) FROM sales WHERE %2").arg(column, where))));
        // No record: -1.
        return query.next() && !query.value(0).isNull() ? query.value(0).toDouble() : -1;
    }

    QString FSuffix;
    std::unique_ptr<TConnection> FConnection;
};

// Each column kind sums as its kind; nulls leave the sums as they are; "SALES" falls into the row
// of "Sales".
TEST_P(CrossTabTest, SumsByTheKindOfTheColumn)
{
    struct TCase {
        const char* Name;
        const char* Item;
        QStringList Grid;
    };
    const TCase cases[] = {
        { "integer", "<i name='qty'>0</i>",
            Lines({ "|Feb|Jan|Mar|TOTAL", "Admin||5|6|11", "Sales|4|3||7", "TOTAL|4|8|6|18" }) },
        { "integer through the expression (a null reads as 0)", "<i>q.qty</i>",
            Lines({ "|Feb|Jan|Mar|TOTAL", "Admin||5|6|11", "Sales|4|3||7", "TOTAL|4|8|6|18" }) },
        { "word", "<i name='units'>0</i>",
            Lines({ "|Feb|Jan|Mar|TOTAL", "Admin||40||40", "Sales|50|10||60", "TOTAL|50|50||100" }) },
        { "double", "<i name='rate'>0</i>",
            Lines({ "|Feb|Jan|Mar|TOTAL", "Admin||~0.5|~1|~1.5", "Sales|~2.25|~1.5||~3.75",
                "TOTAL|~2.25|~2|~1|~5.25" }) },
        { "currency", "<i name='amount'>0</i>",
            Lines({ "|Feb|Jan|Mar|TOTAL", "Admin||~100|~1|~101", "Sales|~5.5|~10.25||~15.75",
                "TOTAL|~5.5|~110.25|~1|~116.75" }) },
        { "BCD", "<i name='big'>0</i>",
            Lines({ "|Feb|Jan|Mar|TOTAL", "Admin||~3|~4|~7", "Sales|~2.25|~1.5||~3.75",
                "TOTAL|~2.25|~4.5|~4|~10.75" }) },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCard* card = Parse(Report(QStringLiteral("<cross row='20' col='20'><x><i>q.mon</i></x>"
                                                  "<y><i>q.dept</i></y><z>%1</z></cross>")
                                       .arg(QString::fromUtf8(c.Item))));
        EXPECT_FALSE(card->RunState.IsExit) << FZib->HTML.toStdString();
        EXPECT_EQ(GridImage(card->CrossTab), c.Grid);
    }
    EXPECT_DOUBLE_EQ(SqlSum(QStringLiteral("amount")), 116.75);
    EXPECT_DOUBLE_EQ(SqlSum(QStringLiteral("rate")), 5.25);
}

// Two row levels: a subtotal row per department, its employees' rows after it; the "TOTAL" row and
// the grand total hold the plain sums, once. Constant `x` items make their columns whatever the
// records hold; each record's column is that of the last item. The group footers print once.
TEST_P(CrossTabTest, RowLevelsGiveSubtotalRowsAndTheTotalsHoldThePlainSums)
{
    TCard* card
        = Parse(QStringLiteral("<report dataset='q'><group change='q.dept'><group>"
                               "<cross row='20' col='20'><x><i>'Jan'</i><i>'Apr'</i><i>q.mon</i></x>"
                               "<y><i>q.dept</i></y><y><i>q.emp</i></y><z><i name='qty'>0</i></z></cross>"
                               "</group><![CDATA[[F]]]></group></report>"));
    EXPECT_EQ(GridImage(card->CrossTab),
        Lines({ "|Apr|Feb|Jan|Mar|TOTAL", //
            "Admin|||5|6|11", "Carl|||5|6|11", //
            "Sales||4|3||7", "Ann|||3||3", "Bob||4|||4", //
            "TOTAL||4|8|6|18" }));
    EXPECT_EQ(card->CrossTab.Grid.Cells(5, 6).AsInteger(), int(SqlSum(QStringLiteral("qty"))));
    // "Sales", "SALES" and "Admin": three footers, each once.
    EXPECT_EQ(FZib->HTML.count(QStringLiteral("[F]")), 3);
    // The tables list every row, and a row level's key shows the titles of its last level only.
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("<th>Carl</th>"))) << FZib->HTML.toStdString();
    EXPECT_FALSE(FZib->HTML.contains(QStringLiteral("Admin#")));
}

// The cells are those that a second walk over the records would add: each equals the SQL sum of its
// row's records in its column, keys compared without regard to letter case.
TEST_P(CrossTabTest, EveryCellIsTheSumOfItsRecords)
{
    TCard* card
        = Parse(Report(QStringLiteral("<cross row='20' col='20'><x><i>q.mon</i></x><y><i>q.dept</i></y>"
                                      "<y><i>q.emp</i></y><z><i>q.qty * 2 + 1</i></z></cross>")));
    const TCrossTabState& cross = card->CrossTab;
    ASSERT_EQ(cross.CX.Count(), 4);
    ASSERT_EQ(cross.CY.Count(), 6);
    int checked = 0;
    for (int row = 0; row < cross.CY.Count() - 1; ++row) {
        const QStringList levels = cross.CY.Strings(row).split(u'#');
        QString where = QStringLiteral("LOWER(dept) = LOWER('%1')").arg(levels[0]);
        if (levels.size() > 1)
            where += QStringLiteral(" AND emp = '%1'").arg(levels[1]);
        for (int col = 0; col < cross.CX.Count(); ++col) {
            const QString inColumn = col + 1 < cross.CX.Count()
                ? QStringLiteral(" AND mon = '%1'").arg(cross.CX.Strings(col))
                : QString();
            SCOPED_TRACE((cross.CY.Strings(row) + u' ' + cross.CX.Strings(col)).toStdString());
            const double sum = SqlSum(QStringLiteral("COALESCE(qty, 0) * 2 + 1"), where + inColumn);
            const Value& cell = cross.Grid.Cells(cross.yTitle + col, cross.xTitle + row);
            EXPECT_EQ(cell.IsEmpty() ? -1.0 : cell.AsDouble(), sum < 0 ? -1.0 : sum);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 20);
}

// An empty outer level keeps a row of its own with its inner rows after it, and a "#" or ";" in
// the data stays in its title.
TEST_P(CrossTabTest, AnEmptyOuterLevelAndSeparatorsInTheDataKeepTheirRows)
{
    Exec(QStringLiteral("INSERT INTO sales (id, dept, emp, mon, qty) VALUES (6, NULL, 'Dan', 'Jan', 2),"
                        " (7, 'R&D #2', 'Eve#1;x', 'Feb', 1)"));
    TCard* card
        = Parse(Report(QStringLiteral("<cross row='20' col='20'><x><i>q.mon</i></x><y><i>q.dept</i></y>"
                                      "<y><i>q.emp</i></y><z><i name='qty'>0</i></z></cross>")));
    EXPECT_EQ(GridImage(card->CrossTab),
        Lines({ "|Feb|Jan|Mar|TOTAL", //
            "||2||2", "Dan||2||2", //
            "Admin||5|6|11", "Carl||5|6|11", //
            "R&D #2|1|||1", "Eve#1;x|1|||1", //
            "Sales|4|3||7", "Ann||3||3", "Bob|4|||4", //
            "TOTAL|5|10|6|21" }));
}

// A `y` item with text and `name` gives two title parts, each in a column of its own; the item's
// width goes to its first column. A later report on the card starts again with one title column.
TEST_P(CrossTabTest, TitlePartsAndTheirWidthsAreResetWhenAReportStarts)
{
    TCard* card = Parse(Report(QStringLiteral(
        "<cross row='20' col='20'><x><i>q.mon</i></x><y><i name='emp' width='70'>q.dept</i></y>"
        "<z><i name='qty'>0</i></z></cross>")));
    TCrossTabState& cross = card->CrossTab;
    EXPECT_EQ(cross.yTitle, 2);
    EXPECT_EQ(GridImage(cross).mid(0, 2), Lines({ "||Feb|Jan|Mar|TOTAL", "Admin|Carl||5|6|11" }));
    EXPECT_TRUE(FZib->HTML.startsWith(QStringLiteral(
        "<table style=\"border-collapse: collapse\" bordercolor=\"175591\" border=\"1\" width=\"100%\">\r\n"
        "<tr>\r\n<th width=\"70\"><p>&nbsp;</p></th>\r\n<th><p>&nbsp;</p></th>\r\n<th width=\"0\">Feb</th>")))
        << FZib->HTML.toStdString();

    FZib->HTML.clear();
    card->ParseBlock(Card(QStringLiteral("<card>")
        + Report(QStringLiteral("<cross row='20' col='20'><x><i>q.mon</i></x><y><i>q.dept</i></y>"
                                "<z><i name='qty'>0</i></z></cross>"))
        + QStringLiteral("</card>"))
                         ->MyTag);
    EXPECT_EQ(cross.yTitle, 1);
    EXPECT_EQ(cross.yWidth[0], 0);
    EXPECT_EQ(GridImage(cross)[0], QStringLiteral("|Feb|Jan|Mar|TOTAL"));
    EXPECT_TRUE(FZib->HTML.contains(QStringLiteral("<tr>\r\n<th><p>&nbsp;</p></th>\r\n<th width=\"0\">Feb")));
}

// With rows selected in the dataset's grid the cross-tab holds exactly those records.
TEST_P(CrossTabTest, SelectedGridRowsOnly)
{
    Parse(QString());
    TDataSet* q = DataSet(QStringLiteral("q"));
    ASSERT_NE(q, nullptr);
    const TSelectedGrid selection(q, { 1, 3 }); // 2: Sales, Feb, 4 and 4: Admin, Jan, 5
    FZib->HTML.clear();
    TCard* card = Card(QStringLiteral("<card>")
        + Report(QStringLiteral("<cross row='20' col='20'><x><i>q.mon</i></x><y><i>q.dept</i></y>"
                                "<z><i name='qty'>0</i></z></cross>"))
        + QStringLiteral("</card>"));
    card->RunState.SetDevice(QStringLiteral("SUB"));
    card->ParseBlock(card->MyTag);
    EXPECT_EQ(
        GridImage(card->CrossTab), Lines({ "|Feb|Jan|TOTAL", "Admin||5|5", "Sales|4||4", "TOTAL|4|5|9" }));
}

// The record dialog's Cancel stops the report after the current record: the cross-tab holds the
// records read until then.
TEST_P(CrossTabTest, CancelInTheRecordDialogKeepsTheRecordsRead)
{
    Probe = [this] {
        if (DataSet(QStringLiteral("q"))->RecNo() != 2)
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TMyDlg*>(window))
                dialog->CancelButton()->click();
    };
    TCard* card
        = Parse(Report(QStringLiteral("<cross row='20' col='20'><x><i>q.mon</i></x><y><i>q.dept</i></y>"
                                      "<z><i name='qty'>0</i></z></cross><![CDATA[$(probe)]]>"),
            QStringLiteral("dataset='q' dialog='dept'")));
    EXPECT_EQ(GridImage(card->CrossTab), Lines({ "|Feb|Jan|TOTAL", "Sales|4|3|7", "TOTAL|4|3|7" }));
}

// The tables, exactly: a block of rows split into column blocks of `col` - yTitle value columns, the
// last padded to full size, a page break before every table but the first, and one more "</table>".
TEST_P(CrossTabTest, WideTablesSplitIntoBlocks)
{
    Rows(std::vector<TSale>(Sales.begin(), Sales.begin() + 4));
    TCard* card = Parse(Report(
        QStringLiteral("<cross row='4' col='3'><x><i width='60'>q.mon</i></x><y><i width='80'>q.dept</i></y>"
                       "<z><i name='qty' format='%.1f'>0</i></z></cross>")));
    const QString head = QStringLiteral(
        "<table style=\"border-collapse: collapse\" bordercolor=\"175591\" border=\"1\" width=\"100%\">\r\n"
        "<tr>\r\n<th width=\"80\"><p>&nbsp;</p></th>\r\n");
    auto row = [](const char* title, const char* a, const char* b) {
        auto cell = [](const char* text) {
            return QStringLiteral("<td align=\"right\">")
                + (*text ? QString::fromLatin1(text) : QStringLiteral("<p>&nbsp;</p>"))
                + QStringLiteral("</td>\r\n");
        };
        return QStringLiteral("<tr>\r\n<th>") + QString::fromLatin1(title) + QStringLiteral("</th>\r\n")
            + cell(a) + cell(b) + QStringLiteral("</tr>\r\n");
    };
    const QString html = head
        + QStringLiteral("<th width=\"60\">Feb</th>\r\n<th width=\"60\">Jan</th>\r\n</tr>\r\n")
        + row("Admin", "", "5.0") + row("Sales", "4.0", "3.0") + row("TOTAL", "4.0", "8.0")
        + QStringLiteral("</table>\r\n") + Break + head
        + QStringLiteral("<th width=\"60\">TOTAL</th>\r\n<th width=\"60\"><p>&nbsp;</p></th>\r\n</tr>\r\n")
        + row("Admin", "5.0", "") + row("Sales", "7.0", "") + row("TOTAL", "12.0", "")
        + QStringLiteral("</table>\r\n</table>\r\n");
    EXPECT_EQ(FZib->HTML, html);
    EXPECT_FALSE(card->RunState.IsExit);

    // Two rows per table: two row blocks of two tables each, the last rows padded.
    card = Parse(Report(QStringLiteral("<cross row='3' col='3'><x><i>q.mon</i></x><y><i>q.dept</i></y>"
                                       "<z><i name='qty'>0</i></z></cross>")));
    EXPECT_EQ(FZib->HTML.count(QStringLiteral("<table ")), 4);
    EXPECT_EQ(FZib->HTML.count(Break), 3);
    EXPECT_EQ(FZib->HTML.count(QStringLiteral("<tr>")), 4 * 3);
    EXPECT_TRUE(FZib->HTML.endsWith(
        QStringLiteral("<tr>\r\n<th><p>&nbsp;</p></th>\r\n<td align=\"right\"><p>&nbsp;</p></td>\r\n"
                       "<td align=\"right\"><p>&nbsp;</p></td>\r\n</tr>\r\n</table>\r\n</table>\r\n")));
}

// Sizes that leave no room for a value beside the titles or pad the tables past what a cross-tab
// writes, and a format that takes no number, are refused with one message naming the element and its line;
// the report runs on to its end.
TEST_P(CrossTabTest, RefusedSizesAndFormatsWriteNoTables)
{
    struct TCase {
        const char* Name;
        const char* Attributes;
        const char* Format;
        const char* Message;
    };
    const TCase cases[] = {
        { "row not above the title row", "row='1' col='5'", "",
            "cross: row 1 must be above the 1 title rows and col 5 above the 2 title columns (line 7)" },
        { "col not above the title columns", "row='5' col='2'", "",
            "cross: row 5 must be above the 1 title rows and col 2 above the 2 title columns (line 7)" },
        { "tables too large to write", "row='100000000' col='5'", "",
            "cross: the tables would hold more than 4194304 cells (line 7)" },
        { "a format for integers", "row='5' col='5'", " format='%d'",
            "cross: Format '%d' invalid or incompatible with argument (line 7)" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCard* card = Parse(QStringLiteral("<report dataset='q'><group><cross %1 yy='7'><x><i>q.mon</i></x>"
                                           "<y><i>q.dept</i><i>q.emp</i></y><z><i name='qty'%2>0</i></z>"
                                           "</cross></group>end</report>")
                                .arg(QString::fromLatin1(c.Attributes), QString::fromLatin1(c.Format)));
        EXPECT_FALSE(card->RunState.IsExit);
        EXPECT_EQ(
            FZib->HTML, QStringLiteral("end<p>") + QString::fromLatin1(c.Message) + QStringLiteral("</p>"));
    }
}

// An item without content, an unknown field and an attribute that is no number stop the card with
// a message naming the element and its line.
TEST_P(CrossTabTest, BadItemsStopTheCardWithTheirLine)
{
    struct TCase {
        const char* Name;
        const char* Cross;
        const char* Message;
    };
    const TCase cases[] = {
        { "an item without content", "<x><i/></x>", "cross: <i> without content (line 3)" },
        { "an unknown field", "<y><i name='nosuch'>1</i></y>", "cross: Field 'nosuch' not found (line 3)" },
        { "a width that is no number", "<x><i width='wide'>1</i></x>",
            "cross: 'wide' is not a valid integer value (line 3)" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCard* card = Parse(Report(
            QStringLiteral("<cross row='5' col='5' yy='3'>%1</cross>").arg(QString::fromLatin1(c.Cross))));
        EXPECT_TRUE(card->RunState.IsExit);
        EXPECT_EQ(
            FZib->HTML, QStringLiteral("<p>") + QString::fromLatin1(c.Message) + QStringLiteral("</p>"));
    }
}

// Line input: each line is imported once, in the report's pass, and the cross-tab sums what was read.
TEST_P(CrossTabTest, LineInputImportsEachLineOnce)
{
    Exec(QStringLiteral("DELETE FROM sales"));
    QFile file(Path(QStringLiteral("in.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1Sales Jan 3\r\n2Admin Feb 5\r\n3Sales Feb 4\r\n");
    file.close();
    TCard* card = Card(
        Sql(QStringLiteral(
                "<card id='li' type='%1' io='I'><dbtable id='t' tablename='sales'/>"
                "<report dataset='t'><group><import><item field='id' pos='1' size='1'/>"
                "<item field='dept' pos='2' size='5'/><item field='mon' pos='8' size='3'/>"
                "<item field='qty' pos='12' size='1'/></import>"
                "<cross row='9' col='9'><x><i>t.mon</i></x><y><i>t.dept</i></y><z><i>t.qty</i></z></cross>"
                "</group></report></card>"))
            .arg(file.fileName()));
    card->Run(nullptr);
    EXPECT_EQ(
        GridImage(card->CrossTab), Lines({ "|Feb|Jan|TOTAL", "Admin|5||5", "Sales|4|3|7", "TOTAL|9|3|12" }));
    QSqlQuery count(FConnection->Database());
    ASSERT_TRUE(count.exec(Sql(QStringLiteral("SELECT COUNT(*) FROM sales"))));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, CrossTabTest, ::testing::Values(TBackend::SQLite, TBackend::MariaDb), BackendTitle);

// The demo's cross-tab on the demo database: the cities (sorted by strokes) with their subtotal rows
// and their customers after them, the quarter's three months whatever the orders hold, the totals
// column and row, in the print preview.
class CrossTabDemoTest : public CardTest { };

TEST_F(CrossTabDemoTest, DemoCrossTabSumsTheOrderLines)
{
    std::unique_ptr<TConnection> connection = ConnectSqlite(FDir.filePath(QStringLiteral("demo.db")));
    FZib->Connection = connection.get();
    FZib->FDriver = QStringLiteral("LOCAL");
    TCard* card = DemoCard(*connection, QStringLiteral("reports.wml"), QStringLiteral("crosstab"));
    ASSERT_NE(card, nullptr);
    int pages = 0;
    FUi.AnswerDialog([&](QDialog& dialog) {
        if (auto* preview = qobject_cast<TPreviewForm*>(&dialog))
            pages = preview->PageCount();
    });
    card->Run(nullptr);
    EXPECT_EQ(pages, 1);
    const QString& html = FZib->HTML;
    EXPECT_FALSE(html.contains(QStringLiteral(">@</font>"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("cross:"))) << html.toStdString();
    EXPECT_EQ(GridImage(card->CrossTab),
        Lines({ "||2024-01|2024-02|2024-03|TOTAL", //
            "台北|小計 Subtotal|||15400|15400", "台北|台北貿易股份有限公司|||15400|15400",
            "高雄|小計 Subtotal|||6000|6000", "高雄|高雄茶行|||6000|6000", //
            "TOTAL||||21400|21400" }));
    EXPECT_TRUE(html.contains(QStringLiteral("<td align=\"right\">21,400.00</td>")));
    // One table, as tall as the cross-tab.
    EXPECT_EQ(html.count(QStringLiteral("<table style=\"border-collapse: collapse\"")), 1);
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 6);
}

} // namespace
} // namespace Tarquil::Test
