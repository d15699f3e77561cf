/*
 * Runs small WML documents through the runtime and checks the main frame they produce: its menu,
 * tab strip, MDI area and status bar, and how windows open, follow each other and close. The
 * fixture points the settings at a local HTTP server, registers the menu's documents there, then
 * runs the main document, so that each test starts with a frame and no tabs. Tests click menu
 * items by caption, and the checks read the tabs, the active sub-window, the request counters and
 * the messages kept by the fixture's user interface. Closing works through deferred deletion, so a
 * test calls Flush before expecting a closed window or runtime to be gone. Settings and maker
 * links are global state, saved at the start and put back in the destructor.
 */
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "forms/myfrm.h"
#include "forms/tabset.h"
#include "httpfixture.h"
#include "platform/store/userstore.h"
#include "platform/ui/eventpump.h"
#include "runtime/makerlinks.h"
#include "runtimefixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>

#include <atomic>
#include <memory>

namespace Tarquil::Test {
namespace {

// Each item is a case for the tests. File and Top carry an onclick at the top level, where it must
// have no effect; Nothing has no target at all; Broken names a path that is never served, so its
// fetch fails; Stopped and Batch load documents that leave no window.
const char* const MainDocument = R"(<wml><card id='main' type='MDI'><mainmenu>
  <menuitem caption='File' onclick='ignored.wml'>
    <menuitem caption='Orders' onclick='orders.wml' level='1'/>
    <menuitem caption='Stock' onclick='stock.wml' imageindex='2'/>
    <menuitem caption='Nothing'/>
    <menuitem caption='More'>
      <menuitem caption='Broken' onclick='missing.wml'/>
      <menuitem caption='Stopped' onclick='stopped.wml'/>
      <menuitem caption='Batch' onclick='batch.wml'/>
    </menuitem>
  </menuitem>
  <menuitem caption='Top' onclick='top.wml'/>
</mainmenu></card></wml>)";

// A tabbed document: buttons that open a modal card with a timer and close the window.
const char* const OrdersDocument = R"(<wml>
<card id='o' title='Orders'><setvar name='ticked' value='0'/>
  <do name='Open'><go href='#m'/></do><do name='Close'><prev/></do></card>
<card id='m' title='Modal' ontimer='#tick'><timer value='0.5'/><do name='OK'/></card>
<card id='tick' type='SUB'><setvar name='ticked' value='ticked + 1'/></card>
</wml>)";

// Collects the addresses the desktop would open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Keeps the order of arrival, which the help menu test compares.
    QList<QUrl> Opened;
public slots:
    // Looked up by its name as a string through the meta-object system, so it has to stay a slot
    // taking a QUrl; renaming it means changing the setUrlHandler call too.
    void Open(const QUrl& url) { Opened.append(url); }
};

// The frame of MainDocument, with its menu documents served from 127.0.0.1.
class FrameTest : public RuntimeTest {
protected:
    FrameTest()
    {
        // The settings and links are saved before anything below changes them, since the
        // destructor writes these copies back for the tests that follow.
        FSettings = Settings().Text();
        FLinks = MakerLinks();
        // The menu names its documents relatively, as in 'orders.wml'; with the server's root as
        // IP they are fetched from "/orders.wml" on the fixture's server.
        Settings().SetValues(QStringLiteral("IP"), FHttp.Url(QStringLiteral("/")));
        Serve("/orders.wml", OrdersDocument);
        Serve("/stock.wml", "<wml><card id='s' title='Stock'><do name='Close'><prev/></do></card></wml>");
        Serve("/stopped.wml", "<wml><card id='s'><exit/></card></wml>");
        // The start card is of type SUB, so the document runs without making a window.
        Serve("/batch.wml", "<wml><card id='b' type='SUB'><setvar name='x' value='1'/></card></wml>");
        // Served although no click should fetch it: the route's counter is what lets a test show
        // that zero requests were made.
        Serve("/top.wml", "<wml><card id='t'/></wml>");
        RunDocument(QString::fromUtf8(MainDocument));
    }
    ~FrameTest() override
    {
        // The first pass finishes deletions already posted while the runtime still exists, and the
        // second those that its own destruction posts. FHttp is a member, so the server outlives
        // this whole body.
        Flush();
        FZib.reset();
        Flush();
        Settings().SetText(FSettings);
        MakerLinks() = FLinks;
    }

    // Registers a fixed 200 response for the path and starts its request count at zero. Serving
    // the same path again replaces the counter that Requests reads.
    void Serve(const std::string& path, const char* body)
    {
        // Owned jointly by the map and the route's handler, so the handler's counter stays valid
        // even after FRequests is destroyed, which happens before FHttp. Being atomic, it can be
        // read while a handler on another thread increments it.
        auto count = std::make_shared<std::atomic<int>>(0);
        FRequests[path] = count;
        const QByteArray response = THttpFixture::Response(200, QByteArray(body));
        FHttp.Route(path, [count, response](int socket, const std::atomic<bool>&) {
            ++*count;
            THttpFixture::Send(socket, response);
        });
    }
    // The path must have been given to Serve before; an unknown one has no counter to dereference.
    int Requests(const std::string& path) { return *FRequests[path]; }

    // Deferred deletions and posted events are carried out.
    static void Flush()
    {
        // processEvents does not by itself deliver deferred deletions posted outside a running
        // event loop, so they are sent explicitly afterwards. The order matters: events handled
        // first may call deleteLater on further objects.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The menu item of that caption, at any depth.
    QAction* Item(const QString& caption) const
    {
        // Searches breadth first: submenus join the end of the queue, so of two items with the
        // same caption the shallower one is found. For 'Broken' the queue goes through File, Top
        // and Help, then File's children, then those of More. Null when no caption matches.
        QList<QAction*> pending = FZib->Frame.MainMenu->actions();
        while (!pending.isEmpty()) {
            QAction* action = pending.takeFirst();
            if (action->text() == caption)
                return action;
            if (action->menu() != nullptr)
                pending.append(action->menu()->actions());
        }
        return nullptr;
    }
    void Click(const QString& caption)
    {
        QAction* item = Item(caption);
        // A failed assertion leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_NE(item, nullptr) << caption.toStdString();
        // The action's handlers run inside this call, so callers can check tabs and messages right
        // after it without running the event loop.
        item->trigger();
    }
    TTabSet* Tabs() const { return FZib->Frame.TabSet; }
    QStringList TabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < Tabs()->count(); ++i)
            texts.append(Tabs()->tabText(i));
        return texts;
    }
    // The document's form rather than the MDI sub-window wrapped around it, so it can be compared
    // with TabWindow. Null when no sub-window is active.
    QWidget* ActiveWindow() const
    {
        QMdiSubWindow* sub = FZib->Frame.MdiArea->activeSubWindow();
        return sub != nullptr ? sub->widget() : nullptr;
    }
    // The name is that of the card's 'do' element, which the button carries as its object name.
    QPushButton* Button(QWidget* form, const QString& name) const
    {
        return form->findChild<QPushButton*>(name);
    }
    static void AltF4(QWidget* window)
    {
        // Sent straight to the given window, wherever the keyboard focus is, and handled before
        // sendEvent returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
        QCoreApplication::sendEvent(window, &press);
    }

    THttpFixture FHttp;
    std::map<std::string, std::shared_ptr<std::atomic<int>>> FRequests;
    QString FSettings;
    TMakerLinks FLinks;
};

TEST_F(FrameTest, FrameWithItsMenuTabsAndStatusBar)
{
    QMainWindow* frame = FZib->Frame.Window;
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Tarquil ") + GetVersionText());
    // Lets the pending show and resize events settle before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
    ASSERT_NE(FZib->Frame.MdiArea, nullptr);
    ASSERT_NE(Tabs(), nullptr);
    EXPECT_EQ(Tabs()->window(), frame);
    // The strip stands above the area (it has no height while it has no tabs).
    QLayout* column = Tabs()->parentWidget()->layout();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->indexOf(Tabs()), 0);
    EXPECT_EQ(column->indexOf(FZib->Frame.MdiArea), 1);
    ASSERT_NE(FZib->Frame.StatusBar, nullptr);
    ASSERT_NE(FZib->Frame.StatusBar->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(FZib->Frame.StatusBar->findChild<QLabel*>()->text(), QStringLiteral("tarquil"));
    ASSERT_EQ(FZib->Frame.MainMenu, frame->menuBar());

    QStringList top;
    for (QAction* action : FZib->Frame.MainMenu->actions())
        top.append(action->text());
    EXPECT_EQ(top, (QStringList { "File", "Top", "Help" }));
    // The expected index follows the item's attributes: Orders has a target but no imageindex and
    // gets 1, Stock asks for 2 and gets it, while File and Nothing, without a usable target, stay
    // at 0.
    struct {
        const char* Caption;
        int ImageIndex;
        const char* Hint;
    } items[] = {
        { "File", 0, "" }, // a top-level item keeps no target
        { "Orders", 1, "orders.wml" },
        { "Stock", 2, "stock.wml" },
        { "Nothing", 0, "" },
        { "Tarquil Help", 1, "Help" },
        { "Tarquil Home Page", 1, "Tarquil" },
        { "Check for updates", 1, "Updates" },
    };
    for (const auto& item : items) {
        QAction* action = Item(QString::fromLatin1(item.Caption));
        ASSERT_NE(action, nullptr) << item.Caption;
        EXPECT_EQ(action->property("ImageIndex").toInt(), item.ImageIndex) << item.Caption;
        EXPECT_EQ(action->property("Hint").toString(), QString::fromLatin1(item.Hint)) << item.Caption;
    }
    QStringList more;
    for (QAction* action : Item(QStringLiteral("More"))->menu()->actions())
        more.append(action->text());
    EXPECT_EQ(more, (QStringList { "Broken", "Stopped", "Batch" }));

    // Neither a top-level item nor a sub-item without a target acts.
    Click(QStringLiteral("Top"));
    Click(QStringLiteral("Nothing"));
    EXPECT_EQ(Requests("/top.wml"), 0);
    EXPECT_EQ(Tabs()->count(), 0);
    // Being ignored is silent too: no message is shown for either click.
    EXPECT_TRUE(FUi.Shown().isEmpty());
}

TEST_F(FrameTest, MenuNestingBeyondTheCapacityIsRefused)
{
    // Builds 101 items, each nested in the one before, with L1 at the top level; that is two more
    // than the limit of 99.
    QString items;
    for (int i = 1; i <= 101; ++i)
        items += QStringLiteral("<menuitem caption='L%1'>").arg(i);
    for (int i = 1; i <= 101; ++i)
        items += QStringLiteral("</menuitem>");
    // The fixture has already run MainDocument, so a fresh runtime is needed for another frame. It
    // is built before the assignment destroys the old one.
    FZib = std::make_unique<TZib>();
    RunDocument(QStringLiteral("<wml><card type='MDI'><mainmenu>") + items
        + QStringLiteral("</mainmenu></card></wml>"));
    EXPECT_NE(Item(QStringLiteral("L99")), nullptr);
    // The limit cuts off only the deeper levels: L99 is still there, L100 is not, the log says so,
    // and the Help menu is still added last.
    EXPECT_EQ(Item(QStringLiteral("L100")), nullptr);
    EXPECT_TRUE(LogText().contains(QStringLiteral("99 levels")));
    EXPECT_EQ(FZib->Frame.MainMenu->actions().last()->text(), QStringLiteral("Help"));
}

TEST_F(FrameTest, MenuOpensEachDocumentInOneTab)
{
    TUserStore store(FState.filePath(QStringLiteral("user.ini")));
    // Set before the click, because the opened document is expected to receive the same store
    // pointer from the frame's runtime.
    FZib->Store = &store;
    // Showing a card window puts the cursor back.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors form a stack. With two pushed, the check below fails if just one of them is
    // restored.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    Click(QStringLiteral("Orders"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The cursor belongs to the whole application, so what a failed check left behind is removed
    // before going on.
    while (QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::restoreOverrideCursor();
    ASSERT_EQ(TabTexts(), QStringList { "Orders" });
    TZib* orders = FZib->FindZib(QStringLiteral("orders.wml"));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->FCaption, QStringLiteral("Orders"));
    EXPECT_EQ(orders->FFormStyle, QStringLiteral("NDI"));
    // Equal to the ImageIndex of the clicked item: 1 for Orders here, 2 for Stock below.
    EXPECT_EQ(orders->FState, 1);
    // The document's runtime works in the frame it was opened from: tabs, area, menu and window
    // are the same objects, not copies.
    EXPECT_EQ(orders->Frame.TabSet, Tabs());
    EXPECT_EQ(orders->Frame.MdiArea, FZib->Frame.MdiArea);
    EXPECT_EQ(orders->Frame.MainMenu, FZib->Frame.MainMenu);
    EXPECT_EQ(orders->Frame.Window, FZib->Frame.Window);
    EXPECT_EQ(orders->Store, &store);
    QWidget* ordersForm = Tabs()->TabWindow(0);
    ASSERT_NE(qobject_cast<TMyForm*>(ordersForm), nullptr);
    EXPECT_EQ(FZib->Frame.MdiArea->subWindowList().size(), 1);

    Click(QStringLiteral("Stock"));
    EXPECT_EQ(TabTexts(), (QStringList { "Orders", "Stock" }));
    EXPECT_EQ(FZib->FindZib(QStringLiteral("stock.wml"))->FState, 2);
    EXPECT_EQ(Tabs()->currentIndex(), 1);

    // Again: the tab is selected and its window comes forward; nothing is fetched or made.
    Click(QStringLiteral("Orders"));
    // The count is still 1, so the second click found the running document by its address instead
    // of loading it again.
    EXPECT_EQ(Requests("/orders.wml"), 1);
    EXPECT_EQ(Tabs()->count(), 2);
    EXPECT_EQ(FZib->Frame.MdiArea->subWindowList().size(), 2);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_EQ(ActiveWindow(), ordersForm);
    EXPECT_EQ(FZib->ZibCount(), 2);
}

TEST_F(FrameTest, TabsAndWindowsFollowEachOther)
{
    Click(QStringLiteral("Orders"));
    Click(QStringLiteral("Stock"));
    ASSERT_EQ(Tabs()->count(), 2);
    // First direction: choosing a tab activates its window.
    Tabs()->setCurrentIndex(0);
    EXPECT_EQ(ActiveWindow(), Tabs()->TabWindow(0));
    Tabs()->setCurrentIndex(1);
    EXPECT_EQ(ActiveWindow(), Tabs()->TabWindow(1));

    for (QMdiSubWindow* sub : FZib->Frame.MdiArea->subWindowList()) {
        // The area lists sub-windows in its own order, so the right one is picked by the form it
        // holds, not by position.
        if (sub->widget() != Tabs()->TabWindow(0))
            continue;
        // Second direction: activating a window selects its tab, and the selection must not bounce
        // back and activate another window.
        FZib->Frame.MdiArea->setActiveSubWindow(sub);
        EXPECT_EQ(Tabs()->currentIndex(), 0);
        EXPECT_EQ(Tabs()->Tag, 0);
        EXPECT_EQ(ActiveWindow(), Tabs()->TabWindow(0));
    }
    // A selection made under the strip's guard moves no window.
    Tabs()->SelectGuarded(1);
    EXPECT_EQ(ActiveWindow(), Tabs()->TabWindow(0));
}

TEST_F(FrameTest, ClosingATabFreesItsRuntimeAfterTheHandler)
{
    Click(QStringLiteral("Orders"));
    Click(QStringLiteral("Stock"));
    // QPointer turns null when its object is destroyed, which lets the test tell a closed window
    // from a freed one.
    QPointer<TZib> orders = FZib->FindZib(QStringLiteral("orders.wml"));
    QPointer<QWidget> form = Tabs()->TabWindow(0);
    ASSERT_TRUE(orders && form);
    // The handler runs inside click() and belongs to the runtime it closes. Deleting that runtime
    // at once would pull it away under its own handler, hence the deferral checked below.
    Button(form, QStringLiteral("Close"))->click();
    EXPECT_EQ(TabTexts(), QStringList { "Stock" });
    // Still there while the click is being handled; gone once the loop has run.
    EXPECT_FALSE(orders.isNull());
    Flush();
    EXPECT_TRUE(orders.isNull());
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(FZib->Frame.MdiArea->subWindowList().size(), 1);

    // Alt+F4 closes a tabbed window the same way.
    QPointer<TZib> stock = FZib->FindZib(QStringLiteral("stock.wml"));
    AltF4(Tabs()->TabWindow(0));
    EXPECT_EQ(Tabs()->count(), 0);
    Flush();
    EXPECT_TRUE(stock.isNull());

    // A closed document opens again.
    Click(QStringLiteral("Orders"));
    // Two requests in total: the freed runtime left nothing behind to reuse, so the document was
    // fetched anew.
    EXPECT_EQ(Requests("/orders.wml"), 2);
    EXPECT_EQ(TabTexts(), QStringList { "Orders" });
}

TEST_F(FrameTest, DocumentsThatMakeNoWindowLeaveNoTab)
{
    Click(QStringLiteral("Broken"));
    ASSERT_EQ(FUi.Shown().size(), 1);
    // The message names the full address built from IP and the item's target, not the relative
    // name in the menu.
    EXPECT_EQ(FUi.Shown()[0].Text,
        QStringLiteral("Failed to connect to ") + FHttp.Url(QStringLiteral("/missing.wml")));
    EXPECT_EQ(FZib->ZibCount(), 0);

    // A build that is stopped, and a start card without a window: the runtime goes at once.
    for (const char* caption : { "Stopped", "Batch" }) {
        Click(QString::fromLatin1(caption));
        EXPECT_EQ(Tabs()->count(), 0) << caption;
        EXPECT_EQ(FZib->Frame.MdiArea->subWindowList().size(), 0) << caption;
    }
    EXPECT_EQ(FZib->FindZib(QStringLiteral("stopped.wml")), nullptr);
    EXPECT_EQ(FZib->FindZib(QStringLiteral("batch.wml")), nullptr);
    Click(QStringLiteral("Stopped"));
    // Fetched a second time, so a stopped document is not remembered as open.
    EXPECT_EQ(Requests("/stopped.wml"), 2);
}

TEST_F(FrameTest, ClosingTheFrameClosesEveryDocument)
{
    Click(QStringLiteral("Orders"));
    Click(QStringLiteral("Stock"));
    QPointer<TZib> orders = FZib->FindZib(QStringLiteral("orders.wml"));
    QPointer<TZib> stock = FZib->FindZib(QStringLiteral("stock.wml"));
    QPointer<QMainWindow> frame = FZib->Frame.Window;
    frame->close();
    // After the close the strip may already be gone, which counts as having no tabs.
    EXPECT_EQ(Tabs() != nullptr ? Tabs()->count() : 0, 0);
    Flush();
    EXPECT_TRUE(orders.isNull());
    EXPECT_TRUE(stock.isNull());
    EXPECT_TRUE(frame.isNull());
}

TEST_F(FrameTest, ClosingTheFrameDuringALongLoopWaitsForIt)
{
    Click(QStringLiteral("Orders"));
    QPointer<TZib> orders = FZib->FindZib(QStringLiteral("orders.wml"));
    QPointer<QMainWindow> frame = FZib->Frame.Window;
    {
        // While this object lives the frame counts as busy in a long loop, so the close request is
        // put off rather than carried out.
        TEventPump loop;
        frame->close();
        // Even with events being pumped the request has to wait; the frame stays visible and its
        // document keeps its tab.
        loop.Pump();
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(orders.isNull());
        EXPECT_EQ(Tabs()->count(), 1);
    }
    // With the loop object gone, this pass performs the postponed close; Flush then carries out
    // the deletions that it posts.
    QCoreApplication::processEvents();
    Flush();
    EXPECT_TRUE(orders.isNull());
    EXPECT_TRUE(frame.isNull());
}

TEST_F(FrameTest, FreeingTheFrameRuntimeTakesTheWindowsWithIt)
{
    Click(QStringLiteral("Orders"));
    QPointer<TZib> orders = FZib->FindZib(QStringLiteral("orders.wml"));
    QPointer<QMainWindow> frame = FZib->Frame.Window;
    // No Flush follows: the window and the document's runtime have to be gone as soon as the
    // destructor returns.
    FZib.reset();
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(orders.isNull());
}

TEST_F(FrameTest, ModalCardRunsItsTimerAndClosesOnAltF4)
{
    Click(QStringLiteral("Orders"));
    TZib* orders = FZib->FindZib(QStringLiteral("orders.wml"));
    ASSERT_NE(orders, nullptr);
    TCard* modal = orders->Deck()->Card(orders->Deck()->IndexOf(QStringLiteral("m")));
    bool closed = false;
    // Registered before the click, because the click does not return until the modal dialog has
    // closed. The captured locals remain valid for that reason.
    FUi.AnswerDialog([&](QDialog& dialog) {
        QElapsedTimer clock;
        clock.start();
        // The timer fires inside the dialog's loop, once.
        while (
            clock.elapsed() < 3000 && orders->Evaluator()->GetVar(QStringLiteral("ticked")).AsInteger() < 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // The timer object still exists after firing, as long as the card is open; the check after
        // the click expects it to be gone.
        EXPECT_NE(modal->Timer(), nullptr);
        AltF4(&dialog);
        closed = !dialog.isVisible();
    });
    Button(Tabs()->TabWindow(0), QStringLiteral("Open"))->click();
    // Stays false if the dialog never appeared, so this also proves that the handler ran.
    EXPECT_TRUE(closed);
    ASSERT_EQ(FUi.Shown().size(), 1);
    EXPECT_EQ(FUi.Shown()[0].Caption, QStringLiteral("Modal"));
    // OrdersDocument starts ticked at 0 and each tick adds 1, so exactly 1 means that the timer
    // fired once and did not repeat.
    EXPECT_EQ(orders->Evaluator()->GetVar(QStringLiteral("ticked")).AsInteger(), 1);
    EXPECT_EQ(modal->Timer(), nullptr);
    // The tabbed window stays.
    EXPECT_EQ(Tabs()->count(), 1);
}

TEST_F(FrameTest, AltF4ClosesTheActiveDocumentWhenTheFrameHasTheFocus)
{
    Click(QStringLiteral("Stock"));
    ASSERT_EQ(Tabs()->count(), 1);
    QMainWindow* frame = FZib->Frame.Window;
    frame->setFocus();
    // Keys the document does not consume go on as before.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_F5, Qt::AltModifier);
    QCoreApplication::sendEvent(frame, &other);
    EXPECT_EQ(Tabs()->count(), 1);
    // The key goes to the frame itself, yet it is the active document that closes; the frame stays
    // open.
    AltF4(frame);
    Flush();
    EXPECT_EQ(Tabs()->count(), 0);
    EXPECT_TRUE(FZib->Frame.MdiArea->subWindowList().isEmpty());
    EXPECT_TRUE(frame->isVisible());
}

// New windows open fully visible: cascading from the area's corner, and back at the corner once
// the next step would not fit; a window larger than the area at the corner, with scroll bars to
// reach the rest of it.
TEST_F(FrameTest, NewWindowsOpenInsideTheArea)
{
    QString menu;
    // Six windows, each 720 wide, are enough to make the cascade run out of room and start over.
    for (int i = 1; i <= 6; ++i) {
        const std::string path = "/w" + std::to_string(i) + ".wml";
        Serve(path, "<wml><card title='W' width='720' height='300'>x</card></wml>");
        menu += QStringLiteral("<menuitem caption='W%1' onclick='w%1.wml'/>").arg(i);
    }
    Serve("/big.wml", "<wml><card title='Big' width='4000' height='3000'>x</card></wml>");
    // The menu is different from the fixture's, so the document runs in a fresh runtime with its
    // own frame.
    FZib = std::make_unique<TZib>();
    RunDocument(
        QStringLiteral("<wml><card type='MDI'><mainmenu><menuitem caption='F'>%1"
                       "<menuitem caption='Big' onclick='big.wml'/></menuitem></mainmenu></card></wml>")
            .arg(menu));
    QMdiArea* area = FZib->Frame.MdiArea;
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QList<QPoint> places;
    for (int i = 1; i <= 6; ++i) {
        Click(QStringLiteral("W%1").arg(i));
        // In creation order the last sub-window is the one just opened, whatever the stacking
        // order is.
        QMdiSubWindow* sub = area->subWindowList(QMdiArea::CreationOrder).last();
        // The whole sub-window with its border must lie inside the visible viewport, not just its
        // corner.
        EXPECT_TRUE(area->viewport()->rect().contains(sub->geometry()))
            << i << ": " << sub->geometry().x() << "," << sub->geometry().y();
        places.append(sub->pos());
    }
    ASSERT_EQ(places.size(), 6);
    EXPECT_EQ(places[0], QPoint(0, 0));
    EXPECT_GT(places[1].x(), 0);
    // The step is the same to the right and down, so the cascade runs along a diagonal.
    EXPECT_EQ(places[1].x(), places[1].y());
    // The offscreen screen leaves room for few steps of windows this wide.
    EXPECT_GE(places.count(QPoint(0, 0)), 2) << "the cascade starts again";
    Click(QStringLiteral("Big"));
    QMdiSubWindow* big = area->subWindowList(QMdiArea::CreationOrder).last();
    EXPECT_EQ(big->pos(), QPoint(0, 0));
    // The scroll ranges are worked out while events are processed, so they are read after this.
    QCoreApplication::processEvents();
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
}

TEST_F(FrameTest, HelpMenuOpensTheMakersPagesAndShowsTheUpdateInformation)
{
    TUrlCatcher catcher;
    // The handler is application-wide and covers https, so links of that scheme reach the catcher
    // instead of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    Click(QStringLiteral("Tarquil Help"));
    Click(QStringLiteral("Tarquil Home Page"));
    // Removed before the catcher goes out of scope, as later links would otherwise be sent to a
    // destroyed object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.Opened, (QList<QUrl> { QUrl(FLinks.SupportPage), QUrl(FLinks.HomePage) }));

    FHttp.Route("/tarquil.inf", THttpFixture::Response(200, "[update]\nversion=2.0\n"));
    // Changed again before the second click, so the address has to be read when the item is
    // clicked, not when the menu is built. The destructor restores the links.
    MakerLinks().UpdateInfo = FHttp.Url(QStringLiteral("/tarquil.inf"));
    Click(QStringLiteral("Check for updates"));
    MakerLinks().UpdateInfo = FHttp.Url(QStringLiteral("/none.inf"));
    Click(QStringLiteral("Check for updates"));
    ASSERT_EQ(FUi.Shown().size(), 2);
    // The file is shown as text with its line ends converted: each "\n" sent by the server appears
    // as "\r\n".
    EXPECT_EQ(FUi.Shown()[0].Text, QStringLiteral("[update]\r\nversion=2.0\r\n"));
    EXPECT_EQ(FUi.Shown()[1].Text,
        QStringLiteral("Failed to connect to ") + FHttp.Url(QStringLiteral("/none.inf")));
    EXPECT_EQ(Tabs()->count(), 0);
}

} // namespace
} // namespace Tarquil::Test

#include "frame_test.moc"
