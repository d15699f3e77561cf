#include "button.h"

#include "platform/ui/controlsizes.h"

namespace Tarquil {

TButton::TButton(QWidget* parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    const TControlSize size = DefaultControlSize(TControlKind::Button);
    resize(size.Width, size.Height);
    connect(this, &QPushButton::clicked, this, [this] { Raise(OnClick, this); });
}

} // namespace Tarquil
