#include "forms/myfrm.h"
#include "platform/ui/scripteduiservices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tarquil {
namespace {

// A frame as the runtime builds it: the tab strip above the MDI area, one tabbed card window per
// tab, and a tab-change handler that brings the tab's window forward unless the strip is guarded.
class TFrameFixture : public testing::Test {
protected:
    void SetUp() override
    {
        Frame = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(Frame.get());
        Tabs = new TTabSet(Frame.get());
        Area = new QMdiArea(Frame.get());
        column->addWidget(Tabs);
        column->addWidget(Area);
        Frame->resize(800, 600);
        Frame->show();
        QObject::connect(Tabs, &QTabBar::currentChanged, [this](int index) {
            if (Tabs->Tag == -1)
                return;
            ++BroughtForward;
            for (QMdiSubWindow* sub : Area->subWindowList())
                if (sub->widget() == Tabs->TabWindow(index))
                    Area->setActiveSubWindow(sub);
        });
        QObject::connect(Area, &QMdiArea::subWindowActivated, [this](QMdiSubWindow* sub) {
            if (sub)
                ++Activations;
        });
    }

    enum TTabbing { None, StripFirst, AreaFirst };

    // A card window; tabbed ones are like "NDI" cards, given the strip before or after the area.
    QMdiSubWindow* AddCard(const QString& caption, TTabbing tabbing = StripFirst)
    {
        auto* form = new TMyForm;
        form->setWindowTitle(caption);
        if (tabbing == StripFirst)
            form->SetTabSet(Tabs);
        QMdiSubWindow* sub = Area->addSubWindow(form);
        if (tabbing == AreaFirst)
            form->SetTabSet(Tabs);
        if (tabbing != None)
            Tabs->AddWindowTab(caption, form);
        sub->show();
        return sub;
    }

    std::unique_ptr<QWidget> Frame;
    TTabSet* Tabs = nullptr;
    QMdiArea* Area = nullptr;
    int BroughtForward = 0;
    int Activations = 0;
};

TEST_F(TFrameFixture, TabFollowsMdiActivationWithoutASecondActivation)
{
    QMdiSubWindow* first = AddCard("One");
    QMdiSubWindow* second = AddCard("Two");
    QMdiSubWindow* third = AddCard("Three", AreaFirst);
    Area->setActiveSubWindow(third);
    ASSERT_EQ(Tabs->currentIndex(), 2);
    BroughtForward = 0;
    Activations = 0;

    // The window comes forward on its own: the strip follows, the handler brings nothing forward.
    Area->setActiveSubWindow(first);
    EXPECT_EQ(Tabs->currentIndex(), 0);
    EXPECT_EQ(Tabs->Tag, 0);
    EXPECT_EQ(BroughtForward, 0);
    EXPECT_EQ(Activations, 1);

    // The user picks a tab: its window is brought forward once and the strip stays put.
    Tabs->setCurrentIndex(1);
    EXPECT_EQ(Area->activeSubWindow(), second);
    EXPECT_EQ(Tabs->currentIndex(), 1);
    EXPECT_EQ(BroughtForward, 1);
    EXPECT_EQ(Activations, 2);
}

TEST_F(TFrameFixture, ActivationWithoutAMatchingTabLeavesTheStrip)
{
    QMdiSubWindow* first = AddCard("One");
    QMdiSubWindow* second = AddCard("Two");
    QMdiSubWindow* untabbed = AddCard("Plain", None);
    Area->setActiveSubWindow(first);
    ASSERT_EQ(Tabs->currentIndex(), 0);
    BroughtForward = 0;

    // A child with no tab of its own.
    Area->setActiveSubWindow(untabbed);
    EXPECT_EQ(Tabs->currentIndex(), 0);

    // A child whose tab was removed already.
    Tabs->removeTab(1);
    Area->setActiveSubWindow(second);
    EXPECT_EQ(Tabs->currentIndex(), 0);
    EXPECT_EQ(Tabs->count(), 1);

    // No child at all, and a form outside any MDI area without a strip.
    auto& form = *qobject_cast<TMyForm*>(first->widget());
    form.MDIActivate(nullptr);
    TMyForm loose;
    loose.MDIActivate(second);
    EXPECT_EQ(Tabs->currentIndex(), 0);
    EXPECT_EQ(BroughtForward, 0);
}

TEST_F(TFrameFixture, FreedWindowNoLongerMatchesItsTab)
{
    QMdiSubWindow* first = AddCard("One");
    AddCard("Two");
    QPointer<QWidget> form = first->widget();
    delete first;
    ASSERT_TRUE(form.isNull());
    EXPECT_EQ(Tabs->TabWindow(0), nullptr);
    EXPECT_EQ(Tabs->IndexOfWindow(nullptr), -1);
    EXPECT_EQ(Tabs->TabWindow(7), nullptr);
}

TEST_F(TFrameFixture, ClosingACardClosesItsMdiWindowThroughTheHandlersOnce)
{
    QPointer<QMdiSubWindow> first = AddCard("One");
    QPointer<QMdiSubWindow> second = AddCard("Two");
    int asked = 0;
    bool allow = false;
    for (QMdiSubWindow* sub : { first.data(), second.data() }) {
        qobject_cast<TMyForm*>(sub->widget())->OnCloseQuery = [&](QObject*, bool& canClose) {
            ++asked;
            canClose = allow;
        };
    }

    // Refused: the window stays, from the form and from its frame alike.
    first->widget()->close();
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked, 2);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());

    allow = true;
    asked = 0;
    first->widget()->close(); // the card closes its own form (Alt+F4)
    second->close(); // the frame's close box
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(Area->subWindowList().isEmpty());
}

// Every way of closing a card window asks the card's handlers exactly once.
TEST(TMyFormTest, ClosingPathsRunTheHandlersOnce)
{
    struct TCase {
        const char* Name;
        std::function<void(TMyForm&)> Close;
        int Result;
    };
    const std::vector<TCase> cases = {
        { "modal result", [](TMyForm& f) { f.SetModalResult(1); }, 1 },
        { "accept", [](TMyForm& f) { f.accept(); }, QDialog::Accepted },
        { "reject", [](TMyForm& f) { f.reject(); }, QDialog::Rejected },
        { "close box", [](TMyForm& f) { f.close(); }, QDialog::Rejected },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMyForm form;
        int queries = 0, closes = 0;
        form.OnCloseQuery = [&](QObject*, bool&) { ++queries; };
        form.OnClose = [&](QObject*, TCloseAction&) { ++closes; };
        TScriptedUiServices ui;
        TUiServicesScope scope(ui);
        ui.AnswerDialog([&](QDialog&) { c.Close(form); });
        EXPECT_EQ(Ui().ExecModal(form), c.Result);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(queries, 1);
        EXPECT_EQ(closes, 1);
    }
}

TEST(TMyFormTest, HandlersCanKeepOrFreeTheWindow)
{
    TMyForm kept;
    kept.OnCloseQuery = [](QObject*, bool& canClose) { canClose = false; };
    kept.show();
    kept.SetModalResult(1);
    EXPECT_TRUE(kept.isVisible());

    TMyForm held;
    held.OnClose = [](QObject*, TCloseAction& action) { action = TCloseAction::caNone; };
    held.show();
    held.close();
    EXPECT_TRUE(held.isVisible());

    QPointer<TMyForm> freed = new TMyForm;
    freed->OnClose = [](QObject*, TCloseAction& action) { action = TCloseAction::caFree; };
    freed->show();
    freed->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(freed.isNull());
}

TEST(TMyFormTest, ModalResultEndsARealModalRun)
{
    TMyForm form;
    QTimer::singleShot(0, &form, [&] { form.SetModalResult(1); });
    // Never hang the suite should the close path fail.
    QTimer::singleShot(5000, &form, [&] { form.QDialog::done(-1); });
    EXPECT_EQ(form.exec(), 1);
}

TEST(TMyFormTest, KeysFromControlsReachTheCardHandler)
{
    TMyForm form;
    auto* edit = new QLineEdit(&form);
    form.OnKeyDown = [&](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        EXPECT_EQ(sender, &form);
        if (key == Qt::Key_F4 && shift == Qt::AltModifier) {
            key = 0;
            form.close();
        }
    };
    form.show();
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(edit, &plain);
    EXPECT_TRUE(form.isVisible());
    QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QApplication::sendEvent(edit, &altF4);
    EXPECT_FALSE(form.isVisible());
}

// A key as the window system delivers it: to the top-level window, which hands it to the focus.
void Type(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ASSERT_NE(window->windowHandle(), nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(window->windowHandle(), &press);
}

// A control that takes every key it gets.
class TGreedyControl : public QWidget {
public:
    explicit TGreedyControl(QWidget* parent)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    QList<int> Keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        Keys.append(event->key());
        event->accept();
    }
};

// The card's Alt+F4 handler, recording the keys it sees.
void CloseOnAltF4(TMyForm& form, QList<int>& seen)
{
    form.OnKeyDown = [&form, &seen](QObject*, int& key, Qt::KeyboardModifiers shift) {
        seen.append(key);
        if (key == Qt::Key_F4 && shift == Qt::AltModifier) {
            key = 0;
            form.close();
        }
    };
}

TEST(TMyFormTest, EscapeLeavesTheCardWindowOpen)
{
    TMyForm form;
    auto* edit = new QLineEdit(&form);
    QList<int> seen;
    CloseOnAltF4(form, seen);
    form.show();
    edit->setFocus();
    Type(&form, Qt::Key_Escape); // with the focus on a control that does not use it
    EXPECT_TRUE(form.isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &escape); // on the form itself
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(seen, (QList<int> { Qt::Key_Escape, Qt::Key_Escape }));

    // In a modal run Escape ends nothing; the run ends as the card ends it.
    TMyForm modal;
    int queries = 0;
    modal.OnCloseQuery = [&](QObject*, bool&) { ++queries; };
    QTimer::singleShot(0, &modal, [&] { Type(&modal, Qt::Key_Escape); });
    QTimer::singleShot(0, &modal, [&] {
        EXPECT_TRUE(modal.isVisible());
        modal.SetModalResult(7);
    });
    QTimer::singleShot(5000, &modal, [&] { modal.QDialog::done(-1); });
    EXPECT_EQ(modal.exec(), 7);
    EXPECT_EQ(queries, 1);
}

// The form sees a typed key before the control with the focus, once, and a key it consumes never
// reaches the control; a control still gets the keys the form lets pass, Escape among them.
TEST(TMyFormTest, TheFormPreviewsKeysBeforeItsControls)
{
    TMyForm form;
    auto* control = new TGreedyControl(&form);
    auto* edit = new QLineEdit(&form);
    edit->move(0, 40);
    QList<int> seen;
    CloseOnAltF4(form, seen);
    form.show();
    control->setFocus();
    ASSERT_EQ(form.focusWidget(), control);

    Type(&form, Qt::Key_Escape);
    Type(&form, Qt::Key_A);
    EXPECT_EQ(control->Keys, (QList<int> { Qt::Key_Escape, Qt::Key_A }));
    EXPECT_EQ(seen, (QList<int> { Qt::Key_Escape, Qt::Key_A }));

    // A key the line edit does not take comes back to the form: the handler saw it already.
    edit->setFocus();
    seen.clear();
    Type(&form, Qt::Key_F5);
    EXPECT_EQ(seen, (QList<int> { Qt::Key_F5 }));

    control->setFocus();
    Type(&form, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(control->Keys, (QList<int> { Qt::Key_Escape, Qt::Key_A }));
}

// In the frame, the tabbed card window whose control has the focus gets the key.
TEST_F(TFrameFixture, TheActiveCardWindowPreviewsKeysTypedInTheFrame)
{
    QMdiSubWindow* first = AddCard("One");
    QMdiSubWindow* second = AddCard("Two");
    auto* firstForm = qobject_cast<TMyForm*>(first->widget());
    auto* secondForm = qobject_cast<TMyForm*>(second->widget());
    auto* control = new TGreedyControl(secondForm);
    control->show();
    QList<int> firstSeen, secondSeen;
    CloseOnAltF4(*firstForm, firstSeen);
    CloseOnAltF4(*secondForm, secondSeen);
    Area->setActiveSubWindow(second);
    control->setFocus();
    ASSERT_EQ(Frame->focusWidget(), control);

    Type(Frame.get(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(firstSeen.isEmpty());
    EXPECT_EQ(secondSeen, (QList<int> { Qt::Key_F4 }));
    EXPECT_TRUE(control->Keys.isEmpty());
    EXPECT_FALSE(secondForm->isVisible());
    EXPECT_TRUE(firstForm->isVisible());
}

TEST(TMyFormTest, AFailingHandlerIsReportedAndTheWindowCloses)
{
    TScriptedUiServices ui;
    TUiServicesScope scope(ui);
    TMyForm form;
    form.OnShow = [](QObject*) { throw std::runtime_error("show failed"); };
    form.OnClose = [](QObject*, TCloseAction&) { throw std::runtime_error("close failed"); };
    form.show();
    form.close();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(ui.Shown().size(), 2);
    EXPECT_EQ(ui.Shown()[0].Kind, "error");
}

} // namespace
} // namespace Tarquil
