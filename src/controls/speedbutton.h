#pragma once

#include "controlbase.h"

#include <QToolButton>

namespace Tarquil {

// The speed button: a button that never takes the focus; OnClick on every click (controlbase.h).
// Created at the classic speed button size.
class TSpeedButton : public QToolButton, public TControlHint {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    TNotifyEvent OnClick;
};

} // namespace Tarquil
