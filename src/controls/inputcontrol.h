#pragma once

#include "controlbase.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace Tarquil {

// A Qt widget class as an input control: its key and focus events go through the platform's
// pipeline (controlbase.h), and a descendant fills in the hooks. A family's base class derives from
// it, e.g. `class TCustomEdit : public TInputControl<QLineEdit>`.
template <class Base> class TInputControl : public Base, public TControlEvents, public TControlHint {
public:
    using Base::Base;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        HandleKey(this, event,
            { [this](int& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); },
                [this](QChar& key) { KeyPress(key); }, [this](QKeyEvent* e) { DefaultKey(e); } });
    }
    void focusInEvent(QFocusEvent* event) override
    {
        Base::focusInEvent(event);
        HandleFocusIn(this, event, [this] { DoEnter(); });
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        if (HandleFocusOut(
                this, event, [this] { DoExit(); }, [this] { ExitRefused(); }))
            Base::focusOutEvent(event);
    }

    // The control's own key rules, after OnKeyDown and OnKeyPress.
    virtual void KeyDown(int& /*key*/, Qt::KeyboardModifiers /*shift*/) { }
    virtual void KeyPress(QChar& /*key*/) { }
    // Entering and leaving, before OnEnter and OnExit; DoExit may throw to keep the focus.
    virtual void DoEnter() { }
    virtual void DoExit() { }
    // What a refused exit does before the focus returns.
    virtual void ExitRefused() { }
    // Qt's handling of a key that the rules let through.
    virtual void DefaultKey(QKeyEvent* event) { Base::keyPressEvent(event); }
};

} // namespace Tarquil
