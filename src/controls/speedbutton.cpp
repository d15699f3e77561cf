#include "speedbutton.h"

#include "platform/ui/controlsizes.h"

namespace Tarquil {

TSpeedButton::TSpeedButton(QWidget* parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    const TControlSize size = DefaultControlSize(TControlKind::SpeedButton);
    resize(size.Width, size.Height);
    connect(this, &QToolButton::clicked, this, [this] { Raise(OnClick, this); });
}

} // namespace Tarquil
