#include "controls/HyperLabel.h"
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "forms/myfrm.h"
#include "forms/tabset.h"
#include "makerlinks.h"
#include "platform/net/transfer.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/floattext.h"
#include "platform/ui/eventpump.h"
#include "platform/ui/guarded.h"
#include "platform/ui/uiservices.h"
#include "runtime/card.h"
#include "runtime/literalscan.h"
#include "runtime/myzib.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

// Navigation, the frame's menu and tabs, and the handlers of card windows.

namespace Tarquil {

namespace {

// The application frame: its close goes through the frame card's handlers.
class TFrameWindow : public QMainWindow {
public:
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(TCloseAction& action)> OnClose;
    QPointer<QMdiArea> MdiArea;

protected:
    // A key that no control took while the focus is outside the active document's form (a window
    // of labels only, or the tab strip): that form previews it as if it had the focus.
    void keyPressEvent(QKeyEvent* event) override
    {
        QMdiSubWindow* sub = MdiArea ? MdiArea->activeSubWindow() : nullptr;
        auto* form = sub != nullptr ? qobject_cast<TMyForm*>(sub->widget()) : nullptr;
        QWidget* focus = QApplication::focusWidget();
        const bool previewed
            = focus != nullptr && (focus == form || (form != nullptr && form->isAncestorOf(focus)));
        if (form != nullptr && !previewed && form->PreviewKey(event))
            return;
        QMainWindow::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        bool canClose = true;
        if (OnCloseQuery)
            guarded([&] { OnCloseQuery(canClose); });
        if (!canClose) {
            event->ignore();
            return;
        }
        TCloseAction action = TCloseAction::caFree;
        if (OnClose)
            guarded([&] { OnClose(action); });
        switch (action) {
        case TCloseAction::caNone:
            event->ignore();
            return;
        case TCloseAction::caMinimize:
            event->ignore();
            showMinimized();
            return;
        case TCloseAction::caHide:
            setAttribute(Qt::WA_DeleteOnClose, false);
            break;
        case TCloseAction::caFree:
            break;
        }
        event->accept();
    }
};

// A parameter value as the next card reads it; a null string for kinds that pass nothing.
QString ParamText(const Value& value)
{
    switch (value.Kind()) {
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
        return value.AsString();
    case varDouble:
    case varCurrency:
    case varFMTBcd:
        return FloatToStr(value.AsDouble());
    case varDate:
    case varSQLTimeStamp:
        return DateToStr(value.RawDouble());
    case varOleStr:
    case varString:
    case varUString:
        return value.RawText().isNull() ? QString("") : value.RawText();
    default:
        return QString();
    }
}

// The "&"-separated pairs of an href from the 1-based position `pos` on (none when it is below 1);
// an "&" inside a quoted literal of a parameter's expression belongs to the literal.
QStringList ParamPairs(const QString& href, int pos)
{
    QStringList pairs;
    if (pos < 1)
        return pairs;
    TLiteralScan literals({ .Quotes = u"'" });
    qsizetype start = pos - 1;
    for (qsizetype i = start; i < href.size(); ++i) {
        if (href[i] == u'&' && literals.Quote() == 0) {
            pairs.append(href.mid(start, i - start));
            start = i + 1;
            continue;
        }
        literals.Feed(href[i]);
    }
    if (start < href.size())
        pairs.append(href.mid(start));
    return pairs;
}

// The top-level window that holds a card form: its MDI child window when it has one.
QWidget* WindowOf(QWidget* form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return sub;
    return form;
}

// Removes the tab that carries `window`, when the strip has one.
// The windows of a runtime's tabbed cards that are still standing.
QList<TCard*> TabbedCards(TZib* zib)
{
    QList<TCard*> cards;
    for (int i = 0; i < zib->Deck()->Count(); ++i) {
        TCard* card = zib->Deck()->Card(i);
        if (card->FMyStyle == QLatin1String("NDI"))
            cards.append(card);
    }
    return cards;
}

// Takes the tabbed windows of the runtime other than `closing` down with it, then frees the
// runtime once control is back in the event loop that asked for it.
void ReleaseRuntime(TZib* zib, QWidget* closing)
{
    for (TCard* card : TabbedCards(zib)) {
        QWidget* form = card->Form.NEO;
        if (form == nullptr || form == closing)
            continue;
        if (zib->Frame.TabSet)
            zib->Frame.TabSet->RemoveWindowTab(form);
        WindowOf(form)->deleteLater();
    }
    zib->deleteLater();
}

} // namespace

void TCard::ParseFrame(TXmlNode* node)
{
    auto* frame = new TFrameWindow();
    frame->setAttribute(Qt::WA_DeleteOnClose);
    Form.NEO = frame;
    // A menu bar already placed belongs to another frame.
    if (FZib->Frame.MainMenu && FZib->Frame.MainMenu->parentWidget() == nullptr)
        frame->setMenuBar(FZib->Frame.MainMenu);
    frame->setWindowTitle(QStringLiteral("Tarquil ") + GetVersionText());

    auto* client = new QWidget(frame);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* tabs = new TTabSet(client);
    tabs->setExpanding(false);
    tabs->setDocumentMode(true);
    column->addWidget(tabs);
    auto* area = new QMdiArea(client);
    // Windows that reach past the area can be scrolled to.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(area, 1);
    frame->setCentralWidget(client);
    QStatusBar* status = frame->statusBar();
    // A normal widget: hints shown in the bar hide it only while they last.
    status->addWidget(new QLabel(QStringLiteral("tarquil"), status), 1);

    FZib->Frame.Window = frame;
    FZib->Frame.MdiArea = area;
    frame->MdiArea = area;
    FZib->Frame.TabSet = tabs;
    FZib->Frame.StatusBar = status;

    const QPointer<TZib> zib(FZib);
    QObject::connect(tabs, &QTabBar::currentChanged, tabs, [this, zib](int index) {
        if (!zib)
            return;
        guarded([&] {
            bool allowChange = true;
            TabSetChange(index, allowChange);
        });
    });
    // The strip follows the active child window.
    QObject::connect(area, &QMdiArea::subWindowActivated, tabs, [tabs](QMdiSubWindow* sub) {
        guarded([&] {
            if (sub == nullptr || sub->widget() == nullptr)
                return;
            const int index = tabs->IndexOfWindow(sub->widget());
            if (index >= 0 && index != tabs->currentIndex())
                tabs->SelectGuarded(index);
        });
    });
    frame->OnCloseQuery = [this, zib, frame](bool& canClose) {
        if (zib)
            FormCloseQuery(frame, canClose);
    };
    frame->OnClose = [this, zib, frame](TCloseAction& action) {
        if (zib)
            FormClose(frame, action);
    };
    // The frame goes with its runtime at the latest.
    QObject::connect(
        FZib, &QObject::destroyed, [window = QPointer<QMainWindow>(frame)] { delete window.data(); });

    ParseBlock(node);

    // The frame, borders included, covers the screen's work area.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen != nullptr ? screen->availableGeometry() : QRect();
    if (work.isValid())
        frame->setGeometry(work);
    frame->show();
    if (work.isValid()) {
        const QSize borders = frame->frameGeometry().size() - frame->size();
        frame->resize(work.size() - borders);
        frame->move(work.topLeft());
    }
}

void TCard::Go(const QString& href)
{
    TStringList params;
    int pos = 1;
    QString target = GetToken(href, QStringLiteral("?"), pos);
    for (const QString& pair : ParamPairs(href, pos)) {
        if (pair.isEmpty())
            break;
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = TParser::UpperName(pair.left(equals));
        Value value = Value::Null();
        Expression(TParser::UpperName(pair.mid(equals + 1)), true, value);
        const QString text = ParamText(value);
        if (!text.isNull())
            params.Add(name + QLatin1Char('=') + text);
    }
    if (target.contains(QLatin1Char('@'))) {
        target = target.mid(1);
        if (!RunFunction(target))
            Ui().ShowMessage(target + QLatin1String(" not found"));
    }
    if (target.contains(QLatin1Char('#'))) {
        target = target.mid(1);
        const int index = FDeck->IndexOf(target);
        if (index >= 0) {
            CheckCallDepth();
            const TNestedCall call(FZib->Bounds);
            FDeck->Card(index)->Run(&params);
        } else
            Ui().ShowMessage(target + QLatin1String(" not found"));
    }
}

void TCard::DoClick(QObject* sender)
{
    if (sender == nullptr)
        return;
    auto* link = qobject_cast<THyperLabel*>(sender);
    const QString href = link != nullptr ? link->Hint() : sender->property("Hint").toString();
    RunAsEvent([&] { Go(href); });
}

void TCard::DoMenuClick(QObject* sender)
{
    if (sender == nullptr)
        return;
    const QVariant imageIndex = sender->property("ImageIndex");
    const int level = imageIndex.isValid() ? imageIndex.toInt() : -1;
    if (level == -1)
        return;
    auto* item = qobject_cast<QAction*>(sender);
    const QString caption = item != nullptr ? item->text() : sender->objectName();
    const QString key = sender->property("Hint").toString();
    const QString address = Settings().Values(QStringLiteral("ip")) + key;

    if (key == QLatin1String("Help")) {
        QDesktopServices::openUrl(QUrl(MakerLinks().SupportPage));
        return;
    }
    if (key == QLatin1String("Tarquil")) {
        QDesktopServices::openUrl(QUrl(MakerLinks().HomePage));
        return;
    }
    if (key == QLatin1String("Updates")) {
        // The packages are updated by the system; the update information is shown.
        const QString& url = MakerLinks().UpdateInfo;
        const QString text = GetUrlText(url);
        if (text.isEmpty())
            Ui().ShowMessage(QStringLiteral("Failed to connect to ") + RedactUrl(url));
        else
            Ui().ShowMessage(text);
        return;
    }

    // A document already open in a tab is brought forward, without fetching it again.
    if (TTabSet* tabs = FZib->Frame.TabSet) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i).compare(caption, Qt::CaseInsensitive) != 0)
                continue;
            if (tabs->currentIndex() == i) {
                bool allowChange = true;
                TabSetChange(i, allowChange);
            } else {
                tabs->setCurrentIndex(i);
            }
            return;
        }
    }
    const QString text = GetUrlText(address);
    if (text.isEmpty()) {
        Ui().ShowMessage(QStringLiteral("Failed to connect to ") + RedactUrl(address));
        return;
    }

    auto owned = std::make_unique<TZib>();
    TZib* zib = owned.get();
    zib->FCaption = caption;
    zib->FFormStyle = QStringLiteral("NDI");
    zib->FStyle = FZib->FStyle;
    zib->Frame = FZib->Frame;
    zib->FState = level;
    zib->TakeSettings();
    zib->Connection = FZib->Connection;
    zib->Store = FZib->Store;
    zib->LoadFromString(text);
    FZib->AddZib(key, zib);

    // The runtime belongs to its tabbed window; one whose build stopped (or that made no window)
    // takes its tab and window with it and is freed here. Also when the run is left by an error.
    struct TAdopt {
        std::unique_ptr<TZib>& Owned;
        ~TAdopt()
        {
            TZib* zib = Owned.get();
            QList<QPointer<QWidget>> standing;
            for (TCard* card : TabbedCards(zib)) {
                QWidget* form = card->Form.NEO;
                if (form == nullptr)
                    continue;
                if (card->RunState.IsExit) {
                    if (zib->Frame.TabSet)
                        zib->Frame.TabSet->RemoveWindowTab(form);
                    card->Form.NEO = nullptr;
                    delete WindowOf(form);
                } else {
                    standing.append(form);
                }
            }
            // Tabs whose window is gone already.
            if (TTabSet* tabs = zib->Frame.TabSet) {
                for (int i = tabs->count() - 1; i >= 0; --i)
                    if (tabs->TabWindow(i) == nullptr)
                        tabs->removeTab(i);
            }
            if (standing.isEmpty())
                return; // freed with Owned
            for (const QPointer<QWidget>& form : standing) {
                QObject::connect(form.data(), &QObject::destroyed, [weak = QPointer<TZib>(zib)] {
                    if (weak)
                        delete weak.data();
                });
            }
            Owned.release();
        }
    } adopt { owned };
    zib->Run();
}

void TCard::TabSetChange(int newTab, bool& /*allowChange*/)
{
    TTabSet* tabs = FZib->Frame.TabSet;
    if (tabs == nullptr || tabs->Tag == -1)
        return;
    QWidget* window = tabs->TabWindow(newTab);
    QMdiArea* area = FZib->Frame.MdiArea;
    if (window == nullptr || area == nullptr)
        return;
    const QList<QMdiSubWindow*> subs = area->subWindowList();
    for (QMdiSubWindow* sub : subs) {
        if (sub->widget() != window)
            continue;
        if (sub->isMinimized())
            sub->showNormal();
        else
            sub->show();
        area->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
}

void TCard::BtnClick(QObject* sender)
{
    if (sender == nullptr)
        return;
    // The control being left raises its exit event before the button's block runs.
    if (auto* button = qobject_cast<QWidget*>(sender))
        button->setFocus(Qt::MouseFocusReason);
    DoEvent(sender->objectName());
}

void TCard::FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift)
{
    if (key != Qt::Key_F4 || !(shift & Qt::AltModifier))
        return;
    key = 0;
    QWidget* form = Form.NEO ? Form.NEO.data() : qobject_cast<QWidget*>(sender);
    if (form != nullptr)
        form->close();
}

void TCard::FormShow(QObject* /*sender*/)
{
    while (QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::restoreOverrideCursor();
}

void TCard::FormCloseQuery(QObject* sender, bool& canClose)
{
    // A long loop may be working on the window's datasets: the window closes once it has ended.
    QWidget* window = Form.NEO ? Form.NEO.data() : qobject_cast<QWidget*>(sender);
    canClose = !TEventPump::DeferClose(window);
}

void TCard::FormClose(QObject* sender, TCloseAction& action)
{
    StopTimer();
    if (FMyStyle == QLatin1String("MDI")) {
        if (QMdiArea* area = FZib->Frame.MdiArea) {
            const QList<QMdiSubWindow*> subs = area->subWindowList(QMdiArea::CreationOrder);
            QList<QPointer<QMdiSubWindow>> children(subs.begin(), subs.end());
            for (qsizetype i = children.size() - 1; i >= 0; --i)
                if (children[i])
                    children[i]->close();
        }
        Form.NEO = nullptr;
        return;
    }
    if (FMyStyle == QLatin1String("NDI")) {
        CloseTables();
        Form.FBtnList.clear();
        Layout().Clear();
        action = TCloseAction::caFree;
        QWidget* form = Form.NEO ? Form.NEO.data() : qobject_cast<QWidget*>(sender);
        if (FZib->Frame.TabSet)
            FZib->Frame.TabSet->RemoveWindowTab(form);
        // Never from inside the handler: the runtime goes once the event loop has it back.
        ReleaseRuntime(FZib, form);
        return;
    }
    Form.NEO = nullptr;
}

} // namespace Tarquil
