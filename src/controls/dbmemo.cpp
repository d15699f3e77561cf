/*
 * Ties the memo to its field through the shared text rules. Keys, input method text and pasted
 * content each ask for edit state before the widget takes them, and leaving writes the record
 * before the focused state is dropped.
 */
#include "dbmemo.h"

#include "platform/db/datasource.h"
#include "platform/ui/guarded.h"

#include <QInputMethodEvent>

namespace Tarquil {

TDBMemo::TDBMemo(QWidget* parent)
    : TCustomMemo(parent)
    , FText(FDataLink,
          { [this] { return toPlainText(); }, [this] { return toPlainText(); },
              [this](const QString& t) {
                  // Setting an equal text would still reset the cursor and the undo history.
                  if (t != toPlainText())
                      setPlainText(t);
              },
              [this](bool readOnly) { setReadOnly(readOnly); } })
{
    setReadOnly(true);
    // The memo tells no typing from the program's writing: a change while it has the focus is the user's.
    connect(this, &QPlainTextEdit::textChanged, this,
        [this] { guarded([this] { FText.Changed(FText.Focused()); }); });
}

void TDBMemo::SetReadOnly(bool value)
{
    TDataControl::SetReadOnly(value);
    FText.UpdateReadOnly();
}

void TDBMemo::KeyPress(QChar& key)
{
    FText.KeyPress(key, u"\x08\x09\x0a\x0d\x16\x18");
}

void TDBMemo::inputMethodEvent(QInputMethodEvent* event)
{
    if (guarded([&] { return FText.EditForInput(*event); }, false))
        TCustomMemo::inputMethodEvent(event);
    else
        event->ignore();
}

void TDBMemo::insertFromMimeData(const QMimeData* source)
{
    if (guarded([&] { return FDataLink.Edit(); }, false))
        TCustomMemo::insertFromMimeData(source);
}

void TDBMemo::DoExit()
{
    // Comes first: when the field refuses the text, the throw skips the next line and the memo
    // still counts as focused.
    FDataLink.UpdateRecord();
    FText.SetFocused(false);
}

} // namespace Tarquil
