#pragma once

#include "controlbase.h"

#include <QCheckBox>

namespace Tarquil {

// The check box family: Qt's check box with the platform's events (controlbase.h). OnClick follows
// every change of the state, the program's too. A click goes from unchecked to checked (or to
// grayed when AllowGrayed), from checked to unchecked and from grayed to checked. Created at the
// classic check box size.
class TCustomCheckBox : public QCheckBox, public TControlEvents {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TCustomCheckBox(QWidget* parent = nullptr);

    // The unbound check box keeps its checked value here.
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint) { FHint = hint; }
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool value) { FAllowGrayed = value; }

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void nextCheckState() override;

    // A click's change of the state.
    virtual void Toggle();
    virtual void KeyPress(QChar& /*key*/) { }
    virtual void DoExit() { }

private:
    QString FHint;
    bool FAllowGrayed = false;
};

// The unbound check box.
class TCheckBox : public TCustomCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr)
        : TCustomCheckBox(parent)
    {
    }
};

} // namespace Tarquil
