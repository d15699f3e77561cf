#include "myfrm.h"

#include "platform/ui/componentregistry.h"
#include "platform/ui/guarded.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QWindow>

namespace Tarquil {

namespace {

// The key event being delivered after its form saw it first (nullptr between keys).
const QKeyEvent* PreviewedKey = nullptr;

// The card form that holds the focus of a window: the nearest one above its focus, inside it.
TMyForm* FocusedForm(QWindow* window)
{
    for (QObject* o = window->focusObject(); o != nullptr; o = o->parent()) {
        if (auto* form = qobject_cast<TMyForm*>(o))
            return form;
        if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            return nullptr;
    }
    return nullptr;
}

// Window-system keys reach a top-level window before any widget: there the card form that holds
// the focus sees them first, then they are delivered as usual. A card form being shown gets its
// first focus here.
class TKeyPreview : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Seen before the form's MDI child window, which would focus any control a click can.
        if (event->type() == QEvent::Show) {
            if (auto* form = qobject_cast<TMyForm*>(watched); form != nullptr && !event->spontaneous())
                form->FocusFirstTabStop();
            return false;
        }
        if (event->type() != QEvent::KeyPress || !watched->isWindowType())
            return false;
        TMyForm* form = FocusedForm(static_cast<QWindow*>(watched));
        if (form == nullptr)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (form->PreviewKey(key))
            return true;
        const QScopedValueRollback<const QKeyEvent*> previewed(PreviewedKey, key);
        // Delivered here, so that the form knows the key when it comes back to it from a control.
        watched->event(event);
        return true;
    }
};

void InstallKeyPreview()
{
    static QPointer<TKeyPreview> preview;
    if (preview || QCoreApplication::instance() == nullptr)
        return;
    preview = new TKeyPreview(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(preview);
}

} // namespace

TMyForm::TMyForm(QWidget* parent)
    : QDialog(parent)
{
    InstallKeyPreview();
    setWindowTitle(QStringLiteral("MyForm"));
    move(350, 100);
    resize(312, 208);
    QFont face(QStringLiteral("Tahoma"));
    face.setPixelSize(14);
    setFont(face);
    RegisterApplicationComponent(this);
}

TMyForm::~TMyForm() = default;

void TMyForm::SetTabSet(TTabSet* tabs)
{
    FTabSet = tabs;
    FollowMdiArea();
}

void TMyForm::MDIActivate(QMdiSubWindow* activated)
{
    if (!FTabSet || !activated || !activated->widget())
        return;
    const int index = FTabSet->IndexOfWindow(activated->widget());
    if (index >= 0)
        FTabSet->SelectGuarded(index);
}

void TMyForm::done(int result)
{
    setResult(result);
    close();
}

bool TMyForm::CloseAllowed()
{
    bool canClose = true;
    if (OnCloseQuery)
        guarded([&] { OnCloseQuery(this, canClose); });
    if (!canClose)
        return false;
    TCloseAction action = TCloseAction::caHide;
    if (OnClose)
        guarded([&] { OnClose(this, action); });
    switch (action) {
    case TCloseAction::caNone:
        return false;
    case TCloseAction::caMinimize:
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->showMinimized();
        else
            showMinimized();
        return false;
    case TCloseAction::caFree:
        deleteLater();
        return true;
    case TCloseAction::caHide:
        return true;
    }
    return true;
}

// The MDI area is known only once the form sits in one of its child windows.
void TMyForm::FollowMdiArea()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (area == FMdiArea)
        return;
    disconnect(FActivation);
    FMdiArea = area;
    if (area) {
        FActivation = connect(area, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* activated) { guarded([&] { MDIActivate(activated); }); });
    }
}

bool TMyForm::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        FollowMdiArea();
    return QDialog::event(event);
}

void TMyForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && OnShow)
        guarded([&] { OnShow(this); });
}

void TMyForm::closeEvent(QCloseEvent* event)
{
    if (!CloseAllowed()) {
        event->ignore();
        return;
    }
    event->accept();
    // An MDI child's frame goes with it (it is closing already when its close box started this).
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    // Hides the dialog and ends a modal run with the result set so far (inside close(), so the
    // close event is not sent again).
    QDialog::done(result());
}

void TMyForm::FocusFirstTabStop()
{
    if (focusWidget() != nullptr)
        return;
    for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool TMyForm::PreviewKey(QKeyEvent* event)
{
    if (!OnKeyDown)
        return false;
    int key = event->key();
    guarded([&] { OnKeyDown(this, key, event->modifiers()); });
    if (key != 0)
        return false;
    event->accept();
    return true;
}

void TMyForm::keyPressEvent(QKeyEvent* event)
{
    if (event != PreviewedKey && PreviewKey(event))
        return;
    // Not the dialog's Escape: that would close the card window under an edit being undone. Nor its
    // Enter: a card form's Enter belongs to its controls, never to a default button.
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tarquil
