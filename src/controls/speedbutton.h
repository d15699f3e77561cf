#pragma once

#include "controlbase.h"

#include <QToolButton>

namespace Tarquil {

// The speed button: a button that never takes the focus; OnClick on every click (controlbase.h).
// Created at the classic speed button size.
class TSpeedButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    QString Hint() const { return FHint; }
    void SetHint(const QString& hint) { FHint = hint; }

    TNotifyEvent OnClick;

private:
    QString FHint;
};

} // namespace Tarquil
