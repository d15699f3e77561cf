#pragma once

#include "controlbase.h"

#include <QLineEdit>

namespace Tarquil {

// The single-line edit family: Qt's line edit with the platform's events (controlbase.h) and the
// hooks a descendant fills in. Created at the classic edit size.
class TCustomEdit : public QLineEdit, public TControlEvents {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TCustomEdit(QWidget* parent = nullptr);

    // Stored only: the runtime keeps an event's target or a value there.
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint) { FHint = hint; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // The control's own key rules, after OnKeyDown and OnKeyPress (see controlbase.h).
    virtual void KeyDown(int& /*key*/, Qt::KeyboardModifiers /*shift*/) { }
    virtual void KeyPress(QChar& /*key*/) { }
    // Entering and leaving, before OnEnter and OnExit; DoExit may throw to keep the focus.
    virtual void DoEnter() { }
    virtual void DoExit() { }
    // What a refused exit does before the focus returns.
    virtual void ExitRefused() { selectAll(); }
    // Qt's handling of a key that the rules let through.
    virtual void DefaultKey(QKeyEvent* event) { QLineEdit::keyPressEvent(event); }

private:
    QString FHint;
};

// The unbound edit.
class TEdit : public TCustomEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr)
        : TCustomEdit(parent)
    {
    }
};

} // namespace Tarquil
