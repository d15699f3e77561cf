#include "maskedit.h"

#include "platform/ui/uiservices.h"

#include <QKeyEvent>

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

void TCustomMaskEdit::DefaultKey(QKeyEvent* event)
{
    const QChar typed = KeyCharOf(*event);
    if (!IsMasked() || isReadOnly() || !IsPrintableKey(typed)) {
        TCustomEdit::DefaultKey(event);
        return;
    }
    const QString before = displayText();
    const int position = cursorPosition();
    TCustomEdit::DefaultKey(event);
    if (displayText() == before && cursorPosition() == position)
        Ui().Beep();
}

QString TCustomMaskEdit::Text() const
{
    return IsMasked() ? MaskedText(FMask, displayText()) : text();
}

} // namespace Tarquil
