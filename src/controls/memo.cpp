#include "memo.h"

#include "platform/ui/controlsizes.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace Tarquil {

TCustomMemo::TCustomMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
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

void TCustomMemo::keyPressEvent(QKeyEvent* event)
{
    HandleKey(this, event,
        { [this](int& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); },
            [this](QChar& key) { KeyPress(key); },
            [this](QKeyEvent* e) { QPlainTextEdit::keyPressEvent(e); } });
}

void TCustomMemo::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    HandleFocusIn(this, event, [this] { DoEnter(); });
}

void TCustomMemo::focusOutEvent(QFocusEvent* event)
{
    if (HandleFocusOut(this, event, [this] { DoExit(); }))
        QPlainTextEdit::focusOutEvent(event);
}

} // namespace Tarquil
