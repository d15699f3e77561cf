#pragma once

#include <QChar>
#include <QColor>
#include <QString>
#include <QtCore/qnamespace.h>

#include <functional>

class QFocusEvent;
class QKeyEvent;
class QObject;
class QWidget;

namespace Tarquil {

class TDataLink;

// Events of the controls.
//
// A control raises its events through public std::function members named as the platform names
// them; each takes the sender first, and an empty member raises nothing:
//   OnEnter, OnExit    the focus moved into or out of the control from or to another control of
//                      its window, or the window opened with the focus on it (not the window
//                      losing or regaining activation, nor a popup opening or closing)
//   OnKeyDown          (sender, key, shift): a key went down; `key` is its Qt::Key code, and a
//                      handler that sets it to 0 drops the key
//   OnKeyPress         (sender, key): the character the key types (Enter is '\r', Esc 0x1b,
//                      Backspace 8, Ctrl with a letter its control character); a handler may
//                      replace it, or drop the key by setting it to QChar() (0)
//   OnClick            buttons: a click; check boxes: every change of the state, the program's too
//   OnChange, OnDropDown, OnCloseUp   as the control that has them says
// As on the platform, the event comes first and the control's own handling after it: OnKeyDown,
// the control's key-down rule, OnKeyPress, its key-press rule, then Qt's handling. Handlers run on
// the UI thread inside the exception barrier; one that frees its sender does so with deleteLater.
using TNotifyEvent = std::function<void(QObject* sender)>;
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
using TKeyPressEvent = std::function<void(QObject* sender, QChar& key)>;

// Raises a notify event through the exception barrier; an empty one raises nothing.
void Raise(const TNotifyEvent& event, QObject* sender);

// The events every input control raises, and the focus and key pipeline that raises them. A
// control derives from it beside its Qt class and calls the Handle functions from its overrides.
class TControlEvents {
public:
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    TControlEvents() = default;
    ~TControlEvents() = default;

    // The control's own steps of a key; empty ones are skipped. `Default` is Qt's handling; it gets
    // the event itself, or one that carries the character OnKeyPress put in its place.
    struct TKeySteps {
        std::function<void(int& key, Qt::KeyboardModifiers shift)> KeyDown;
        std::function<void(QChar& key)> KeyPress;
        std::function<void(QKeyEvent* event)> Default;
    };
    void HandleKey(QWidget* self, QKeyEvent* event, const TKeySteps& steps);

    // After Qt's focusInEvent: for a control that was not entered, `enter` (the control's own
    // entry) and then OnEnter; not when a popup gives the focus back, nor after a refused exit.
    void HandleFocusIn(QWidget* self, QFocusEvent* event, const std::function<void()>& enter);
    // Before Qt's focusOutEvent: for a focus change between controls that entered, `exit` (the
    // control's own leaving) and then OnExit. When `exit` throws, `refused` runs (selecting the
    // text), the control takes the focus back without a new OnEnter, and the error is reported;
    // OnExit is not raised. Returns false when the focus was taken back.
    bool HandleFocusOut(QWidget* self, QFocusEvent* event, const std::function<void()>& exit,
        const std::function<void()>& refused = {});

    bool Entered() const { return FEntered; }

private:
    bool FEntered = false;
    bool FRefocusing = false;
};

// The platform's Hint of a control: stored only; the runtime keeps an event's target or a value
// there (an unbound check box its checked value). A control publishes it with
// Q_PROPERTY(QString Hint READ Hint WRITE SetHint).
class TControlHint {
public:
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint) { FHint = hint; }

private:
    QString FHint;
};

// A focus loss that leaves the control: not the window's deactivation, a popup or a menu.
bool IsControlFocusChange(Qt::FocusReason reason);

// The character a key event types, as the platform's key press sees it: the single character of
// its text, with Ctrl and a letter as that letter's control character; QChar() when it types none.
QChar KeyCharOf(const QKeyEvent& event);

// A printable character: what the field-checking key rules look at (not the control characters
// nor Delete).
inline bool IsPrintableKey(QChar c)
{
    return c.unicode() >= 32 && c.unicode() != 127;
}

// The control's background colour (the platform's `Color`): the base of edits and lists, the
// window of check boxes and buttons. An invalid colour leaves the control's own.
void SetControlColor(QWidget* control, const QColor& color);
QColor ControlColor(const QWidget* control);

// The platform's `TabStop`: whether Tab moves the focus onto the control (a click still does).
void SetTabStop(QWidget* control, bool tabStop);
bool TabStop(const QWidget* control);

// Publishes the controls' `Color` (a TColor) and `TabStop` for every widget, beside what the
// property bridge publishes for Qt's classes. Once is enough; later calls do nothing.
void PublishControlProperties();

} // namespace Tarquil
