/*
 * Checks the navigator and select elements, as live controls on a modal form and, for the
 * navigator, as pager text written by a statement card. The form tests inspect the controls in the
 * callback of RunForm, while the window is shown, and copy what they need into locals for the
 * checks that follow. Tests that go through several set-ups replace the runtime each time and must
 * give it its connection and driver again before they run a card.
 */
#include "controls/mydbctrls.h"
#include "controls/radiogroup.h"
#include "expr/myexp.h"
#include "inputfixture.h"
#include "platform/db/field.h"

#include <QRadioButton>
#include <QRegularExpression>

namespace Tarquil::Test {
namespace {

class SelectNavigatorTest : public FormDataTest {
protected:
    // The numbers of the pager's pages, the current one in brackets: "1 2 [3] 4".
    static QString Pages(const QString& html)
    {
        // The first alternative matches a linked page, the second a bare number directly before a
        // line end, which is the current page. The numbers in the pager's heading are followed by
        // other text and so do not match.
        static const QRegularExpression entry(
            QStringLiteral("<a href=\"\\?pg=(\\d+)\">(\\d+)</a>\r\n|(\\d+)\r\n"));
        QStringList pages;
        for (const QRegularExpressionMatch& match : entry.globalMatch(html)) {
            // Group 1 belongs to the link alternative, so it is empty just for the current page.
            if (match.captured(1).isEmpty())
                pages << QLatin1Char('[') + match.captured(3) + QLatin1Char(']');
            else
                pages << match.captured(1);
        }
        return pages.join(QLatin1Char(' '));
    }
    // Builds the expected text in the notation of Pages: Range(1, 4, 3) gives "1 2 [3] 4".
    static QString Range(int first, int last, int current)
    {
        QStringList pages;
        for (int k = first; k <= last; ++k)
            pages << (k == current ? QStringLiteral("[%1]").arg(k) : QString::number(k));
        return pages.join(QLatin1Char(' '));
    }
};

// The form's navigator: flat, hints by LANGUAGE (its value exact), the locate button always and the
// apply button under DBX, sized 560 x 40 by its rule.
TEST_P(SelectNavigatorTest, NavigatorHintsAndButtonsFollowTheSettings)
{
    struct TRow {
        const char* Language; // nullptr: none
        const char* Driver;
        const char* FirstHint;
        const char* LocateHint;
        int Buttons;
        int Width;
    };
    // "TW" gets the English hints, as does no language at all, because only the exact lower-case
    // value counts. The width is a whole number of pixels for each button: 560 / 11 is 50, and 11
    // x 50 = 550; 560 / 12 is 46, and 12 x 46 = 552.
    const TRow rows[] = {
        { "tw", "LOCAL", "首筆", "尋找", 11, 550 },
        { "TW", "LOCAL", "First", "Find", 11, 550 },
        { "cn", "LOCAL", "首笔", "寻找", 11, 550 },
        { nullptr, "LOCAL", "First", "Find", 11, 550 },
        { "en", "DBX", "First", "Find", 12, 552 },
    };
    for (const TRow& row : rows) {
        FZib = std::make_unique<TZib>();
        FZib->Connection = row.Driver == std::string("DBX") ? nullptr : FConnection.get();
        FZib->FDriver = QString::fromLatin1(row.Driver);
        Settings().SetText(FSettings);
        // The language is added after SetText has loaded the common settings, so that the row's
        // own value is the one in force.
        if (row.Language != nullptr)
            Settings().SetValues(QStringLiteral("language"), QString::fromLatin1(row.Language));
        QString first, locate;
        int buttons = 0;
        QSize size;
        bool flat = false, showHint = false, apply = false;
        // The DBX row has no connection, so it declares no table and its navigator stands outside
        // any data source.
        const QString data = row.Driver == std::string("DBX")
            ? QString()
            : QStringLiteral("<dbtable name='c' tablename='client'/><datasource name='ds' dataset='c'>");
        ASSERT_TRUE(RunForm(data + QStringLiteral("<navigator/>") + (data.isEmpty() ? "" : "</datasource>"),
            [&](QDialog& form) {
                auto* navigator = form.findChild<TDBNavigator*>();
                ASSERT_NE(navigator, nullptr);
                first = navigator->Button(nbFirst)->Hint();
                // The locate button sits in the place of nbCancelUpdates and is found under that
                // name.
                locate = navigator->Button(nbCancelUpdates)->Hint();
                // isVisibleTo tells whether a button would show when the navigator does, so the
                // count does not depend on the state of the window.
                for (int b = 0; b < NavButtonCount; ++b)
                    buttons += navigator->Button(TNavigateBtn(b))->isVisibleTo(navigator) ? 1 : 0;
                apply = navigator->Button(nbApplyUpdates)->isVisibleTo(navigator);
                size = navigator->size();
                flat = navigator->Flat();
                showHint = navigator->ShowHint();
            }))
            << row.Language;
        EXPECT_EQ(first, QString::fromUtf8(row.FirstHint)) << row.Language;
        EXPECT_EQ(locate, QString::fromUtf8(row.LocateHint)) << row.Language;
        EXPECT_EQ(buttons, row.Buttons) << row.Language;
        // The apply button is the twelfth: a row that expects 11 buttons expects it hidden.
        EXPECT_EQ(apply, row.Buttons == 12) << row.Language;
        EXPECT_EQ(size, QSize(row.Width, 40)) << row.Language;
        EXPECT_TRUE(flat && showHint) << row.Language;
    }
}

// A form's navigator serves the current data source; a `datasource` attribute is read, ignored and
// logged.
TEST_P(SelectNavigatorTest, NavigatorServesTheCurrentDataSource)
{
    // The navigator stands inside dsC but names dsO, so the two candidates differ and the pointer
    // comparison shows which one it took.
    TDataSource* served = nullptr;
    TDataSource* current = nullptr;
    ASSERT_TRUE(
        RunForm(QStringLiteral("<dbtable name='c' tablename='client'/><dbtable name='o' tablename='ord'/>"
                               "<datasource name='dsO' dataset='o'/>"
                               "<datasource name='dsC' dataset='c'>"
                               "<navigator datasource='dsO' yy='4'/></datasource>"),
            [&](QDialog& form) {
                served = form.findChild<TDBNavigator*>()->DataSource();
                current = qobject_cast<TDataSource*>(
                    FZib->DataSources.Objects(FZib->DataSources.IndexOf(QStringLiteral("dsC"))));
            }));
    // Checked by itself, since two null pointers would pass the comparison below.
    EXPECT_NE(served, nullptr);
    EXPECT_EQ(served, current);
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("000004=navigator: datasource dsO is ignored; it serves the current data source")));
}

// Outside the form a navigator writes the pager of its dataset from the record count alone: the
// cursor stays and no scroll event runs.
TEST_P(SelectNavigatorTest, PagerListsTheNeighbouringPages)
{
    struct TRow {
        int Records, Line, Page;
        QString Pages;
    };
    // The list holds at most 20 pages and starts ten before the current one: page 50 of 100 gives
    // 40 to 59. Near the end it is pushed back to keep its length, so page 95 gives 81 to 100.
    // Near the start it begins at 1, and 150 records at 10 a page make 15 pages, all of them
    // listed.
    const TRow rows[] = {
        { 95, 10, 3, Range(1, 10, 3) },
        { 1000, 10, 50, Range(40, 59, 50) },
        { 1000, 10, 95, Range(81, 100, 95) },
        { 150, 10, 5, Range(1, 15, 5) },
        { 95, 10, 1, Range(1, 10, 1) },
    };
    for (const TRow& row : rows) {
        FZib = std::make_unique<TZib>();
        FZib->Connection = FConnection.get();
        FZib->FDriver = QStringLiteral("LOCAL");
        // The recursive query yields the numbers from 1 up to the record count without needing a
        // table. scrolls is set to 0 after the query element, so scroll events from opening it do
        // not count, and n.i is read on both sides of the navigator to show whether the cursor
        // moved.
        const QString html = RunDocument(
            QStringLiteral("<wml><card type='SUB'>"
                           "<dbquery name='n'>WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r"
                           " WHERE i &lt; %1) SELECT i FROM r<onevent type='afterscroll'>"
                           "<setvar name='scrolls' value='scrolls + 1'/></onevent></dbquery>"
                           "<setvar name='scrolls' value='0'/><setvar name='before' value='n.i'/>"
                           "<navigator dataset='n' page='%2' line='%3'/>"
                           "<setvar name='after' value='n.i'/></card></wml>")
                .arg(row.Records)
                .arg(row.Page)
                .arg(row.Line));
        // The page count is rounded up: 95 records at 10 a page give (95 + 9) / 10 = 10 pages, the
        // last one with 5 records.
        const QString head = QStringLiteral("[共 %1 筆資料, 頁 %2 之 %3] ")
                                 .arg(row.Records)
                                 .arg(row.Page)
                                 .arg((row.Records + row.Line - 1) / row.Line);
        EXPECT_TRUE(html.startsWith(head)) << html.toStdString();
        EXPECT_EQ(Pages(html), row.Pages) << row.Records << " " << row.Page;
        EXPECT_EQ(Var(QStringLiteral("scrolls")).AsInteger(), 0);
        EXPECT_EQ(Var(QStringLiteral("after")).AsInteger(), Var(QStringLiteral("before")).AsInteger());
    }
    // The first row exactly.
    FZib = std::make_unique<TZib>();
    FZib->Connection = FConnection.get();
    FZib->FDriver = QStringLiteral("LOCAL");
    // Pages() picks out only the numbers, so one pager is also compared as a whole, with its links
    // and line ends. The current page 3 is plain text, and the loop adds pages 4 to 10.
    QString expected = QStringLiteral(
        "[共 95 筆資料, 頁 3 之 10] <a href=\"?pg=1\">1</a>\r\n<a href=\"?pg=2\">2</a>\r\n3\r\n");
    for (int k = 4; k <= 10; ++k)
        expected += QStringLiteral("<a href=\"?pg=%1\">%1</a>\r\n").arg(k);
    EXPECT_EQ(RunDocument(QStringLiteral("<wml><card type='SUB'>"
                                         "<dbquery name='n'>WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL"
                                         " SELECT i + 1 FROM r WHERE i &lt; 95) SELECT i FROM r</dbquery>"
                                         "<navigator dataset='n' page='3' line='10'/></card></wml>")),
        expected);
}

// A pager without a registered dataset says so; one of no lines per page writes nothing.
TEST_P(SelectNavigatorTest, PagerWithoutDataSetOrLines)
{
    EXPECT_EQ(RunDocument(QStringLiteral("<wml><card type='SUB'><navigator dataset='nope' page='1' line='10' "
                                         "yy='3'/></card></wml>")),
        QStringLiteral("<p>dataset not found: nope (line 3)</p>"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("000003=dataset not found: nope (line 3)")));
    FZib = std::make_unique<TZib>();
    FZib->Connection = FConnection.get();
    FZib->FDriver = QStringLiteral("LOCAL");
    // With 0 lines a page there is no page count, as it would mean dividing by zero. Zero and
    // negative values both leave the output empty, without a message.
    for (const char* line : { "0", "-2" })
        EXPECT_EQ(RunDocument(QStringLiteral("<wml><card type='SUB'><dbtable name='c' tablename='client'/>"
                                             "<navigator dataset='c' page='1' line='%1'/></card></wml>")
                                  .arg(QString::fromLatin1(line))
                                  .replace(QStringLiteral("client"), Table("client"))),
            QString())
            << line;
}

// A bound group: one column an option, an option without a value repeating the one before, the
// chosen option's value written into the field.
TEST_P(SelectNavigatorTest, BoundSelectRepeatsTheValueBefore)
{
    QStringList values;
    int columns = 0;
    QString written, shownTitle;
    ASSERT_TRUE(
        RunForm(QStringLiteral("<dbtable name='it' tablename='item'/><datasource name='ds' dataset='it'>"
                               "<select name='g' field='vip' title='VIP' width='300' height='50'>"
                               "<option value='1'>one</option><option>none</option><!-- a note -->"
                               "<option value='3'>three</option></select>"
                               "<select name='missing' field='nothere'><option>x</option></select>"
                               "</datasource>"),
            [&](QDialog& form) {
                // A bound group is found by the name attribute of its select element.
                auto* group = form.findChild<TDBRadioGroup*>(QStringLiteral("g"));
                ASSERT_NE(group, nullptr);
                values = group->Values();
                columns = group->Columns();
                shownTitle = group->Caption();
                // Button 1 is the option "none", which has no value of its own and carries the 1
                // of the option before it, so 1 is what the click writes into the field.
                group->Button(1)->click();
                written = DataSet(QStringLiteral("it"))->FieldByName(QStringLiteral("vip"))->AsString();
                // Drops the edit that the click began, once its value has been read.
                DataSet(QStringLiteral("it"))->Cancel();
                // A select whose field does not exist creates no control at all.
                EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("missing")), nullptr);
            }));
    // The XML comment between the options counts as none of them: three options give three values
    // and three columns.
    EXPECT_EQ(values, QStringList({ "1", "1", "3" }));
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(shownTitle, QStringLiteral("VIP"));
    EXPECT_EQ(written, QStringLiteral("1"));
    EXPECT_EQ(Shown(QStringLiteral("message")), 0) << "a field not found is skipped silently";
}

// An unbound group: one value an option, its caption where it has none; it starts on its first
// option with the variable holding that value, and leaving it stores the chosen one.
TEST_P(SelectNavigatorTest, UnboundSelectStoresTheChosenValue)
{
    QStringList values, stored;
    int selected = -1;
    ASSERT_TRUE(RunForm(QStringLiteral("<select name='s' width='300' height='50'>"
                                       "<option value='a'>A</option><!-- not an option --><option>B</option>"
                                       "<option value='c'>C</option></select>"
                                       "<select field='x'><option>y</option></select><input name='after'/>"),
        [&](QDialog& form) {
            auto* group = form.findChild<TRadioGroup*>(QStringLiteral("s"));
            ASSERT_NE(group, nullptr);
            values = group->Values();
            selected = group->ItemIndex();
            // Read before anything is chosen: the variable already holds the first option's value.
            stored << Var(QStringLiteral("s")).AsString();
            for (int i : { 1, 2 }) {
                group->SetItemIndex(i);
                // Called directly in place of moving the focus away, which is the moment the
                // chosen value is stored.
                FCard->DoEditExit(group);
                stored << Var(QStringLiteral("s")).AsString();
            }
            // The select before this input fails for want of a data source, yet the input is still
            // created.
            EXPECT_NE(form.findChild<QWidget*>(QStringLiteral("after")), nullptr) << "the card goes on";
        }));
    // The second option has no value attribute, so its caption B serves as the value; in a bound
    // group it would repeat "a".
    EXPECT_EQ(values, QStringList({ "a", "B", "c" }));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(stored, QStringList({ "a", "B", "c" }));
    ASSERT_EQ(Shown(QStringLiteral("message")), 1);
    EXPECT_EQ(
        FUi.Shown()[0].Text, QStringLiteral("select of field x stands outside every datasource (line 0)"));
}

// The tests above take the backend as their parameter and run only for the values listed here.
INSTANTIATE_TEST_SUITE_P(SQLite, SelectNavigatorTest, ::testing::Values(TBackend::SQLite), BackendTitle);

} // namespace
} // namespace Tarquil::Test
