#pragma once

#include "controlbase.h"

#include <QPushButton>

namespace Tarquil {

// The push button: OnClick on every click (controlbase.h). Created at the classic button size.
class TButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
public:
    explicit TButton(QWidget* parent = nullptr);

    // Stored only: the runtime keeps the href a click follows here.
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint) { FHint = hint; }

    TNotifyEvent OnClick;

private:
    QString FHint;
};

} // namespace Tarquil
