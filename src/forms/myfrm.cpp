#include "myfrm.h"

#include "platform/ui/componentregistry.h"
#include "platform/ui/guarded.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShowEvent>

namespace Tarquil {

TMyForm::TMyForm(QWidget* parent)
    : QDialog(parent)
{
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

void TMyForm::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown) {
        int key = event->key();
        guarded([&] { OnKeyDown(this, key, event->modifiers()); });
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

} // namespace Tarquil
