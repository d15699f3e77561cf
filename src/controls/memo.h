#pragma once

#include "controlbase.h"

#include <QPlainTextEdit>

namespace Tarquil {

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The multi-line edit family: Qt's plain text edit with the platform's events (controlbase.h).
// Tab moves the focus on; the text wraps at the control's width. Created at the classic memo size.
class TCustomMemo : public QPlainTextEdit, public TControlEvents {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TCustomMemo(QWidget* parent = nullptr);

    QString Hint() const { return FHint; }
    void SetHint(const QString& hint) { FHint = hint; }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle style);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    virtual void KeyDown(int& /*key*/, Qt::KeyboardModifiers /*shift*/) { }
    virtual void KeyPress(QChar& /*key*/) { }
    virtual void DoEnter() { }
    virtual void DoExit() { }

private:
    QString FHint;
    TScrollStyle FScrollBars = ssNone;
};

// The unbound memo.
class TMemo : public TCustomMemo {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr)
        : TCustomMemo(parent)
    {
    }
};

} // namespace Tarquil
