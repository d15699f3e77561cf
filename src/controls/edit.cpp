/*
 * Gives a new line edit its default size; a later resize replaces it.
 */
#include "edit.h"

#include "platform/ui/controlsizes.h"

namespace Tarquil {

TCustomEdit::TCustomEdit(QWidget* parent)
    : TInputControl<QLineEdit>(parent)
{
    const TControlSize size = DefaultControlSize(TControlKind::Edit);
    resize(size.Width, size.Height);
}

} // namespace Tarquil
