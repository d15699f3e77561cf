#pragma once

#include "tabset.h"

#include <QDialog>
#include <QMetaObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QMdiArea;
class QMdiSubWindow;

namespace Tarquil {

// What closing a card window does, as the close handler decides.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The window of a card. The same form serves as a modal dialog (through UiServices::ExecModal),
// as an MDI child (added to the frame's MDI area) and as a modeless window. An application
// component from its creation.
class TMyForm : public QDialog {
    Q_OBJECT
public:
    explicit TMyForm(QWidget* parent = nullptr);
    ~TMyForm() override;

    // The frame's tab strip, set for tabbed MDI children only.
    TTabSet* TabSet() const { return FTabSet; }
    void SetTabSet(TTabSet* tabs);

    // An MDI child of the frame's area was activated: the tab whose window is that child's is
    // selected under the strip's guard, so that the strip does not bring it forward again.
    // Nothing happens without a tab strip, for a child without a window or one without a tab.
    void MDIActivate(QMdiSubWindow* activated);

    // The card's handlers; each is entered through the exception barrier.
    std::function<void(QObject* sender)> OnShow;
    std::function<void(QObject* sender, bool& canClose)> OnCloseQuery;
    // `action` starts as caHide.
    std::function<void(QObject* sender, TCloseAction& action)> OnClose;
    // The form's key preview: a key typed while the focus is in the form (on the form itself or on
    // one of its controls) comes here first, before the control; setting `key` to 0 consumes it. A key
    // sent to the form itself by code comes here when no control took it. Once each.
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;

    // Closes the window through OnCloseQuery and OnClose; a modal run returns `result`.
    void SetModalResult(int result) { done(result); }
    // Every way of ending the dialog (OK, the close box) asks the card's handlers first, once.
    // Escape does not end it: a card window is closed by Alt+F4 or its close box only. Enter never
    // presses a default button.
    void done(int result) override;

    // Runs OnKeyDown for a key typed in the form; true when the handler consumed it.
    bool PreviewKey(QKeyEvent* event);
    // As the form is shown without a focused control: the first control in tab order that Tab
    // reaches (enabled, visible, a tab stop) gets the focus.
    void FocusFirstTabStop();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FollowMdiArea();
    // Runs OnCloseQuery and OnClose; false when the window stays (minimised or kept open).
    bool CloseAllowed();

    QPointer<TTabSet> FTabSet;
    QPointer<QMdiArea> FMdiArea;
    QMetaObject::Connection FActivation;
};

} // namespace Tarquil
