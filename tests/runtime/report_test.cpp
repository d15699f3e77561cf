#include "cardfixture.h"
#include "controls/mydbgrids.h"
#include "expr/myexp.h"
#include "forms/MyPrgres.h"
#include "forms/PreviewForm.h"
#include "forms/PrintStatusForm.h"
#include "platform/db/bookmarklist.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/print/printer.h"
#include "platform/rtl/exceptions.h"
#include "platform/xml/xmldocument.h"
#include "printtestutil.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

namespace Tarquil::Test {
namespace {

// One record of the report's table.
struct TRow {
    int Id;
    const char* Grp;
    const char* Sub;
};

// The blocks of a report that write what they are: the report header (RH) and footer (RF), the page
// header (PH) and footer (PF), a level's header (H) and footer (F) with its value, a record (R) with
// its id, each followed by "|".
QString Text(const QString& text)
{
    return QStringLiteral("<![CDATA[") + text + QStringLiteral("|]]>");
}
QString Record(const QString& extra = {})
{
    return QStringLiteral("<group>") + Text(QStringLiteral("R$q.id")) + extra + QStringLiteral("</group>");
}
// A level whose header and footer write the value of `shown` (by default its change expression).
QString Level(const QString& change, const QString& inner, const QString& attributes = {}, QString shown = {})
{
    if (shown.isEmpty())
        shown = change;
    return QStringLiteral("<group change=\"%1\"%2>").arg(change, attributes)
        + Text(QStringLiteral("H$(%1)").arg(shown)) + inner + Text(QStringLiteral("F$(%1)").arg(shown))
        + QStringLiteral("</group>");
}
QString Report(const QString& inner, const QString& attributes = QStringLiteral("dataset='q'"))
{
    return QStringLiteral("<report %1>").arg(attributes) + Text(QStringLiteral("RH"))
        + QStringLiteral("<page>") + Text(QStringLiteral("PH")) + inner + Text(QStringLiteral("PF"))
        + QStringLiteral("</page>") + Text(QStringLiteral("RF")) + QStringLiteral("</report>");
}

const QString Break = QStringLiteral("<div style=\"page-break-after: always\"></div>\r\n");

// A report card's runtime on a SQLite table `rep` (id, grp, sub).
class ReportTest : public CardTest {
protected:
    ReportTest()
    {
        FConnection = ConnectSqlite(FDir.filePath(QStringLiteral("report.db")));
        // The rows of each case are written often; none needs to outlive the test.
        FConnection->ExecDirect(QStringLiteral("PRAGMA synchronous = OFF"));
        FConnection->ExecDirect(QStringLiteral(
            "CREATE TABLE rep (id INTEGER PRIMARY KEY, grp VARCHAR(20) NOT NULL, sub VARCHAR(20))"));
        FZib->Connection = FConnection.get();
        FZib->FDriver = QStringLiteral("LOCAL");
    }
    // The runtime's datasets go before their connection.
    ~ReportTest() override { FZib.reset(); }

    void Rows(const std::vector<TRow>& rows)
    {
        FConnection->ExecDirect(QStringLiteral("DELETE FROM rep"));
        for (const TRow& row : rows)
            FConnection->ExecDirect(QStringLiteral("INSERT INTO rep VALUES (%1, '%2', '%3')")
                                        .arg(row.Id)
                                        .arg(QString::fromUtf8(row.Grp), QString::fromUtf8(row.Sub)));
    }
    // Runs a card of the given attributes whose body opens `q` over the table, then holds `body`;
    // returns the HTML output.
    QString Run(const QString& body, const QString& attributes = QStringLiteral("type='PRV'"))
    {
        FCard = Card(
            QStringLiteral("<card id='r' %1><dbquery id='q'>SELECT * FROM rep ORDER BY id</dbquery>%2</card>")
                .arg(attributes, body));
        FCard->Run(nullptr);
        return FZib->HTML;
    }
    // The body's statements on a card of the device, outside a run: the datasets stay registered.
    TCard* Parse(const QString& body, const QString& device = QStringLiteral("SUB"))
    {
        TCard* card = Card(QStringLiteral("<card>") + body + QStringLiteral("</card>"));
        card->RunState.SetDevice(device);
        card->ParseBlock(card->MyTag);
        return card;
    }
    TDataSet* DataSet(const QString& name) const
    {
        const int index = FZib->DataSets.IndexOf(name);
        return index >= 0 ? qobject_cast<TDataSet*>(FZib->DataSets.Objects(index)) : nullptr;
    }
    int Dialogs() const
    {
        int dialogs = 0;
        for (const TUiShown& shown : FUi.Shown())
            dialogs += shown.Kind == QStringLiteral("dialog");
        return dialogs;
    }
    static TMyDlg* RecordDialog()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TMyDlg*>(window))
                return dialog;
        return nullptr;
    }

    std::unique_ptr<TConnection> FConnection;
    TCard* FCard = nullptr;
};

const std::vector<TRow> AAB = { { 1, "A", "x" }, { 2, "A", "x" }, { 3, "B", "x" } };

// Headers, records and footers in the order the group values ask for.
TEST_F(ReportTest, GroupsPrintTheirHeadersAndFootersWhereTheirValuesChange)
{
    struct TCase {
        const char* Name;
        std::vector<TRow> Rows;
        QString Body;
        const char* Html;
    };
    const QString oneLevel = Report(Level(QStringLiteral("q.grp"), Record()));
    const QString twoLevels
        = Report(Level(QStringLiteral("q.grp"), Level(QStringLiteral("q.sub"), Record())));
    const QString closeFirst = Text(QStringLiteral("$(probe)"));
    const TCase cases[] = {
        { "an empty open dataset prints nothing", {}, oneLevel, "" },
        { "A, A, B", AAB, oneLevel, "RH|PH|HA|R1|R2|FA|HB|R3|FB|PF|RF|" },
        { "an outer change reprints the inner headers and footers",
            { { 1, "A", "x" }, { 2, "A", "y" }, { 3, "B", "y" } }, twoLevels,
            "RH|PH|HA|Hx|R1|Fx|Hy|R2|Fy|FA|HB|Hy|R3|Fy|FB|PF|RF|" },
        { "an empty first value prints no first header", { { 1, "", "x" }, { 2, "", "x" }, { 3, "B", "x" } },
            oneLevel, "RH|PH|R1|R2|F|HB|R3|FB|PF|RF|" },
        { "a dataset that is not open makes one pass", AAB,
            closeFirst
                + Report(Level(QStringLiteral("'k'"),
                    QStringLiteral("<group>") + Text(QStringLiteral("R")) + QStringLiteral("</group>"))),
            "|RH|PH|Hk|R|Fk|PF|RF|" },
        { "without a group: the whole block once, on the first record", AAB,
            Report(Text(QStringLiteral("R$q.id"))), "RH|PH|R1|PF|RF|" },
        { "newpage on a level breaks before each header but the first", AAB,
            Report(Level(QStringLiteral("q.grp"), Record(), QStringLiteral(" newpage=''"))),
            "RH|PH|HA|R1|R2|FA|PF|\x01PH|HB|R3|FB|PF|RF|" },
        { "a newpage element inside the record runs the page footer and header", AAB,
            Report(Level(QStringLiteral("q.grp"), Record(QStringLiteral("<newpage cnd='q.id = 2'/>")))),
            "RH|PH|HA|R1|R2|PF|\x01PH|FA|HB|R3|FB|PF|RF|" },
        { "a page break inside the page footer breaks without recursing", AAB,
            QStringLiteral("<report dataset='q'><page>") + Text(QStringLiteral("PH"))
                + Level(QStringLiteral("q.grp"), Record(QStringLiteral("<newpage cnd='q.id = 1'/>")))
                + Text(QStringLiteral("PF")) + QStringLiteral("<newpage cnd='q.id = 1'/></page></report>"),
            "PH|HA|R1|PF|\x01\x01PH|R2|FA|HB|R3|FB|PF|" },
        { "a change holding $ compares what it read at the start", AAB,
            QStringLiteral("<setvar name='by' value=\"'grp'\"/>")
                + Report(Level(QStringLiteral("q.$by"),
                    Record(QStringLiteral("<setvar name='by' value=\"'id'\"/>")), {},
                    QStringLiteral("q.grp"))),
            "RH|PH|HA|R1|R2|FA|HB|R3|FB|PF|RF|" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Rows(c.Rows);
        Probe = [this] { DataSet(QStringLiteral("q"))->Close(); };
        QString html = Run(c.Body);
        html.replace(Break, QStringLiteral("\x01"));
        EXPECT_EQ(html, QString::fromUtf8(c.Html));
        EXPECT_FALSE(FCard->RunState.IsExit);
        EXPECT_EQ(FCard->FGrp.Count(), 0);
    }
    EXPECT_TRUE(LogText().contains(QStringLiteral("report without group")));

    // The last report's page element stays for later page breaks, until its document goes.
    EXPECT_NE(FZib->Page.Pager, nullptr);
    FZib->LoadFromString(QStringLiteral("<wml/>"));
    EXPECT_EQ(FZib->Page.Pager, nullptr);
}

// A level's footer is evaluated on the group's last record; the card's dataset is the report's, and
// its position is where the run ended.
TEST_F(ReportTest, FootersSeeTheGroupsLastRecord)
{
    Rows(AAB);
    TCard* card = Parse(QStringLiteral("<dbquery id='q'>SELECT * FROM rep ORDER BY id</dbquery>")
        + Report(Level(QStringLiteral("q.grp"), Record())
                     .replace(QStringLiteral("F$(q.grp)"), QStringLiteral("F$q.grp$q.id"))));
    EXPECT_EQ(FZib->HTML, QStringLiteral("RH|PH|HA|R1|R2|FA2|HB|R3|FB3|PF|RF|"));
    EXPECT_EQ(card->DataSet.data(), DataSet(QStringLiteral("q")));
    EXPECT_EQ(DataSet(QStringLiteral("q"))->RecNo(), 3);
}

// With rows selected in the dataset's grid, the report prints exactly those, and the current row
// comes back afterwards.
TEST_F(ReportTest, SelectedGridRowsOnlyAndThePositionComesBack)
{
    Rows({ { 1, "A", "x" }, { 2, "A", "x" }, { 3, "B", "x" }, { 4, "B", "x" } });
    Parse(QStringLiteral("<dbquery id='q'>SELECT * FROM rep ORDER BY id</dbquery>"));
    TDataSet* q = DataSet(QStringLiteral("q"));
    ASSERT_NE(q, nullptr);
    TSelectedGrid grid(q, { 1, 3 });
    ASSERT_EQ(grid.Grid.SelectedRows().Count(), 2);
    q->SetRecNo(3);
    FZib->HTML.clear();
    Parse(Report(Level(QStringLiteral("q.grp"), Record())));
    EXPECT_EQ(FZib->HTML, QStringLiteral("RH|PH|HA|R2|FA|HB|R4|FB|PF|RF|"));
    EXPECT_EQ(q->RecNo(), 3);
    EXPECT_TRUE(FZib->Page.Pager != nullptr);

    // Also when the run ends with an error.
    FZib->HTML.clear();
    q->SetRecNo(1);
    EXPECT_THROW(Parse(Report(Level(QStringLiteral("q.grp"),
                     Record(QStringLiteral("<setvar name='n' value=\"'a' * 2\"/>"))))),
        Exception);
    EXPECT_EQ(q->RecNo(), 1);
}

// The record dialog: a line per field token, blue labels with the texts of the current record beside
// them, and a Cancel that stops the report after the current record, its footers and suffix printed.
TEST_F(ReportTest, RecordDialogShowsTheRecordAndItsCancelStopsTheRun)
{
    Rows(AAB);
    struct TSeen {
        QSize Size;
        QStringList Labels;
        QString Text;
        QColor Color;
    } seen;
    Probe = [&] {
        TMyDlg* dialog = RecordDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        if (FZib->Evaluator()->GetVar(QStringLiteral("N")).AsInteger() != 2)
            return;
        seen.Size = dialog->size();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().endsWith(QLatin1Char(':'))) {
                seen.Labels.append(label->text());
                seen.Color = label->palette().color(QPalette::WindowText);
            } else {
                seen.Text += label->text() + QLatin1Char(';');
            }
        }
        dialog->CancelButton()->click();
    };
    const QString body = Report(
        Level(QStringLiteral("q.grp"),
            Record(QStringLiteral("<setvar name='n' value='n + 1'/>") + Text(QStringLiteral("$(probe)")))),
        QStringLiteral("dataset='q' dialog='grp;nosuch;id'"));
    EXPECT_EQ(Run(QStringLiteral("<setvar name='n' value='0'/>") + body),
        QStringLiteral("RH|PH|HA|R1||R2||FA|PF|RF|"));
    EXPECT_EQ(seen.Labels, QStringList({ QStringLiteral("grp:"), QStringLiteral("id:") }));
    EXPECT_EQ(seen.Text, QStringLiteral("A;2;"));
    EXPECT_EQ(seen.Color, QColor(Qt::blue));
    const QFont font = TCard::BaseFont(*FZib);
    EXPECT_EQ(seen.Size.height(), (TCard::TextHeight(font, QStringLiteral("0")) + 5) * 3 + 70);
    EXPECT_GE(seen.Size.width(), 200);
    EXPECT_EQ(RecordDialog(), nullptr);
    EXPECT_EQ(FCard->Report.MyDlg, nullptr);

    // A narrow dialog is 160 wide.
    Probe = [&] { seen.Size = RecordDialog()->size(); };
    Run(Report(Record(Text(QStringLiteral("$(probe)"))), QStringLiteral("dataset='q' dialog='nosuch'")));
    EXPECT_EQ(seen.Size.width(), 160);
}

// An error inside the report unwinds it: the group switch, the levels and the record dialog are as
// they were before it began.
TEST_F(ReportTest, AnErrorInTheRecordBlockRestoresTheCard)
{
    Rows(AAB);
    TCard* card = Parse(QStringLiteral("<dbquery id='q'>SELECT * FROM rep ORDER BY id</dbquery>"));
    FDocs.push_back(std::make_unique<TXmlDocument>());
    FDocs.back()->LoadFromString(
        Report(Level(QStringLiteral("q.grp"), Record(QStringLiteral("<setvar name='n' value=\"'a' * 2\"/>"))),
            QStringLiteral("dataset='q' dialog='grp'")));
    card->RunState.Enable = false;
    EXPECT_THROW(card->_report(FDocs.back()->DocumentElement()), Exception);
    EXPECT_FALSE(card->RunState.Enable);
    EXPECT_EQ(card->FGrp.Count(), 0);
    EXPECT_EQ(card->Report.MyDlg, nullptr);
    EXPECT_EQ(RecordDialog(), nullptr);
    EXPECT_TRUE(FZib->HTML.startsWith(QStringLiteral("RH|PH|HA|R1|")));
}

// An unknown dataset stops the card with one message, shown as the device shows failures.
TEST_F(ReportTest, UnknownDataSetStopsTheCardWithOneMessage)
{
    for (const char* device : { "ZIB", "PRV" }) {
        SCOPED_TRACE(device);
        FZib->HTML.clear();
        const qsizetype shown = FUi.Shown().size();
        TCard* card = Parse(QStringLiteral("<report dataset='nope' yy='7'>") + Text(QStringLiteral("RH"))
                + QStringLiteral("</report>") + Text(QStringLiteral("after")),
            QString::fromLatin1(device));
        EXPECT_TRUE(card->RunState.IsExit);
        EXPECT_EQ(FZib->Error(), QStringLiteral("dataset not found: nope"));
        const QString message = QStringLiteral("dataset not found: nope (line 7)");
        if (card->FormMode()) {
            ASSERT_EQ(FUi.Shown().size(), shown + 1);
            EXPECT_EQ(FUi.Shown().back().Text, message);
            EXPECT_EQ(FZib->HTML, QString());
        } else {
            EXPECT_EQ(FUi.Shown().size(), shown);
            EXPECT_EQ(FZib->HTML, QStringLiteral("<p>") + message + QStringLiteral("</p>"));
        }
    }
}

// Line input: a record per line of the card's file; the footers print once, at the end. A record block
// that reads no line goes on at the next one.
TEST_F(ReportTest, LineInputPrintsTheFootersOnceAtTheEnd)
{
    QFile file(FDir.filePath(QStringLiteral("in.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a\r\nb\r\nc\r\n");
    file.close();
    const QString body = QStringLiteral("<setvar name='n' value='0'/>")
        + Report(Level(QStringLiteral("n"),
            QStringLiteral("<group>") + Text(QStringLiteral("R"))
                + QStringLiteral("<setvar name='n' value='n + 1'/></group>")));
    const QString html = Run(body, QStringLiteral("type='%1' io='I'").arg(file.fileName()));
    EXPECT_EQ(html, QStringLiteral("RH|PH|H0|R|H1|R|H2|R|F3|PF|RF|"));
    EXPECT_EQ(LogText().count(QStringLiteral("the record block read no line")), 1);
}

// "PRV": the report's pages in the preview, shown once; a Cancel while its pages are formatted
// shows nothing.
TEST_F(ReportTest, PreviewShowsTheReportsPagesUnlessFormattingIsCancelled)
{
    Rows(AAB);
    const QString body = Report(Level(QStringLiteral("q.grp"), Record(), QStringLiteral(" newpage=''")));
    int pages = 0;
    FUi.AnswerDialog([&](QDialog& dialog) {
        auto* preview = qobject_cast<TPreviewForm*>(&dialog);
        ASSERT_NE(preview, nullptr);
        pages = preview->PageCount();
        preview->CloseBut->click();
    });
    Run(body);
    EXPECT_EQ(Dialogs(), 1);
    EXPECT_EQ(pages, 2);

    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* status = qobject_cast<TPrnStatusForm*>(window); status && status->isVisible())
                status->CancelButton->click();
    });
    cancel.start(0);
    Run(body);
    cancel.stop();
    EXPECT_EQ(Dialogs(), 1);
}

// "PRN": every page, from the first to the count, into the PDF file.
TEST_F(ReportTest, PrintWritesEveryPage)
{
    Rows({ { 1, "A", "x" }, { 2, "B", "x" }, { 3, "C", "x" } });
    Run(Report(Level(QStringLiteral("q.grp"), Record(), QStringLiteral(" newpage=''"))),
        QStringLiteral("type='PRN'"));
    EXPECT_EQ(PrintCheck::PdfPageCount(Printer().PdfFileName), 3);
}

// The demo's report on the demo database: a page per customer, its orders with their lines and
// subtotals, the page number in the page header and footer, and the record dialog while it runs.
TEST_F(ReportTest, DemoReportPrintsEachCustomerOnAPage)
{
    TCard* card = DemoCard(*FConnection, QStringLiteral("reports.wml"), QStringLiteral("orders"));
    ASSERT_NE(card, nullptr);
    QStringList dialog;
    Probe = {};
    int pages = 0;
    FUi.AnswerDialog([&](QDialog& preview) {
        pages = qobject_cast<TPreviewForm*>(&preview)->PageCount();
        if (TMyDlg* records = RecordDialog())
            dialog.append(records->windowTitle());
    });
    card->Run(nullptr);
    const QString& html = FZib->HTML;
    EXPECT_FALSE(html.contains(QStringLiteral(">@</font>"))) << html.toStdString();
    // Two customers with orders: one page break, with the page footer before it and the header after.
    EXPECT_EQ(html.count(Break), 1);
    for (const char* text : { "台北貿易股份有限公司", "高雄茶行", "第 1 頁 Page 1",
             "— 第 1 頁 · Page 1 —</font></p><div", "— 第 2 頁 · Page 2 —", "8,400.00", "7,000.00",
             "Customer total：<b>15,400.00</b>", "Grand total：<b>21,400.00</b>" })
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text << "\n" << html.toStdString();
    EXPECT_GE(pages, 2);
    EXPECT_TRUE(dialog.isEmpty()); // freed before the preview
}

} // namespace
} // namespace Tarquil::Test
