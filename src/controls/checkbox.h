#pragma once

#include "inputcontrol.h"

#include <QCheckBox>

namespace Tarquil {

// The check box family: Qt's check box as an input control (inputcontrol.h). OnClick follows every
// change of the state, the program's too. A click goes from unchecked to checked (or to grayed
// when AllowGrayed), from checked to unchecked and from grayed to checked. Created at the classic
// check box size.
class TCustomCheckBox : public TInputControl<QCheckBox> {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TCustomCheckBox(QWidget* parent = nullptr);

    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool value) { FAllowGrayed = value; }

    TNotifyEvent OnClick;

protected:
    void nextCheckState() override;
    // A click's change of the state.
    virtual void Toggle();

private:
    bool FAllowGrayed = false;
};

// The unbound check box; its Hint keeps the value it stands for when checked.
class TCheckBox : public TCustomCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr)
        : TCustomCheckBox(parent)
    {
    }
};

} // namespace Tarquil
