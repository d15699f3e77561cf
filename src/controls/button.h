#pragma once

#include "controlbase.h"

#include <QPushButton>

namespace Tarquil {

// The push button: OnClick on every click (controlbase.h). Created at the classic button size.
class TButton : public QPushButton, public TControlHint {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TButton(QWidget* parent = nullptr);

    TNotifyEvent OnClick;
};

} // namespace Tarquil
