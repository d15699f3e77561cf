#include "checkbox.h"

#include "platform/ui/controlsizes.h"
#include "platform/ui/guarded.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace Tarquil {

TCustomCheckBox::TCustomCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    const TControlSize size = DefaultControlSize(TControlKind::CheckBox);
    resize(size.Width, size.Height);
    connect(this, &QCheckBox::stateChanged, this, [this] { Raise(OnClick, this); });
}

void TCustomCheckBox::keyPressEvent(QKeyEvent* event)
{
    HandleKey(this, event,
        { {}, [this](QChar& key) { KeyPress(key); }, [this](QKeyEvent* e) { QCheckBox::keyPressEvent(e); } });
}

void TCustomCheckBox::focusInEvent(QFocusEvent* event)
{
    QCheckBox::focusInEvent(event);
    HandleFocusIn(this, event, {});
}

void TCustomCheckBox::focusOutEvent(QFocusEvent* event)
{
    if (HandleFocusOut(this, event, [this] { DoExit(); }))
        QCheckBox::focusOutEvent(event);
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
