/*
 * Carries key and focus events from Qt through the controls' event members, and maps a widget's
 * palette and focus policy to the Color and TabStop properties. A key goes through HandleKey in
 * stages, each able to change or drop it before Qt's own handling sees it. The two focus handlers
 * share FEntered and FRefocusing, which tell a real entry from a window's reactivation or from
 * focus taken back after a failed exit.
 */
#include "controlbase.h"

#include "platform/ui/color.h"
#include "platform/ui/guarded.h"
#include "platform/ui/propertybridge.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace Tarquil {

bool IsControlFocusChange(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
        && reason != Qt::MenuBarFocusReason;
}

// Ctrl+C gives 3 (Key_C - Key_A + 1). Ctrl with Alt is left to the event's text, because AltGr
// arrives as that pair on some keyboards and types ordinary characters. Text of two units, such as
// a surrogate pair, counts as no character.
QChar KeyCharOf(const QKeyEvent& event)
{
    const QString text = event.text();
    const int key = event.key();
    const bool control
        = event.modifiers().testFlag(Qt::ControlModifier) && !event.modifiers().testFlag(Qt::AltModifier);
    if (control && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(char16_t(key - Qt::Key_A + 1));
    if (text.size() != 1)
        return QChar();
    return text[0];
}

void TControlEvents::HandleKey(QWidget* self, QKeyEvent* event, const TKeySteps& steps)
{
    // A handler may destroy the widget, so this is tested after each callback before going on.
    QPointer<QWidget> alive(self);
    // Handlers change this copy. Another nonzero code reaches steps.KeyDown, while the character
    // and Qt's handling still come from the event.
    int key = event->key();
    const Qt::KeyboardModifiers shift = event->modifiers();
    // A key whose handling failed is dropped.
    bool dropped = true;
    guarded([&] {
        if (OnKeyDown)
            OnKeyDown(self, key, shift);
        if (alive && key != 0 && steps.KeyDown)
            steps.KeyDown(key, shift);
        // A key without a code (some composed characters) cannot be dropped by its code.
        dropped = key == 0 && event->key() != 0;
    });
    if (!alive)
        return;
    if (dropped) {
        // Accepting keeps Qt from offering the dropped key to the parent widget.
        event->accept();
        return;
    }
    const QChar typed = KeyCharOf(*event);
    QChar c = typed;
    if (!typed.isNull()) {
        // Stays true when a handler throws; the character is then cleared and the key dropped.
        bool failed = true;
        guarded([&] {
            if (OnKeyPress)
                OnKeyPress(self, c);
            if (alive && !c.isNull() && steps.KeyPress)
                steps.KeyPress(c);
            failed = false;
        });
        if (failed)
            c = QChar();
        if (!alive)
            return;
        if (c.isNull()) {
            event->accept();
            return;
        }
    }
    if (!steps.Default)
        return;
    if (c == typed) {
        steps.Default(event);
        return;
    }
    // An event's text cannot be changed in place, so Qt gets a copy with the new character. Its
    // accepted state is copied back because Qt decides on the original whether the parent gets the
    // key.
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(c), event->isAutoRepeat(),
        ushort(event->count()));
    steps.Default(&replaced);
    event->setAccepted(replaced.isAccepted());
}

void TControlEvents::HandleFocusIn(QWidget* self, QFocusEvent* event, const std::function<void()>& enter)
{
    // A window's activation focuses the control that was entered before it lost it, or the first
    // control of a new window, which enters then.
    const Qt::FocusReason reason = event->reason();
    if (FRefocusing || FEntered || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
        return;
    // Set before the callbacks, so that a focus event arising inside them does not enter twice.
    FEntered = true;
    guarded([&] {
        if (enter)
            enter();
    });
    Raise(OnEnter, self);
}

bool TControlEvents::HandleFocusOut(QWidget* self, QFocusEvent* event, const std::function<void()>& exit,
    const std::function<void()>& refused)
{
    // A window's deactivation leaves FEntered set, so its reactivation raises no second OnEnter.
    if (!FEntered || !IsControlFocusChange(event->reason()))
        return true;
    FEntered = false;
    // Not guarded, because a failed exit must be known here; the error is held until the focus is
    // settled.
    try {
        if (exit)
            exit();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        guarded([&] {
            if (refused)
                refused();
        });
        // Taken back at once, so that the control that was to get the focus never enters.
        FRefocusing = true;
        self->setFocus(event->reason());
        FRefocusing = false;
        // The widget may be unable to take the focus, so the flag follows what really happened.
        FEntered = self->hasFocus();
        ReportException(error);
        return false;
    }
    Raise(OnExit, self);
    return true;
}

void Raise(const TNotifyEvent& event, QObject* sender)
{
    if (event)
        guarded([&] { event(sender); });
}

void SetControlColor(QWidget* control, const QColor& color)
{
    if (!control || !color.isValid())
        return;
    QPalette colours = control->palette();
    colours.setColor(QPalette::Base, color);
    colours.setColor(QPalette::Window, color);
    if (qobject_cast<QAbstractButton*>(control)) {
        colours.setColor(QPalette::Button, color);
        control->setAutoFillBackground(true);
    }
    control->setPalette(colours);
}

QColor ControlColor(const QWidget* control)
{
    if (!control)
        return QColor();
    // Check boxes are abstract buttons too and read Window. SetControlColor writes both roles, so
    // either reads back what was set.
    return control->palette().color(
        qobject_cast<const QAbstractButton*>(control) ? QPalette::Window : QPalette::Base);
}

void SetTabStop(QWidget* control, bool tabStop)
{
    // A widget that takes no focus is left so. Switching the tab stop off sets ClickFocus, not
    // NoFocus, so it can be switched on again.
    if (!control || control->focusPolicy() == Qt::NoFocus)
        return;
    control->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TabStop(const QWidget* control)
{
    // StrongFocus and WheelFocus contain the TabFocus bit, ClickFocus does not.
    return control && (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

void PublishControlProperties()
{
    // The initializer of a local static runs once, which keeps repeated calls from registering
    // twice.
    static const bool published = [] {
        RegisterPublishedProperty(QWidget::staticMetaObject,
            PublishedProperty<QWidget>(
                "Color", TPropKind::Integer, [](const QWidget* w) { return ToTColor(ControlColor(w)); },
                [](QWidget* w, const QVariant& v) { SetControlColor(w, ToQColor(v.toInt())); }));
        RegisterPublishedProperty(QWidget::staticMetaObject,
            PublishedProperty<QWidget>(
                "TabStop", TPropKind::Enumeration, [](const QWidget* w) { return TabStop(w); },
                [](QWidget* w, const QVariant& v) { SetTabStop(w, v.toBool()); }));
        return true;
    }();
    Q_UNUSED(published);
}

} // namespace Tarquil
