#pragma once

#include "inputcontrol.h"

#include <QPlainTextEdit>

namespace Tarquil {

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The multi-line edit family: Qt's plain text edit as an input control (inputcontrol.h). Tab moves
// the focus on; the text wraps at the control's width. Created at the classic memo size.
class TCustomMemo : public TInputControl<QPlainTextEdit> {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TCustomMemo(QWidget* parent = nullptr);

    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle style);

private:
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
