#include "checkbox.h"

#include "platform/ui/controlsizes.h"
#include "platform/ui/guarded.h"

namespace Tarquil {

TCustomCheckBox::TCustomCheckBox(QWidget* parent)
    : TInputControl<QCheckBox>(parent)
{
    const TControlSize size = DefaultControlSize(TControlKind::CheckBox);
    resize(size.Width, size.Height);
    connect(this, &QCheckBox::stateChanged, this, [this] { Raise(OnClick, this); });
}

void TCustomCheckBox::nextCheckState()
{
    guarded([this] { Toggle(); });
}

void TCustomCheckBox::Toggle()
{
    switch (checkState()) {
    case Qt::Unchecked:
        setCheckState(FAllowGrayed ? Qt::PartiallyChecked : Qt::Checked);
        break;
    case Qt::Checked:
        setCheckState(Qt::Unchecked);
        break;
    case Qt::PartiallyChecked:
        setCheckState(Qt::Checked);
        break;
    }
}

} // namespace Tarquil
