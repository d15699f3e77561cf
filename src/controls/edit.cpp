#include "edit.h"

#include "platform/ui/controlsizes.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace Tarquil {

TCustomEdit::TCustomEdit(QWidget* parent)
    : QLineEdit(parent)
{
    const TControlSize size = DefaultControlSize(TControlKind::Edit);
    resize(size.Width, size.Height);
}

void TCustomEdit::keyPressEvent(QKeyEvent* event)
{
    HandleKey(this, event,
        { [this](int& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); },
            [this](QChar& key) { KeyPress(key); }, [this](QKeyEvent* e) { DefaultKey(e); } });
}

void TCustomEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    HandleFocusIn(this, event, [this] { DoEnter(); });
}

void TCustomEdit::focusOutEvent(QFocusEvent* event)
{
    if (HandleFocusOut(
            this, event, [this] { DoExit(); }, [this] { ExitRefused(); }))
        QLineEdit::focusOutEvent(event);
}

} // namespace Tarquil
