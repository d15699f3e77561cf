/*
 * Runs cards that build windows and checks their geometry, results, lifetime, focus and messages
 * as modal dialogs, modeless windows and MDI children. A modal run returns only when its dialog
 * has closed, so a test queues a handler beforehand that inspects or answers the dialog while it
 * is open. Load runs a document that starts with a statement card and hands back the last card,
 * which the test then runs itself. Where windows or panels are freed by deferred deletion, the
 * test sends those events before it looks.
 */
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "forms/myfrm.h"
#include "forms/tabset.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/componentregistry.h"
#include "platform/ui/controlsizes.h"
#include "platform/ui/eventpump.h"
#include "runtimefixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>

#include <functional>

namespace Tarquil::Test {
namespace {

// Forms of cards run from documents; modal ones are answered by the scripted dialogs.
class FormTest : public RuntimeTest {
protected:
    // OpenForms searches all top-level widgets of the process, so a form left behind by one test
    // would be counted in the next.
    ~FormTest() override { DeleteOpenForms(); }
    // Loads the document; its first card is a statement card, so no card runs yet.
    TCard* Load(const QString& cards)
    {
        // The runtime starts with the first card, and this empty one opens no window. The card
        // under test stands last in the deck.
        FZib->LoadFromString(
            QStringLiteral("<wml><card id='start' type='SUB'/>") + cards + QStringLiteral("</wml>"));
        FZib->Run();
        return FZib->Deck()->Card(FZib->Deck()->Count() - 1);
    }
    // Finds top-level forms only. A form inside an MDI sub window has a parent and is not listed,
    // so the tests with an MDI area check its sub window list as well.
    static QList<TMyForm*> OpenForms()
    {
        QList<TMyForm*> forms;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TMyForm*>(widget))
                forms.append(form);
        return forms;
    }
    // Gives the first label whose text matches exactly, or null.
    static QLabel* LabelOf(QWidget* form, const QString& text)
    {
        for (QLabel* label : form->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return nullptr;
    }
    // Measures with the label font of the first card, so expected sizes follow the fonts of the
    // machine and are not fixed pixel numbers.
    int Text(const QString& text) const
    {
        return TCard::TextWidth(FZib->Deck()->Card(0)->Form.FLabelFont, text);
    }
    int Line() const
    {
        return TCard::TextHeight(FZib->Deck()->Card(0)->Form.FLabelFont, QStringLiteral("0"));
    }
};

TEST_F(FormTest, ModalCardBuildsItsFormWithPanelsAndSize)
{
    TCard* card = Load(QStringLiteral("<card id='d' title='Orders'>"
                                      "<p align='right'>Name<br/></p>Customer<br/>"
                                      "<do name='ok' label='OK'/><do name='cancel' label='Cancel'/></card>"));
    // Holds copies of what the handler sees, because the widgets are gone when Run returns.
    struct TSeen {
        QString Caption;
        QSize Client;
        QRect Record, Buttons;
        QPoint Name, Customer;
        QList<QRect> ButtonRects;
        bool Fixed = false;
    } seen;
    FUi.AnswerDialog([&](QDialog& dialog) {
        seen.Caption = dialog.windowTitle();
        seen.Client = dialog.size();
        // Equal minimum and maximum sizes mean that the user can't resize the dialog.
        seen.Fixed = dialog.minimumSize() == dialog.maximumSize();
        seen.Record = card->Form.RecordPanel->geometry();
        seen.Buttons = card->Form.ButtonPanel->geometry();
        seen.Name = LabelOf(&dialog, QStringLiteral("Name"))->pos();
        seen.Customer = LabelOf(&dialog, QStringLiteral("Customer"))->pos();
        for (const QPointer<QWidget>& button : card->Form.FBtnList)
            seen.ButtonRects.append(button->geometry());
        // Result 1 closes the dialog as accepted, which makes Run return true.
        qobject_cast<TMyForm*>(&dialog)->SetModalResult(1);
    });
    EXPECT_TRUE(card->Run(nullptr));

    // Ends the test if a button is missing, since both elements are read below.
    ASSERT_EQ(seen.ButtonRects.size(), 2);
    const int panel = DefaultControlSize(TControlKind::Panel).Height;
    const int buttons = seen.ButtonRects[0].width() + 5 + seen.ButtonRects[1].width();
    // The widest of the two texts and the button row with its gap of 5 decides the width.
    const int content = std::max({ Text(QStringLiteral("Name")), Text(QStringLiteral("Customer")), buttons });
    EXPECT_EQ(seen.Caption, QStringLiteral("Orders"));
    EXPECT_TRUE(seen.Fixed);
    // Two lines of text height plus 2, less the 2 after the last line, a margin of 5 on each side,
    // and the button panel. With a text height of 15 and a panel of 40 this is 34 + 10 + 40 - 2 =
    // 82.
    EXPECT_EQ(seen.Client, QSize(content + 10, 2 * (Line() + 2) + 10 + panel - 2));
    EXPECT_EQ(seen.Record, QRect(5, 5, content, 2 * (Line() + 2) - 2));
    EXPECT_EQ(seen.Buttons, QRect(0, seen.Client.height() - panel, seen.Client.width(), panel));
    // The right-aligned text ends at the content width, so its left edge is that width less its
    // own.
    EXPECT_EQ(seen.Name, QPoint(content - Text(QStringLiteral("Name")), 0));
    EXPECT_EQ(seen.Customer, QPoint(0, Line() + 2));
    // QRect::right() is left + width - 1, hence the + 1. The last button ends 5 before the edge of
    // the dialog, and the other one leaves a gap of 5 to it.
    EXPECT_EQ(seen.ButtonRects[1].right() + 1, seen.Client.width() - 5);
    EXPECT_EQ(seen.ButtonRects[0].right() + 1 + 5, seen.ButtonRects[1].left());
    // The dialog is freed when it closes.
    EXPECT_TRUE(card->Form.NEO.isNull());
    EXPECT_TRUE(OpenForms().isEmpty());
}

TEST_F(FormTest, ModalResultDecidesTheRun)
{
    struct TCase {
        const char* Title;
        std::function<void(QDialog&)> Act; // empty: the scripted dialog is cancelled
        bool Result;
    };
    // Only result 1 counts as success. Result 2, the close box and Escape all make Run return
    // false.
    const TCase cases[] = {
        { "OK", [](QDialog& d) { qobject_cast<TMyForm*>(&d)->SetModalResult(1); }, true },
        { "Cancel", [](QDialog& d) { qobject_cast<TMyForm*>(&d)->SetModalResult(2); }, false },
        { "close box", [](QDialog& d) { d.close(); }, false },
        { "Escape", {}, false },
    };
    for (const TCase& c : cases) {
        // The timer element is there for the check after the run: however the dialog ends, the
        // card must not keep a timer.
        TCard* card = Load(QStringLiteral("<card id='d'><timer value='100'/>x</card>"));
        if (c.Act)
            FUi.AnswerDialog(c.Act);
        else
            FUi.AnswerNo();
        EXPECT_EQ(card->Run(nullptr), c.Result) << c.Title;
        EXPECT_EQ(card->Timer(), nullptr) << c.Title;
        EXPECT_TRUE(OpenForms().isEmpty()) << c.Title;
        // A new runtime keeps the cases apart. The card pointer belongs to the old one and is not
        // used after this.
        FZib = std::make_unique<TZib>();
    }
}

// Enter and Escape belong to the card's controls: no default button is pressed, nothing closes.
TEST_F(FormTest, EnterAndEscapeLeaveTheCardOpen)
{
    TCard* card
        = Load(QStringLiteral("<card id='d'><setvar name='pressed' value='0'/>x"
                              "<do name='ok' label='OK'><setvar name='pressed' value='1'/></do></card>"));
    bool open = false;
    FUi.AnswerDialog([&](QDialog& dialog) {
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("ok"));
        ASSERT_NE(ok, nullptr);
        // Qt would normally press a dialog's default button on Enter. Making this one the default
        // is what gives the unchanged variable its meaning.
        ok->setDefault(true);
        for (const auto& [key, modifiers] : { std::pair(Qt::Key_Return, Qt::NoModifier),
                 std::pair(Qt::Key_Enter, Qt::KeypadModifier), std::pair(Qt::Key_Escape, Qt::NoModifier) }) {
            // The key goes straight to the dialog and does not depend on which control has the
            // focus.
            QKeyEvent press(QEvent::KeyPress, key, modifiers);
            QCoreApplication::sendEvent(&dialog, &press);
        }
        // Read before the result is set, since setting it closes the dialog.
        open = dialog.isVisible();
        qobject_cast<TMyForm*>(&dialog)->SetModalResult(2);
    });
    EXPECT_FALSE(card->Run(nullptr));
    EXPECT_TRUE(open);
    EXPECT_EQ(FZib->Evaluator()->GetVar(QStringLiteral("pressed")).AsInteger(), 0);
}

TEST_F(FormTest, WidthOnlyWidensAndHeightReplaces)
{
    // A zero means that the attribute is absent or has no effect: a width of 20 is less than the
    // text needs and is ignored, while a height of 60 is taken even though it is small.
    struct TCase {
        const char* Attributes;
        int Width; // 0: the content's
        int Height; // 0: the content's
    };
    for (const TCase& c : { TCase { "", 0, 0 }, TCase { "width='400'", 400, 0 }, TCase { "width='20'", 0, 0 },
             TCase { "height='300'", 0, 300 }, TCase { "width='500' height='60'", 500, 60 } }) {
        TCard* card = Load(
            QStringLiteral("<card id='d' %1>a rather long line of text<br/></card>").arg(c.Attributes));
        // The text with a margin of 5 on both sides.
        const int content = Text(QStringLiteral("a rather long line of text")) + 10;
        const int height = Line() + 2 + 10 + DefaultControlSize(TControlKind::Panel).Height - 2;
        QSize seen, frame;
        FUi.AnswerDialog([&](QDialog& dialog) {
            seen = dialog.size();
            // The frame's share is measured on the open dialog, because the window system decides
            // it. If it adds 2 to the width, a requested 400 leaves 398 for the dialog itself.
            frame = dialog.frameGeometry().size() - dialog.size();
        });
        card->Run(nullptr);
        // The requested size is the window's, frame included.
        EXPECT_EQ(seen,
            QSize(c.Width ? c.Width - frame.width() : content, c.Height ? c.Height - frame.height() : height))
            << c.Attributes;
        FZib = std::make_unique<TZib>();
    }
}

TEST_F(FormTest, ModelessCardStaysOpenCentredAndRegistered)
{
    // With this style the card opens a window that stays after Run has returned, so no answer is
    // queued.
    FZib->FFormStyle = QStringLiteral("XYZ");
    FZib->LoadFromString(QStringLiteral("<wml><card title='Main'>Hello<br/></card></wml>"));
    FZib->Run();
    TCard* card = FZib->Deck()->Card(0);
    ASSERT_FALSE(card->Form.NEO.isNull());
    QWidget* form = card->Form.NEO;
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Main"));
    const QRect screen = form->screen()->availableGeometry();
    // One pixel of slack, since the centre of an even size is rounded.
    EXPECT_LE(std::abs(form->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(form->frameGeometry().center().y() - screen.center().y()), 1);
    // Found by name as an application form.
    EXPECT_EQ(FindApplicationComponent(QStringLiteral("MyForm")), form);
    EXPECT_TRUE(FUi.Shown().isEmpty());

    // The window goes with its runtime.
    FZib.reset();
    // No event loop runs here, so the pending deletion has to be sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenForms().isEmpty());
}

TEST_F(FormTest, ReRunningAModelessCardReplacesItsPanels)
{
    FZib->FFormStyle = QStringLiteral("XYZ");
    FZib->LoadFromString(QStringLiteral("<wml><card id='w' title='Main'><setvar name='n' value='n + 1'/>"
                                        "Hello $n<br/><do name='again'><go href='#w'/></do></card></wml>"));
    // Each run adds 1 to n before the label is built: the first run shows "Hello 1" and the click
    // makes it "Hello 2".
    FZib->Evaluator()->SetVar(QStringLiteral("n"), Value(int32_t(0)));
    FZib->Run();
    TCard* card = FZib->Deck()->Card(0);
    const QPointer<QWidget> form = card->Form.NEO;
    ASSERT_FALSE(form.isNull());
    // A run started by a button of the panels it replaces.
    auto* again = form->findChild<QPushButton*>(QStringLiteral("again"));
    ASSERT_NE(again, nullptr);
    // The run starts while the button is still handling its click, so the button and its panel
    // must outlive the call. They are gone only after the deferred deletion on the next line.
    again->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FindComponentByPath(form, QStringLiteral("again"))->parent(), card->Form.ButtonPanel.data());
    ASSERT_NE(LabelOf(form, QStringLiteral("Hello 2")), nullptr);
    // The baseline is taken after one replacement. Any object that a run left behind would show up
    // a thousandfold below.
    const qsizetype widgets = QApplication::allWidgets().size();
    const qsizetype objects = form->findChildren<QObject*>().size();
    for (int run = 0; run < 1000; ++run) {
        card->Run(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    EXPECT_EQ(form->findChildren<QObject*>().size(), objects);
    EXPECT_EQ(form->findChildren<QPushButton*>().size(), 1);
    // The window itself is kept; a new run exchanges only its contents.
    EXPECT_EQ(card->Form.NEO, form);
    // Two runs before the loop and 1000 in it.
    EXPECT_NE(LabelOf(form, QStringLiteral("Hello 1002")), nullptr);
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(FormTest, TabbedCardIsAnMdiChildWithItsTab)
{
    QMainWindow frame;
    auto* area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    auto* tabs = new TTabSet(&frame);
    // A tab that is already there puts the new one at index 1 and makes the current tab really
    // change.
    tabs->AddWindowTab(QStringLiteral("Other"), nullptr);
    int changes = 0;
    QObject::connect(tabs, &QTabBar::currentChanged, tabs, [&] {
        // Changes made while Tag is -1 are ignored. The current tab does move to 1 below, so a
        // count of 0 means that opening the card did not look like a change by the user, and the
        // Tag has to be 0 again afterwards.
        if (tabs->Tag != -1)
            ++changes;
    });
    frame.show();
    FZib->Frame.MdiArea = area;
    FZib->Frame.TabSet = tabs;
    FZib->FFormStyle = QStringLiteral("NDI");
    FZib->FCaption = QStringLiteral("Customers");
    FZib->LoadFromString(
        QStringLiteral("<wml><card title='Customers'>"
                       "<onevent type='onenterforward'><setvar name='seen' value='1'/></onevent>"
                       "Customer name and address<br/></card></wml>"));
    FZib->Run();
    TCard* card = FZib->Deck()->Card(0);
    ASSERT_FALSE(card->Form.NEO.isNull());
    // An MDI area wraps the form in a sub window, which is therefore the form's parent.
    auto* sub = qobject_cast<QMdiSubWindow*>(card->Form.NEO->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->mdiArea(), area);
    EXPECT_TRUE(sub->isVisible());
    const int content = Text(QStringLiteral("Customer name and address"));
    // The form has the same content size as a dialog would: text, margins and button panel,
    // without the frame of the sub window.
    EXPECT_EQ(card->Form.NEO->size(),
        QSize(content + 10, Line() + 2 + 10 + DefaultControlSize(TControlKind::Panel).Height - 2));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Customers"));
    EXPECT_EQ(tabs->TabWindow(1), card->Form.NEO.data());
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->Tag, 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(qobject_cast<TMyForm*>(card->Form.NEO.data())->TabSet(), tabs);
    // Opening the card also ran its onenterforward block.
    EXPECT_EQ(FZib->Evaluator()->GetVar(QStringLiteral("seen")).AsInteger(), 1);
    // The runtime ends while the frame, the area and the tab set still exist; they are locals and
    // go at the end of the test.
    FZib.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

// A stopped build shows each message once: what a box showed already is not repeated, and the
// log's keys never reach the user.
TEST_F(FormTest, StoppedBuildLeavesNoWindowAndShowsItsLog)
{
    QMainWindow frame;
    auto* area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    auto* tabs = new TTabSet(&frame);
    FZib->Frame.MdiArea = area;
    FZib->Frame.TabSet = tabs;
    // Shown lists the texts of the boxes in the order in which they appear.
    struct TCase {
        const char* Title;
        const char* Style;
        const char* Body;
        QStringList Shown;
    };
    // The yy value of a statement returns as "(line n)" in a logged message. In the last case the
    // data set message comes up during the build and the logged error only after it, so the order
    // is the reverse of the statements.
    const TCase cases[] = {
        { "exit alone", "SDI", "a<timer value='100'/><exit/>b", {} },
        { "failure logged", "SDI", "<setvar yy='7' name='v' value='1 +'/><exit/>",
            { "Stack count error (line 7)" } },
        { "tabbed", "NDI", "<timer value='100'/><setvar yy='9' name='v' value='(('/><exit/>",
            { "Invalid end stoken (line 9)" } },
        { "a missing dataset", "SDI", "<datasource yy='5' name='s' dataset='nope'/>",
            { "dataset not found: nope" } },
        { "a stop inside a function", "SDI",
            "<function id='f'><datasource yy='5' name='s' dataset='nope'/></function><go href='@f'/>b",
            { "dataset not found: nope" } },
        { "shown and logged", "SDI",
            "<setvar yy='3' name='v' value='1 +'/><datasource yy='5' name='s' dataset='nope'/>",
            { "dataset not found: nope", "Stack count error (line 3)" } },
    };
    for (const TCase& c : cases) {
        // Each case starts with an empty log. The area and the tab set are shared, so a window or
        // tab left over from one case would also fail the next.
        FZib = std::make_unique<TZib>();
        FZib->Frame.MdiArea = area;
        FZib->Frame.TabSet = tabs;
        FZib->FFormStyle = QString::fromLatin1(c.Style);
        const int shownBefore = int(FUi.Shown().size());
        FZib->LoadFromString(QStringLiteral("<wml><card>%1</card></wml>").arg(QString::fromLatin1(c.Body)));
        FZib->Run();
        TCard* card = FZib->Deck()->Card(0);
        EXPECT_TRUE(card->Form.NEO.isNull()) << c.Title;
        EXPECT_EQ(card->Timer(), nullptr) << c.Title;
        EXPECT_TRUE(OpenForms().isEmpty()) << c.Title;
        EXPECT_TRUE(area->subWindowList().isEmpty()) << c.Title;
        EXPECT_EQ(tabs->count(), 0) << c.Title;
        QStringList shown;
        // The list keeps the boxes of earlier cases; those from shownBefore on belong to this one.
        for (const TUiShown& box : FUi.Shown().mid(shownBefore)) {
            EXPECT_EQ(box.Kind, QStringLiteral("message")) << c.Title;
            shown << box.Text;
        }
        EXPECT_EQ(shown, c.Shown) << c.Title;
        // The runtime's own log memo is left as it was.
        EXPECT_EQ(FZib->LogMessage(), nullptr) << c.Title;
    }
}

TEST_F(FormTest, ACloseAskedDuringALongLoopHappensAfterIt)
{
    FZib->FFormStyle = QStringLiteral("XYZ");
    FZib->LoadFromString(QStringLiteral("<wml><card id='w' title='W'>text</card></wml>"));
    FZib->Run();
    TCard* card = FZib->Deck()->Card(0);
    const QPointer<QWidget> form = card->Form.NEO;
    ASSERT_FALSE(form.isNull());
    ASSERT_TRUE(form->isVisible());
    {
        // While this object lives, a long loop counts as running. The close is asked inside its
        // scope, and even a pump of events must not carry it out.
        TEventPump loop;
        form->close();
        loop.Pump();
        // The form is tested first, because the QPointer would be null if the window had been
        // freed.
        EXPECT_TRUE(form && form->isVisible()) << "the loop's datasets stay with their window";
        EXPECT_FALSE(card->Form.NEO.isNull());
    }
    // The pump is gone, so the close that was put off can now happen.
    QCoreApplication::processEvents();
    // Hidden and freed both count as closed, since the deletion may still be waiting.
    EXPECT_TRUE(form.isNull() || !form->isVisible());
    EXPECT_TRUE(card->Form.NEO.isNull());
}

TEST_F(FormTest, FailingBuildFreesTheForm)
{
    TCard* card
        = Load(QStringLiteral("<card id='d'>a<table columns='many'><tr><td>x</td></tr></table></card>"));
    // The columns value does not read as an integer, so the build fails after the text "a" was
    // placed. The error goes to the caller without a message box, and the half-built form must not
    // remain.
    EXPECT_THROW(card->Run(nullptr), EConvertError);
    EXPECT_TRUE(card->Form.NEO.isNull());
    EXPECT_TRUE(OpenForms().isEmpty());
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(FormTest, FormFontFollowsTheRuntime)
{
    struct TCase {
        const char* Name;
        int Size;
        QString Family;
    };
    // "Default" leaves the family to the application font, while the size comes from the setup in
    // both cases.
    for (const TCase& c : { TCase { "Default", 12, QApplication::font().family() },
             TCase { "Noto Sans CJK TC", 11, QStringLiteral("Noto Sans CJK TC") } }) {
        FZib = std::make_unique<TZib>();
        // The font is set before the card is loaded, so the form is built with it.
        FZib->Setup.FontName = QString::fromLatin1(c.Name);
        FZib->Setup.FontSize = c.Size;
        TCard* card = Load(QStringLiteral("<card id='d'>客戶名稱<br/></card>"));
        QFont font;
        int width = 0;
        FUi.AnswerDialog([&](QDialog& dialog) {
            font = dialog.font();
            width = LabelOf(&dialog, QStringLiteral("客戶名稱"))->width();
        });
        card->Run(nullptr);
        // family() returns the name that was asked for, even where the font is not installed. For
        // the same reason the label's width is only required to be above zero.
        EXPECT_EQ(font.family(), c.Family) << c.Name;
        EXPECT_EQ(font.pointSize(), c.Size) << c.Name;
        EXPECT_GT(width, 0) << c.Name;
    }
}

// The focus of a card window that opens goes to its first control that Tab reaches: not a label,
// a navigator or a control without a tab stop.
TEST_F(FormTest, AnOpeningWindowFocusesItsFirstTabStop)
{
    // A label, a navigator, a readonly input and a button all stand before the input "first", so
    // each of them has to be passed over.
    const QString body
        = QStringLiteral("Name<br/><navigator/><br/><input name='fixed' value='x' readonly=''/>"
                         "<input name='cmd' type='button' value='Go'/><br/>"
                         "<input name='first'/><input name='second'/><br/></card>");
    // Focus and activation arrive as events, so these are processed before asking. A focus outside
    // the form gives "(none)", and a failure then tells a wrong control from no control.
    const auto focused = [](QWidget* form) {
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && form->isAncestorOf(focus) ? focus->objectName() : QStringLiteral("(none)");
    };
    // Modal.
    TCard* card = Load(QStringLiteral("<card id='d' title='Modal'>") + body);
    QString seen;
    // The handler only looks and sets no result; the focus is read while the dialog is open.
    FUi.AnswerDialog([&](QDialog& dialog) { seen = focused(&dialog); });
    card->Run(nullptr);
    EXPECT_EQ(seen, QStringLiteral("first")) << "modal";

    // Modeless.
    FZib->FFormStyle = QStringLiteral("XYZ");
    card = Load(QStringLiteral("<card id='w' title='Window'>") + body);
    card->FMyStyle = QStringLiteral("XYZ");
    card->Run(nullptr);
    ASSERT_FALSE(card->Form.NEO.isNull());
    // Qt reports a focus widget only in the active window.
    card->Form.NEO->activateWindow();
    EXPECT_EQ(focused(card->Form.NEO), QStringLiteral("first")) << "modeless";
    // Removes the modeless window, so it can't hold the focus that the tabbed card should get.
    DeleteOpenForms();

    // Tabbed, in the frame's MDI area.
    QMainWindow frame;
    auto* area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    // An MDI child can have the focus only inside a frame that is shown and active, so both come
    // before the card runs.
    frame.show();
    frame.activateWindow();
    FZib->Frame.MdiArea = area;
    card = Load(QStringLiteral("<card id='t' title='Tabbed'>") + body);
    card->FMyStyle = QStringLiteral("NDI");
    card->Run(nullptr);
    ASSERT_FALSE(card->Form.NEO.isNull());
    EXPECT_EQ(focused(card->Form.NEO), QStringLiteral("first")) << "tabbed";
    // Ends the runtime and its window before the frame, a local of this test, is destroyed.
    FZib.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace Tarquil::Test
