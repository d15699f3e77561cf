#include "dbedit.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/guarded.h"

#include <QInputMethodEvent>

namespace Tarquil {

namespace {

// Qt's maximum length of a line edit that was given none.
constexpr int UnlimitedLength = 32767;

} // namespace

TDBEdit::TDBEdit(QWidget* parent)
    : TCustomMaskEdit(parent)
    , FText(FDataLink,
          { [this] { return Text(); }, [this] { return text(); }, [this](const QString& t) { Show(t); },
              [this](bool readOnly) { setReadOnly(readOnly); }, [this](TField* field) { Prepare(field); } })
{
    setReadOnly(true);
    connect(this, &QLineEdit::textEdited, this, [this] { guarded([this] { FText.Changed(true); }); });
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!isModified())
            guarded([this] { FText.Changed(false); });
    });
}

void TDBEdit::SetReadOnly(bool value)
{
    TDataControl::SetReadOnly(value);
    FText.UpdateReadOnly();
}

void TDBEdit::Prepare(TField* field)
{
    if (!field)
        return;
    SetEditMask(field->EditMask());
    // A string field's size limits the text unless a length was given.
    if ((field->DataType() == ftString || field->DataType() == ftWideString) && field->Size() > 0
        && maxLength() == UnlimitedLength)
        setMaxLength(field->Size());
    setAlignment(field->Alignment() == taRightJustify ? Qt::AlignRight
            : field->Alignment() == taCenter          ? Qt::AlignHCenter
                                                      : Qt::AlignLeft);
}

void TDBEdit::Show(const QString& text)
{
    if (text != this->text()) {
        setText(text);
        // A masked edit overwrites from its first position, as the platform's does after a new text.
        if (IsMasked() && FText.Focused())
            setCursorPosition(0);
    }
    setModified(false);
}

void TDBEdit::Reset()
{
    FText.Reset();
    selectAll();
}

void TDBEdit::KeyPress(QChar& key)
{
    if (FText.KeyPress(key, u"\x08\x16\x18"))
        selectAll();
}

void TDBEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (guarded([&] { return FText.EditForInput(*event); }, false))
        TCustomMaskEdit::inputMethodEvent(event);
    else
        event->ignore();
}

void TDBEdit::DoEnter()
{
    // Entering by the keyboard selects the whole text: keep that over the edit text shown now.
    const bool whole = hasSelectedText() && selectedText() == text();
    FText.SetFocused(true);
    if (whole)
        selectAll();
}

void TDBEdit::DoExit()
{
    FDataLink.UpdateRecord();
    FText.SetFocused(false);
}

} // namespace Tarquil
