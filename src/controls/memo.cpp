/*
 * Starts the memo with Tab moving the focus, no scroll bars and the default size, and turns a
 * scroll style into Qt's bar policies and line wrapping.
 */
#include "memo.h"

#include "platform/ui/controlsizes.h"

namespace Tarquil {

TCustomMemo::TCustomMemo(QWidget* parent)
    : TInputControl<QPlainTextEdit>(parent)
{
    setTabChangesFocus(true);
    // Needed although the field already holds ssNone, because Qt by itself shows the bars when the
    // text needs them.
    SetScrollBars(ssNone);
    const TControlSize size = DefaultControlSize(TControlKind::Memo);
    resize(size.Width, size.Height);
}

void TCustomMemo::SetScrollBars(TScrollStyle style)
{
    FScrollBars = style;
    const bool vertical = style == ssVertical || style == ssBoth;
    const bool horizontal = style == ssHorizontal || style == ssBoth;
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A horizontal scroll bar means long lines stay whole, as the platform's memo does.
    setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

} // namespace Tarquil
