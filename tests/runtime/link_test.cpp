/*
 * Parses single elements on a card and checks what they produce for its device. With PRV, buttons
 * and links become markup in Form.BtnStr and the zib's HTML; with ZIB they become Qt widgets on
 * the panels of a real form, which the tests then click. Statement blocks run during parsing or
 * later, on a click or an event, and the variables they set show when that happened and with which
 * values. A test makes its card first, because a form card needs its panels before elements are
 * parsed on it.
 */
#include "controls/HyperLabel.h"
#include "flowfixture.h"
#include "forms/myfrm.h"
#include "platform/xml/xmlnode.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

namespace Tarquil::Test {
namespace {

// Element handlers run one by one on a card of the given device; form mode gets a form with its
// two panels.
class LinkTest : public FlowTest {
protected:
    // Runs before the base class members are destroyed, so the form and the widgets on its panels
    // go while the zib still exists. In HTML tests the pointer is null and the delete does
    // nothing.
    ~LinkTest() override { delete FForm.data(); }

    // FForm remembers one form, the one the destructor deletes, so a test asks for a ZIB card at
    // most once. PRV and SUB cards can be made repeatedly and get no form or panels.
    TCard* Card(const QString& device)
    {
        TCard* card = NewCard(device);
        card->FName = QStringLiteral("c");
        if (device == QLatin1String("ZIB")) {
            FForm = new TMyForm();
            card->Form.NEO = FForm;
            card->Form.RecordPanel = new QWidget(FForm);
            card->Form.ButtonPanel = new QWidget(FForm);
        }
        return card;
    }
    TXmlNode* Node(const QString& xml)
    {
        // The returned node is a bare pointer into its document. Keeping the documents in FDocs
        // keeps the nodes valid after parsing, while the buttons and links made from them are
        // still to be clicked.
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(xml);
        return FDocs.back()->DocumentElement();
    }
    void Parse(TCard* card, const QString& xml) { card->ParseStatement(Node(xml)); }

    QPointer<TMyForm> FForm;
};

struct THtmlButtonCase {
    const char* Title;
    const char* Xml;
    const char* BtnStr;
};

// googletest finds this through the argument's namespace, so it must stay beside the struct. It
// makes a failing case show its title instead of raw bytes.
void PrintTo(const THtmlButtonCase& c, std::ostream* os)
{
    *os << c.Title;
}

class HtmlButtonTest : public LinkTest, public ::testing::WithParamInterface<THtmlButtonCase> { };

TEST_P(HtmlButtonTest, WritesTheMarkup)
{
    TCard* card = Card(QStringLiteral("PRV"));
    FZib->Evaluator()->SetVar(QStringLiteral("page"), Value(QStringLiteral("list.php")));
    Parse(card, QString::fromUtf8(GetParam().Xml));
    EXPECT_EQ(card->Form.BtnStr, QString::fromUtf8(GetParam().BtnStr));
}

// An href that starts with "#" puts the card name, without the "#", into card.value; another href
// becomes the form's action. Both label and href are interpolated: $(1+1) gives the caption 2 and
// $page gives list.php.
const THtmlButtonCase HtmlButtonCases[] = {
    { "reset", "<do type='reset' label='Clear'/>", R"~(<input type="reset" value="Clear">)~" },
    { "prev, caption from the name", "<do type='prev' name='Back'/>",
        R"~(<input type="button" value="Back" onclick="history.back()">)~" },
    { "accept to an address", "<do type='accept' label='Save'><go href='$page'/></do>",
        R"~(<input type="submit" value="Save" onclick="document.form.action='list.php';document.form.submit();">)~" },
    { "accept to a card", "<do type='accept' label='Next'><go href='#next'/></do>",
        R"~(<input type="submit" value="Next" onclick="card.value='next';document.form.submit();">)~" },
    { "one button per go, joined by a space",
        "<do type='accept' label='$(1+1)'><go href='#a'/><go href='b'/></do>",
        R"~(<input type="submit" value="2" onclick="card.value='a';document.form.submit();">&nbsp;)~"
        R"~(<input type="submit" value="2" onclick="document.form.action='b';document.form.submit();">)~" },
    { "text inserted as it is", "<do type='reset' label='a&quot;b'/>",
        R"~(<input type="reset" value="a"b">)~" },
    { "other types add nothing", "<do type='options' label='x'><go href='#a'/></do>", "" },
};
INSTANTIATE_TEST_SUITE_P(Link, HtmlButtonTest, ::testing::ValuesIn(HtmlButtonCases));

TEST_F(LinkTest, AcceptRunsItsOtherChildrenAndButtonsAccumulate)
{
    TCard* card = Card(QStringLiteral("PRV"));
    Parse(card, QStringLiteral("<do type='reset' label='A'/>"));
    Parse(
        card, QStringLiteral("<do type='accept' label='B'><setvar name='x' value='5'/><go href='#n'/></do>"));
    EXPECT_EQ(card->Form.BtnStr,
        QStringLiteral(
            R"~(<input type="reset" value="A">&nbsp;)~"
            R"~(<input type="submit" value="B" onclick="card.value='n';document.form.submit();">)~"));
    // The setvar child has already run during parsing; it does not wait for the button to be
    // pressed.
    EXPECT_EQ(Var(QStringLiteral("x")).AsInteger(), 5);
    // The go child builds a button; it navigates nowhere.
    EXPECT_TRUE(FUi.Shown().isEmpty());
    // In HTML mode no event is registered.
    EXPECT_EQ(card->EventIndex(QStringLiteral("B")), -1);
}

TEST_F(LinkTest, FormButtonsAreNamedAndRegistered)
{
    TCard* card = Card(QStringLiteral("ZIB"));
    Parse(card, QStringLiteral("<do><setvar name='x' value='1'/></do>"));
    Parse(card, QStringLiteral("<do label='Go on'><setvar name='x' value='2'/></do>"));
    Parse(card, QStringLiteral("<do name='Save'/>"));
    Parse(card, QStringLiteral("<do name='Save2' label='Store'/>"));
    Parse(card, QStringLiteral("<do label='Store' name='Keep'/>"));
    ASSERT_EQ(card->Form.FBtnList.size(), 5);
    const char* const names[] = { "Button1", "Button2", "Save", "Save2", "Keep" };
    // Of name and label, the attribute written last gives the caption: name='Save2' label='Store'
    // shows Store, but label='Store' name='Keep' shows Keep. A lone name serves as caption too,
    // and with neither the caption is empty although the button is still named Button1.
    const char* const captions[] = { "", "Go on", "Save", "Store", "Keep" };
    for (int i = 0; i < 5; ++i) {
        auto* button = qobject_cast<QPushButton*>(card->Form.FBtnList[i].data());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), QString::fromLatin1(names[i]));
        EXPECT_EQ(button->text(), QString::fromLatin1(captions[i]));
        EXPECT_EQ(button->parentWidget(), card->Form.ButtonPanel.data());
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_GE(card->EventIndex(QString::fromLatin1(names[i])), 0);
    }
    // The list follows the order of parsing, so index 1 is the "Go on" button. Its block sets x to
    // 2; the first button's block would give 1.
    qobject_cast<QPushButton*>(card->Form.FBtnList[1].data())->click();
    EXPECT_EQ(Var(QStringLiteral("x")).AsInteger(), 2);
    // A name already taken by a component of the form is skipped.
    auto* taken = new QWidget(card->Form.RecordPanel);
    // The widget sits on the other panel, so the search for a free name has to cover more than
    // ButtonPanel.
    taken->setObjectName(QStringLiteral("Button3"));
    Parse(card, QStringLiteral("<do/>"));
    EXPECT_EQ(card->Form.FBtnList.last()->objectName(), QStringLiteral("Button4"));
}

// Form buttons have the policy NoFocus, so a click alone would leave the focus in the edit and its
// exit handler would run too late. Here left starts at 0, the focus-out sets it to 1, and only
// then does the block copy it, so seen is 1. Were the block to run first, seen would be 0.
TEST_F(LinkTest, ClickMovesTheFocusBeforeTheBlockRuns)
{
    TCard* card = Card(QStringLiteral("ZIB"));
    auto* edit = new QLineEdit(card->Form.RecordPanel);
    Parse(card, QStringLiteral("<do name='OK'><setvar name='seen' value='left'/></do>"));
    FZib->Evaluator()->SetVar(QStringLiteral("left"), Value(int32_t(0)));
    // Stands for the edit's exit handler: it stores the variable when the focus leaves it.
    struct TExit : QObject {
        TZib* Zib;
        explicit TExit(TZib* zib)
            : Zib(zib)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::FocusOut)
                Zib->Evaluator()->SetVar(QStringLiteral("left"), Value(int32_t(1)));
            // Returning false lets the edit handle the event as usual; the filter only watches.
            return false;
        }
    } exit(FZib.get());
    edit->installEventFilter(&exit);
    FForm->show();
    // A widget gets the keyboard focus only in an active window, and without focus in the edit
    // there would be no focus-out to observe.
    QApplication::setActiveWindow(FForm);
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    qobject_cast<QPushButton*>(card->Form.FBtnList[0].data())->click();
    edit->removeEventFilter(&exit);
    EXPECT_EQ(Var(QStringLiteral("seen")).AsInteger(), 1);
}

TEST_F(LinkTest, LinksInFormMode)
{
    TCard* card = Card(QStringLiteral("ZIB"));
    // Loads the deck the links lead to. Card n takes the parameter a and sets got to "n" followed
    // by it, so got shows that the link reached the card and which value it carried.
    RunDocument(QStringLiteral("<deck><card id='x' type='SUB'/><card id='n' type='SUB'><param name='a'/>"
                               "<setvar name='got' value=\"'n' + a\"/></card></deck>"));
    FZib->Evaluator()->SetVar(QStringLiteral("who"), Value(QStringLiteral("World")));
    Parse(card, QStringLiteral("<a href='#n?a=1'>Hello $who</a>"));
    Parse(card,
        QStringLiteral("<anchor><lab>Go $on</lab><go href='#n' method='post'><postfield name='a' "
                       "value='$(2+3)'/></go><lab>!</lab></anchor>"));
    // A link without text creates no label, which is why two links are expected after three
    // elements.
    Parse(card, QStringLiteral("<a href='#n'/>"));
    const QList<THyperLabel*> links = card->Form.RecordPanel->findChildren<THyperLabel*>();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0]->text(), QStringLiteral("Hello World"));
    EXPECT_EQ(links[0]->Hint(), QStringLiteral("#n?a=1"));
    EXPECT_EQ(links[0]->Hyper, QStringLiteral("#n?a=1"));
    EXPECT_EQ(links[1]->text(), QStringLiteral("Go $on!")); // lab text is not interpolated
    // The postfield is joined to the address as a parameter, with its value evaluated: $(2+3)
    // gives a=5, and the click below then yields n5.
    EXPECT_EQ(links[1]->Hint(), QStringLiteral("#n?a=5"));
    links[0]->OnClick(links[0]);
    EXPECT_EQ(Var(QStringLiteral("got")).AsString(), QStringLiteral("n1"));
    links[1]->OnClick(links[1]);
    EXPECT_EQ(Var(QStringLiteral("got")).AsString(), QStringLiteral("n5"));
}

TEST_F(LinkTest, LinksTakeTheLabelFontWithItsColour)
{
    TCard* card = Card(QStringLiteral("ZIB"));
    // Both fonts start plain at 9 points, so the bold and the 14 points found on the first link
    // come from the markup around it.
    card->Form.FFont = QFont(QStringLiteral("Sans"), 9);
    card->Form.FLabelFont = card->Form.FFont;
    FZib->Evaluator()->SetVar(QStringLiteral("q"), Value(QStringLiteral("it's")));
    Parse(card,
        QStringLiteral("<p><font color='#ff0000' size='14'><b><a href=\"#n?a='$q'\">Red</a></b></font>"
                       "<a href='#n'>Plain</a></p>"));
    const QList<THyperLabel*> links = card->Form.RecordPanel->findChildren<THyperLabel*>();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0]->FontColor(), QColor(0xFF, 0, 0));
    EXPECT_TRUE(links[0]->font().bold());
    EXPECT_EQ(links[0]->font().pointSize(), 14);
    EXPECT_EQ(links[0]->Hint(), QStringLiteral("#n?a='it''s'")); // its parameter stays one literal
    // The settings end with the font element: the second link in the same paragraph is neither red
    // nor bold.
    EXPECT_NE(links[1]->FontColor(), QColor(0xFF, 0, 0));
    EXPECT_FALSE(links[1]->font().bold());
}

TEST_F(LinkTest, LinksOutsideFormModeAreMarkup)
{
    TCard* card = Card(QStringLiteral("PRV"));
    Parse(card, QStringLiteral("<a href='#n'>Next</a>"));
    // Adds nothing, since it has no text; the HTML below holds the first link alone.
    Parse(card, QStringLiteral("<a href='#n'/>"));
    EXPECT_EQ(FZib->HTML, QStringLiteral("<a href=\"#n\">Next</a>"));
}

TEST_F(LinkTest, PrevRefreshAndOnEvent)
{
    TCard* form = Card(QStringLiteral("ZIB"));
    FForm->show();
    // The children run and the form is hidden during parsing, with no click needed.
    Parse(form, QStringLiteral("<prev><setvar name='x' value='1'/></prev>"));
    EXPECT_EQ(Var(QStringLiteral("x")).AsInteger(), 1);
    EXPECT_FALSE(FForm->isVisible());

    // Outside form mode there is no window: the children still run.
    TCard* html = Card(QStringLiteral("PRV"));
    Parse(html, QStringLiteral("<prev><setvar name='y' value='2'/></prev>"));
    EXPECT_EQ(Var(QStringLiteral("y")).AsInteger(), 2);

    // Both setvar children run, even the one after out, while out itself is passed over and leaves
    // the HTML empty.
    Parse(html,
        QStringLiteral("<refresh><setvar name='r' value='3'/><out>no</out><setvar name='s' value='4'/>"
                       "</refresh>"));
    EXPECT_EQ(Var(QStringLiteral("r")).AsInteger(), 3);
    EXPECT_EQ(Var(QStringLiteral("s")).AsInteger(), 4);
    EXPECT_EQ(FZib->HTML, QString());

    // The type is evaluated to "ondone", and parsing registers the block under it. The event is
    // raised as CONDONE, the card's name c followed by the type, so the letter case does not
    // matter.
    Parse(html, QStringLiteral("<onevent type=\"$('on' + 'done')\"><setvar name='e' value='5'/></onevent>"));
    html->DoEvent(QStringLiteral("CONDONE"));
    EXPECT_EQ(Var(QStringLiteral("e")).AsInteger(), 5);
}

TEST_F(LinkTest, MenusDoNothingOutsideFormMode)
{
    for (const char* device : { "SUB", "PRV" }) {
        TCard* card = Card(QString::fromLatin1(device));
        Parse(card,
            QStringLiteral("<mainmenu><menuitem caption='File'><menuitem caption='Open' onclick='a.wml'/>"
                           "</menuitem></mainmenu>"));
        // Neither a menu nor any markup appears, although the element is well formed and has a
        // nested item.
        EXPECT_EQ(FZib->Frame.MainMenu, nullptr) << device;
        EXPECT_EQ(FZib->HTML, QString()) << device;
    }
}

TEST_F(LinkTest, OpenDialogChosenAndCancelled)
{
    TCard* card = Card(QStringLiteral("ZIB"));
    // The answer has to be set before parsing, because the dialog opens and is answered while the
    // element is parsed.
    FUi.AnswerText(QStringLiteral("/data/in.txt"));
    Parse(card, QStringLiteral("<opendialog filename='f' result='ok'/>"));
    EXPECT_EQ(Var(QStringLiteral("ok")).AsInteger(), 1);
    EXPECT_EQ(Var(QStringLiteral("f")).AsString(), QStringLiteral("/data/in.txt"));
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Kind, QStringLiteral("open"));
    EXPECT_EQ(FUi.Shown()[0].Value, QString()); // no initial file

    FUi.AnswerNo();
    // The short element name works as well. Cancelling sets the result variable to 0 but leaves f
    // with the file chosen before, so a caller has to test ok rather than f.
    Parse(card, QStringLiteral("<open filename='f' result='ok'/>"));
    EXPECT_EQ(Var(QStringLiteral("ok")).AsInteger(), 0);
    EXPECT_EQ(Var(QStringLiteral("f")).AsString(), QStringLiteral("/data/in.txt"));
}

} // namespace
} // namespace Tarquil::Test
