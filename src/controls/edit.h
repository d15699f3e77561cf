#pragma once

#include "inputcontrol.h"

#include <QLineEdit>

namespace Tarquil {

// The single-line edit family: Qt's line edit as an input control (inputcontrol.h). Created at
// the classic edit size.
class TCustomEdit : public TInputControl<QLineEdit> {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TCustomEdit(QWidget* parent = nullptr);

protected:
    void ExitRefused() override { selectAll(); }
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
