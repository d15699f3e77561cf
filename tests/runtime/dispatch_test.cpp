#include "expr/myexp.h"
#include "platform/xml/xmldocument.h"
#include "runtimefixture.h"

#include <QFontMetrics>

namespace Tarquil::Test {
namespace {

using DispatchTest = RuntimeTest;

// One row of the table below. Device becomes the card's type attribute and Body is pasted into the
// document unescaped, so it must be well-formed XML content. Name appears only in the failure
// trace.
struct TBlockCase {
    const char* Name;
    const char* Device;
    const char* Body; // the card's content
    const char* Html;
};

TEST_F(DispatchTest, BlocksAndPassThrough)
{
    // Two rows need tracing. In "group switches" the first group turns output off, so its own
    // child and the following b are lost, and the second turns it on again before c. In "table
    // runs after group" output is off when the table starts, so its opening tag is missing, but
    // its children still run: the inner group turns output on, and b and the closing tag appear.
    const TBlockCase cases[] = {
        { "label is a handler", "SUB", "<label>t</label>", "t" },
        { "names are exact", "SUB", "<Label class='c'>t</Label>", "<Label class=\"c\">t</Label>" },
        { "pass-through drops yy", "PRV", "<x yy='3' class='k' v='$(1+1)'>t</x>",
            "<x class=\"k\" v=\"2\">t</x>" },
        { "no children: self-closed", "SUB", "<hr size='1'/>", "<hr size=\"1\"/>" },
        { "children run as statements", "SUB", "<div><span>a</span><![CDATA[b]]></div>",
            "<div><span>a</span>b</div>" },
        { "form mode ignores pass-through and its children", "ZIB", "<div><![CDATA[b]]></div><hr/>", "" },
        { "comments skipped", "SUB", "a<!-- c -->b", "ab" },
        { "CDATA interpolated in form mode", "ZIB", "<![CDATA[<b>$(1+1)</b>]]>", "<b>2</b>" },
        { "form mode: text adds no output", "ZIB", "text", "" },
        { "group switches", "SUB", "a<group><b>x</b></group>b<group/>c", "ac" },
        { "table runs after group", "SUB", "<group/>a<table><group/>b</table>", "b</table>\r\n" },
        { "p copied in HTML mode", "SUB", "<p>a</p>", "<p>a</p>" },
        { "page in a sub card", "SUB", "<page>1</page><page>2</page>",
            "1<div style=\"page-break-after: always\"></div>\r\n2" },
        { "a page while disabled counts nothing", "SUB", "<group/><page>1</page>", "" },
    };
    for (const TBlockCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new runtime for each row keeps the HTML and page count of one row out of the next.
        FZib = std::make_unique<TZib>();
        // The two-argument form of arg() fills both markers in one pass, so a percent sign and
        // digit inside Body would not be taken for a marker.
        QString doc = QStringLiteral("<deck><card type='%1'>%2</card></deck>")
                          .arg(QString::fromUtf8(c.Device), QString::fromUtf8(c.Body));
        EXPECT_EQ(RunDocument(doc), QString::fromUtf8(c.Html));
    }
}

// The device chooses the output mode once; markup without a handler shows what HTML output is.
TEST_F(DispatchTest, EveryModeButTheFormIsHtmlOutput)
{
    struct TCase {
        const char* Device;
        TOutputMode Mode;
        bool Html;
    } const cases[] = {
        { "ZIB", TOutputMode::Form, false },
        { "SUB", TOutputMode::Statements, true },
        { "PRV", TOutputMode::Preview, true },
        { "PRN", TOutputMode::Print, true },
        { "XLS", TOutputMode::Sheet, true },
        { "OUT.TXT", TOutputMode::TextFile, true },
        { "zib", TOutputMode::TextFile, true }, // devices arrive upper-cased
        { "", TOutputMode::TextFile, true },
    };
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<hr size='2'/>"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Device);
        EXPECT_EQ(OutputModeOf(QString::fromLatin1(c.Device)), c.Mode);
        EXPECT_EQ(IsHtmlOutput(c.Mode), c.Html);
        TCard* card = NewCard(QString::fromLatin1(c.Device));
        EXPECT_EQ(card->RunState.Mode, c.Mode);
        FZib->HTML.clear();
        card->ParseStatement(doc.DocumentElement());
        EXPECT_EQ(FZib->HTML, c.Html ? QStringLiteral("<hr size=\"2\"/>") : QString());
    }
}

// Elements not built yet write what their Parts let them write on each device.
TEST_F(DispatchTest, UnbuiltElementsWriteWhatTheirDeviceAllows)
{
    struct TCase {
        const char* Element;
        const char* Devices; // the devices that copy it as markup
    } const cases[] = {
        { "select", "" },
        { "dbgrid", "" },
        { "cross", "" },
        { "input", "SUB PRV PRN XLS OUT.TXT" },
        { "textarea", "SUB PRV PRN XLS OUT.TXT" },
    };
    for (const TCase& c : cases) {
        const QString name = QString::fromLatin1(c.Element);
        TXmlDocument doc;
        doc.LoadFromString(QStringLiteral("<%1 name='x'/>").arg(name));
        const QStringList copying = QString::fromLatin1(c.Devices).split(u' ', Qt::SkipEmptyParts);
        for (const char* device : { "ZIB", "SUB", "PRV", "PRN", "XLS", "OUT.TXT" }) {
            TCard* card = NewCard(QString::fromLatin1(device));
            FZib->HTML.clear();
            card->ParseStatement(doc.DocumentElement());
            const QString markup = QStringLiteral("<%1 name=\"x\"/>").arg(name);
            EXPECT_EQ(FZib->HTML, copying.contains(QLatin1String(device)) ? markup : QString())
                << c.Element << " on " << device;
        }
    }
}

TEST_F(DispatchTest, ReportPagesCountFromOne)
{
    QString html = RunDocument(QStringLiteral("<deck><card "
                                              "type='PRV'><![CDATA[$PAGE]]><page>a</page><page>$PAGE/$LINE</"
                                              "page><page>$PAGE</page></card></deck>"));
    EXPECT_EQ(html,
        QStringLiteral("1a<div style=\"page-break-after: always\"></div>\r\n2/0"
                       "<div style=\"page-break-after: always\"></div>\r\n3"));
    EXPECT_EQ(FZib->Page.FPages, 3);
    EXPECT_EQ(FZib->Evaluator()->GetVar(QStringLiteral("PAGE")).AsInteger(), 3);
}

TEST_F(DispatchTest, BreakFlagsSkipStatementsOfTheirLevelOnly)
{
    TXmlDocument doc;
    doc.LoadFromString(QStringLiteral("<card>a<table/>b</card>"));
    TCard* card = NewCard(QStringLiteral("SUB"));
    card->RunState.BrkCtn = 1;
    card->RunState.BrkAry[1] = true;
    card->ParseBlock(doc.DocumentElement());
    EXPECT_EQ(FZib->HTML, QStringLiteral("<table>\r\n</table>\r\n"));
    card->RunState.IsExit = true;
    card->ParseBlock(doc.DocumentElement());
    EXPECT_EQ(FZib->HTML, QStringLiteral("<table>\r\n</table>\r\n"));
}

TEST_F(DispatchTest, BreakAtCardLevelDoesNotOutliveTheRun)
{
    FZib->LoadFromString(QStringLiteral("<deck><card id='a' type='SUB'>x</card></deck>"));
    FZib->Run();
    TCard* card = FZib->Deck()->Card(0);
    card->RunState.BrkAry[0] = true; // a break outside every loop
    card->Run(nullptr);
    EXPECT_EQ(FZib->HTML, QStringLiteral("xx"));
    EXPECT_FALSE(card->RunState.BrkAry[0]);
}

TEST_F(DispatchTest, EveryElementNameReachesItsHandler)
{
    // Several names share a handler, such as th with td, or insert-like query tags with _dbquery,
    // so a handler cannot tell from its own identity which element called it.
    const std::pair<const char*, TCard::THandler> table[] = {
        { "label", &TCard::_label },
        { "webcopy", &TCard::_webcopy },
        { "pagecontrol", &TCard::_pagecontrol },
        { "tabsheet", &TCard::_tabsheet },
        { "mainmenu", &TCard::_mainmenu },
        { "menuitem", &TCard::_menuitem },
        { "cross", &TCard::_cross },
        { "br", &TCard::_br },
        { "p", &TCard::_p },
        { "table", &TCard::_table },
        { "tr", &TCard::_tr },
        { "th", &TCard::_td },
        { "td", &TCard::_td },
        { "b", &TCard::_text },
        { "big", &TCard::_text },
        { "em", &TCard::_text },
        { "i", &TCard::_text },
        { "s", &TCard::_text },
        { "small", &TCard::_text },
        { "strong", &TCard::_text },
        { "u", &TCard::_text },
        { "n", &TCard::_text },
        { "font", &TCard::_font },
        { "a", &TCard::_a },
        { "anchor", &TCard::_anchor },
        { "img", &TCard::_img },
        { "do", &TCard::_do },
        { "onevent", &TCard::_onevent },
        { "open", &TCard::_opendialog },
        { "opendialog", &TCard::_opendialog },
        { "go", &TCard::_go },
        { "prev", &TCard::_prev },
        { "refresh", &TCard::_refresh },
        { "fieldset", &TCard::_fieldset },
        { "input", &TCard::_input },
        { "textarea", &TCard::_input },
        { "select", &TCard::_select },
        { "dbgrid", &TCard::_dbgrid },
        { "dbchart", &TCard::_dbchart },
        { "navigator", &TCard::_navigator },
        { "dbnavigator", &TCard::_navigator },
        { "hr", &TCard::ParseHTML },
        { "setvar", &TCard::_setvar },
        { "timer", &TCard::_timer },
        { "param", &TCard::_param },
        { "if", &TCard::_if },
        { "switch", &TCard::_switch },
        { "while", &TCard::_while },
        { "break", &TCard::_break },
        { "exit", &TCard::_exit },
        { "datasource", &TCard::_datasource },
        { "dbtable", &TCard::_dbquery },
        { "dbquery", &TCard::_dbquery },
        { "msquery", &TCard::_dbquery },
        { "insert", &TCard::_insert },
        { "validate", &TCard::_validate },
        { "import", &TCard::_import },
        { "export", &TCard::_export },
        { "ext", &TCard::ParseEXT },
        { "call", &TCard::_call },
        { "invoke", &TCard::_invoke },
        { "function", &TCard::_function },
        { "newpage", &TCard::_newpage },
        { "redirect", &TCard::_redirect },
        { "alert", &TCard::_alert },
        { "sleep", &TCard::_sleep },
        { "prompt", &TCard::_prompt },
        { "confirm", &TCard::_confirm },
        { "copy", &TCard::_copy },
        { "getprop", &TCard::_getprop },
        { "setprop", &TCard::_setprop },
        { "getreg", &TCard::_getreg },
        { "setreg", &TCard::_setreg },
        { "bug", &TCard::_bug },
        { "out", &TCard::_out },
        { "section", &TCard::_section },
        { "include", &TCard::_section },
        { "author", &TCard::_authorization },
        { "authorization", &TCard::_authorization },
        { "permission", &TCard::_authorization },
        { "report", &TCard::_report },
        { "output", &TCard::_report },
    };
    for (const auto& [name, handler] : table)
        EXPECT_TRUE(TCard::Handler(QString::fromUtf8(name)) == handler) << name;
    // These names must give a null handler. Group and page do have an effect inside a block, as
    // the first test shows, but not by way of this lookup. Label and SETVAR show that letter case
    // counts.
    for (const char* name : { "group", "page", "Label", "SETVAR", "card", "" })
        EXPECT_EQ(TCard::Handler(QString::fromUtf8(name)), nullptr) << name;
}

TEST_F(DispatchTest, LineBreakOfTheFormLayout)
{
    TCard* card = NewCard(QStringLiteral("ZIB"));
    card->ParseBR();
    int line = QFontMetrics(card->Form.FLabelFont).height();
    EXPECT_EQ(card->Layout().Cursor().DY, line + 2);
    QWidget edit;
    edit.resize(120, 21);
    card->LayoutInline(QStringLiteral("INPUT"), &edit);
    card->ParseBR();
    EXPECT_EQ(card->Layout().Text(), QStringLiteral("BR=\r\nSP=210120\r\nINPUT=\r\nBR=\r\n"));
    EXPECT_EQ(card->Layout().Cursor().DY, line + 2 + 23);
    EXPECT_EQ(card->Layout().Cursor().XX, 0);
    EXPECT_EQ(card->Layout().Cursor().YY, 0);
}

} // namespace
} // namespace Tarquil::Test
