#include "maskedit.h"

namespace Tarquil {

void TCustomMaskEdit::SetEditMask(const QString& mask)
{
    if (mask == FEditMask)
        return;
    FEditMask = mask;
    FMask = TranslateEditMask(mask);
    if (FMask.InputMask == inputMask())
        return;
    // Qt clears the text when a mask goes and may keep blanks when one comes: fit the text anew.
    const QString kept = text();
    setInputMask(FMask.InputMask);
    setText(kept);
}

QString TCustomMaskEdit::Text() const
{
    return IsMasked() ? MaskedText(FMask, displayText()) : text();
}

} // namespace Tarquil
