/*
 * Runs getprop, setprop, getreg and setreg statements on a card and compares the outcome with real
 * Qt widgets, a query and a user store. The fixture builds one window with named controls, and Run
 * parses a statement list and executes it on that same card. Results travel through evaluator
 * variables, mainly r, so a test reads a property by having the statement assign r and then
 * fetching it. Widget changes persist between runs within one test.
 */
#include "controls/HyperLabel.h"
#include "controls/button.h"
#include "controls/checkbox.h"
#include "controls/edit.h"
#include "expr/myexp.h"
#include "platform/db/query.h"
#include "platform/store/userstore.h"
#include "platform/ui/color.h"
#include "platform/xml/xmldocument.h"
#include "runtimefixture.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>

#include <memory>
#include <vector>

namespace Tarquil::Test {
namespace {

// A form card with real controls on its window and a query in the runtime's data module.
class PropsTest : public RuntimeTest {
protected:
    PropsTest()
    {
        FCard = NewCard(QStringLiteral("ZIB"));
        FForm = std::make_unique<QWidget>();
        // The card only refers to the window; FForm owns it, and the panel and its children go
        // with it.
        FCard->Form.NEO = FForm.get();
        auto* panel = new QWidget(FForm.get());
        Label = new QLabel(QStringLiteral("Total"), panel);
        Label->setObjectName(QStringLiteral("Label1"));
        // A fixed size of 12 gives the Font.Size checks a known value, whatever the platform's
        // default font is.
        QFont font = Label->font();
        font.setPointSize(12);
        Label->setFont(font);
        Label->setAlignment(Qt::AlignHCenter);
        Link = new THyperLabel(panel);
        Link->setObjectName(QStringLiteral("Link1"));
        Link->SetHint(QStringLiteral("#detail"));
        Edit = new TEdit(panel);
        Edit->setObjectName(QStringLiteral("Edit1"));
        Edit->setGeometry(8, 30, 120, 22);
        Edit->setText(QStringLiteral("typed"));
        Edit->SetHint(QStringLiteral("edit hint"));
        Check = new TCheckBox(panel);
        Check->setObjectName(QStringLiteral("Check1"));
        Button = new TButton(panel);
        Button->setObjectName(QStringLiteral("Button1"));
        Pages = new QTabWidget(panel);
        Pages->setObjectName(QStringLiteral("Pages1"));
        // Three pages with the middle one current, so that reading index 1 can't be confused with
        // a default of 0.
        for (const char* caption : { "a", "b", "c" })
            Pages->addTab(new QWidget, QString::fromLatin1(caption));
        Pages->setCurrentIndex(1);
        Item = new QAction(QStringLiteral("Orders"), panel);
        Item->setObjectName(QStringLiteral("Item1"));
        // A QAction has no such members, so the menu item's level and target are kept as dynamic
        // properties. The statements reach them under the names Level and Value.
        Item->setProperty("ImageIndex", 7);
        Item->setProperty("Hint", QStringLiteral("orders.wml"));
        // The query sits in the data module, not on the window, which is why dotted names such as
        // DM.Table1 can find it.
        Query = new TQuery(FZib->DM());
        Query->SetName(QStringLiteral("Table1"));
        Query->SetSQL(QStringLiteral("SELECT 1"));
    }

    // Runs statements on the card; false when they stopped it.
    bool Run(const QString& body)
    {
        // A statement that stopped the card in an earlier run leaves this flag set. It is cleared
        // so that the return value speaks for this run alone.
        FCard->RunState.IsExit = false;
        // Each document is kept until the fixture ends, as the card has worked on its nodes.
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(QStringLiteral("<card>") + body + QStringLiteral("</card>"));
        FCard->ParseBlock(FDocs.back()->DocumentElement());
        return !FCard->RunState.IsExit;
    }
    Value Var(const char* name) const { return FZib->Evaluator()->GetVar(QString::fromLatin1(name)); }
    // Deletes r first, so a getprop that assigns nothing can't pass off the previous result as its
    // own. The property's name and the component's name go into the statement unchanged, which
    // lets tests vary their case.
    Value GetProp(const QString& name, const QString& prop)
    {
        FZib->Evaluator()->DelVar(QStringLiteral("r"));
        EXPECT_TRUE(Run(QStringLiteral("<getprop name='%1' prop='%2' value='r'/>").arg(name, prop)));
        return Var("r");
    }

    TCard* FCard = nullptr;
    // Declared before FDocs, so the documents are destroyed first and the window after them. The
    // raw control pointers below own nothing.
    std::unique_ptr<QWidget> FForm;
    QLabel* Label = nullptr;
    THyperLabel* Link = nullptr;
    TEdit* Edit = nullptr;
    TCheckBox* Check = nullptr;
    TButton* Button = nullptr;
    QTabWidget* Pages = nullptr;
    QAction* Item = nullptr;
    TQuery* Query = nullptr;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

TEST_F(PropsTest, GetpropReadsThePublishedProperties)
{
    Edit->setReadOnly(true);
    // The window itself is never shown, so Visible can't depend on being on screen: Label1 reads
    // 1, and Edit1 reads 0 only because of this call.
    Edit->hide();
    struct TCase {
        const char* Name;
        const char* Prop;
        Value Expected;
    };
    // Component and property names match in any case. An unknown property reads as integer 0, but
    // an unknown step in a path is skipped, so Sparkle.Caption still gives Total. The part before
    // the dot isn't compared with a module name: Whatever.Table1 and DM.Table1 reach the same
    // query, and plain Table1 does too.
    const TCase cases[] = {
        { "Label1", "Caption", Value(QStringLiteral("Total")) },
        { "label1", "FONT.SIZE", Value(int32_t(12)) },
        { "Label1", "Font.Name", Value(Label->font().family()) },
        { "Label1", "Font.Color", Value(int32_t(ToTColor(Label->palette().color(QPalette::WindowText)))) },
        { "Label1", "Font", Value(int32_t(0)) }, // an object is no value
        { "Label1", "Alignment", Value(int32_t(2)) },
        { "Label1", "Visible", Value(int32_t(1)) },
        { "Label1", "Sparkle", Value(int32_t(0)) },
        { "Label1", "Sparkle.Caption", Value(QStringLiteral("Total")) }, // passed over
        { "Edit1", "Text", Value(QStringLiteral("typed")) },
        { "Edit1", "ReadOnly", Value(int32_t(1)) },
        { "Edit1", "Visible", Value(int32_t(0)) },
        { "Edit1", "Enabled", Value(int32_t(1)) },
        { "Edit1", "Left", Value(int32_t(8)) },
        { "Edit1", "Width", Value(int32_t(120)) },
        { "Edit1", "value", Value(QStringLiteral("edit hint")) },
        { "Check1", "Checked", Value(int32_t(0)) },
        { "Button1", "ModalResult", Value(int32_t(0)) },
        { "Link1", "VALUE", Value(QStringLiteral("#detail")) },
        { "Item1", "Value", Value(QStringLiteral("orders.wml")) },
        { "Item1", "Caption", Value(QStringLiteral("Orders")) },
        { "Item1", "level", Value(int32_t(7)) },
        { "Pages1", "ActivePageIndex", Value(int32_t(1)) },
        { "DM.Table1", "SQL", Value(QStringLiteral("SELECT 1")) },
        { "Whatever.Table1", "Active", Value(int32_t(0)) },
        { "Table1", "sql", Value(QStringLiteral("SELECT 1")) },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Prop);
        const Value value = GetProp(QString::fromLatin1(c.Name), QString::fromLatin1(c.Prop));
        // The kind is compared as well, because the integer 0 and the string "0" have the same
        // text.
        EXPECT_EQ(value.Kind(), c.Expected.Kind());
        EXPECT_EQ(value.AsString(), c.Expected.AsString());
    }
}

// Three statements that must neither stop the card nor touch r: an unknown component, a window
// control addressed with a dotted name, and a getprop that names no variable for its result. Just
// the last is checked for a log line, which quotes the yy value.
TEST_F(PropsTest, GetpropWithoutComponentOrResultAssignsNothing)
{
    FZib->Evaluator()->SetVar(QStringLiteral("r"), Value(QStringLiteral("before")));
    // A name with "." is looked up in the data module only.
    EXPECT_TRUE(Run(QStringLiteral("<getprop name='Nothing' prop='Caption' value='r'/>"
                                   "<getprop name='Form.Label1' prop='Caption' result='r'/>"
                                   "<getprop name='Label1' prop='Caption' yy='5'/>")));
    EXPECT_EQ(Var("r").AsString(), "before");
    EXPECT_TRUE(
        LogText().contains(QStringLiteral("getprop: no result variable, Caption is not read (line 5)")));
}

// The value attribute is an expression, so literal text needs inner quotes and '1 = 1' checks the
// box. The pair obj and propname works like name and prop. Writing an unknown property, Sparkle,
// doesn't stop the card.
TEST_F(PropsTest, SetpropWritesThePublishedProperties)
{
    // Taken before the new caption is set, to prove that the label grows with its text.
    const int width = Label->width();
    ASSERT_TRUE(Run(QStringLiteral("<setprop name='Label1' prop='Caption' value=\"'A much longer caption'\"/>"
                                   "<setprop name='Label1' prop='Color' value='255'/>"
                                   "<setprop obj='Edit1' propname='Visible' value='0'/>"
                                   "<setprop name='Edit1' prop='Width' value='200.4'/>"
                                   "<setprop name='Edit1' prop='value' value=\"'#next'\"/>"
                                   "<setprop name='Link1' prop='Value' value=\"'#other'\"/>"
                                   "<setprop name='Check1' prop='Checked' value='1 = 1'/>"
                                   "<setprop name='Pages1' prop='activepageindex' value='2'/>"
                                   "<setprop name='Item1' prop='LEVEL' value='3'/>"
                                   "<setprop name='Item1' prop='Value' value=\"'items.wml'\"/>"
                                   "<setprop name='DM.Table1' prop='SQL' value=\"'SELECT 2'\"/>"
                                   "<setprop name='Edit1' prop='Color' value='65280'/>"
                                   "<setprop name='Edit1' prop='TabStop' value='0'/>"
                                   "<setprop name='Label1' prop='Sparkle' value='1'/>")));
    EXPECT_EQ(Label->text(), "A much longer caption");
    EXPECT_GT(Label->width(), width) << "the label keeps to its text";
    // Colour numbers hold red in the lowest byte: 255 is pure red, and 65280, which is 255 * 256,
    // is pure green.
    EXPECT_EQ(Label->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(GetProp(QStringLiteral("Label1"), QStringLiteral("Color")).AsInteger(), 255);
    EXPECT_TRUE(Edit->isHidden());
    // The fraction is rounded away: 200.4 becomes 200.
    EXPECT_EQ(Edit->width(), 200);
    EXPECT_EQ(Edit->Hint(), "#next");
    EXPECT_EQ(Link->Hint(), "#other");
    EXPECT_TRUE(Check->isChecked());
    EXPECT_EQ(Pages->currentIndex(), 2);
    EXPECT_EQ(Item->property("ImageIndex").toInt(), 3);
    EXPECT_EQ(Item->property("Hint").toString(), "items.wml");
    EXPECT_EQ(Query->SQL(), "SELECT 2");
    // An edit paints its background with the Base role, whereas the label above uses Window, so
    // Color must map to a different role for each.
    EXPECT_EQ(Edit->palette().color(QPalette::Base), QColor(0, 255, 0));
    EXPECT_EQ(GetProp(QStringLiteral("Edit1"), QStringLiteral("Color")).AsInteger(), 65280);
    // Turning TabStop off takes the edit out of the tab order but still lets a click focus it.
    EXPECT_EQ(Edit->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(GetProp(QStringLiteral("Edit1"), QStringLiteral("TabStop")).AsInteger(), 0);
    EXPECT_EQ(GetProp(QStringLiteral("Check1"), QStringLiteral("TabStop")).AsInteger(), 1);
}

// Font.Size can be read but not written. The refused write leaves the size at 12 and the card
// running, and only the log tells of it.
TEST_F(PropsTest, SetpropLeavesObjectsAloneAndSaysSo)
{
    ASSERT_TRUE(Run(QStringLiteral("<setprop name='Label1' prop='Font.Size' value='30' yy='6'/>")));
    EXPECT_EQ(Label->font().pointSize(), 12);
    EXPECT_EQ(GetProp(QStringLiteral("Label1"), QStringLiteral("Font.Size")).AsInteger(), 12);
    EXPECT_TRUE(LogText().contains(QStringLiteral("setprop: Font is an object and cannot be set (line 6)")));
}

// Without a value attribute the element's content is used: it is trimmed, $who is replaced and $(2
// + 3) becomes 5. The quote in O'Brien gains a backslash on the way. When both are given, the
// value attribute wins over the content.
TEST_F(PropsTest, SetpropContentIsExpandedByTheMySqlRules)
{
    FZib->Evaluator()->SetVar(QStringLiteral("who"), Value(QStringLiteral("O'Brien")));
    ASSERT_TRUE(Run(
        QStringLiteral("<setprop name='Label1' prop='Caption'>\n  To $who, $(2 + 3)  \n</setprop>"
                       "<setprop name='Edit1' prop='Text' value=\"'the value wins'\">content</setprop>")));
    // No connection: MySQL's own escaping, without quotes (the template supplies them).
    EXPECT_EQ(Label->text(), "To O\\'Brien, 5");
    EXPECT_EQ(Edit->text(), "the value wins");
}

// A text that is no number can't become a width, so the first statement stops the card and the
// second must not run. The user sees a message that starts with the statement's name and ends with
// the line given by yy.
TEST_F(PropsTest, SetpropRefusedValuesStopTheCardWithTheirLine)
{
    EXPECT_FALSE(Run(QStringLiteral("<setprop name='Edit1' prop='Width' value=\"'wide'\" yy='9'/>"
                                    "<setprop name='Edit1' prop='Text' value=\"'after'\"/>")));
    EXPECT_NE(Edit->text(), "after");
    ASSERT_FALSE(FUi.Shown().isEmpty());
    EXPECT_EQ(FUi.Shown().last().Kind, "message");
    EXPECT_TRUE(FUi.Shown().last().Text.startsWith(QStringLiteral("setprop: ")));
    EXPECT_TRUE(FUi.Shown().last().Text.endsWith(QStringLiteral("(line 9)")));
}

// Each text is written with setreg and read back with getreg, and must return unchanged.
TEST_F(PropsTest, UserStoreValuesRoundTrip)
{
    TUserStore store(FState.filePath(QStringLiteral("config/Halvorn/user.ini")));
    // The runtime is lent the address of a local object and uses it until the pointer is set to
    // null further down.
    FZib->Store = &store;
    // Chosen to collide with the syntax of an ini file: separators, section brackets, comment
    // signs, line breaks, outer blanks, quotes and backslashes, plus characters outside ASCII and
    // outside the 16-bit range.
    const QStringList texts = {
        QStringLiteral("plain"),
        QStringLiteral("a=b;c"),
        QStringLiteral("[Section]"),
        QStringLiteral("line one\nline two\r\nthree"),
        QStringLiteral("  blanks around  "),
        QStringLiteral("\"quoted\" 'single' \\back\\slash"),
        QStringLiteral("#not a comment"),
        QStringLiteral("烏龍茶 ☕ \U0001F375"),
        QStringLiteral("tab\there"),
        QString(""),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The text travels in a variable, not in the attribute, so neither XML parsing nor
        // expression quoting can alter it before it reaches the store.
        FZib->Evaluator()->SetVar(QStringLiteral("v"), Value(text));
        FZib->Evaluator()->DelVar(QStringLiteral("r"));
        // The key contains =, ; and brackets too, so names need the same protection as values.
        ASSERT_TRUE(
            Run(QStringLiteral("<setreg name='key=1;[x]' value='v'/><getreg name='key=1;[x]' result='r'/>")));
        EXPECT_EQ(Var("r").AsString(), text);
    }
    // A value the store lacks leaves the variable; an empty value writes nothing.
    FZib->Evaluator()->SetVar(QStringLiteral("r"), Value(QStringLiteral("kept")));
    // Three cases in one run: reading an absent key, writing an empty value, and writing the entry
    // that the checks below read back from the store.
    ASSERT_TRUE(Run(QStringLiteral("<getreg name='missing' result='r'/><setreg name='empty' value=''/>"
                                   "<setreg name='tarquil' value=\"'file:///demo/;'\"/>")));
    EXPECT_EQ(Var("r").AsString(), "kept");
    // The test opens the store itself to look at it directly, past the statements.
    ASSERT_TRUE(store.Open());
    EXPECT_FALSE(store.ValueExists(QStringLiteral("empty")));
    // Documents are program text: they may rewrite the server list.
    EXPECT_EQ(store.ReadString(QStringLiteral("tarquil")), "file:///demo/;");
    store.Close();
    // Without a store nothing is read or written.
    FZib->Store = nullptr;
    // Both statements succeed quietly without a store. The tarquil entry was written above, so r
    // would change if anything were still read.
    EXPECT_TRUE(Run(QStringLiteral("<setreg name='x' value='1'/><getreg name='tarquil' result='r'/>")));
    EXPECT_EQ(Var("r").AsString(), "kept");
}

} // namespace
} // namespace Tarquil::Test
