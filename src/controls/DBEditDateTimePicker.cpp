#include "DBEditDateTimePicker.h"

#include "platform/db/field.h"
#include "platform/rtl/datetimetext.h"

#include <QScopeGuard>

namespace Tarquil {

void TDateTimePickerDBEdit::DoEnter()
{
    TDBEdit::DoEnter();
    TField* field = Field();
    if (!field || !field->EditMask().isEmpty() || !FAutoApplyEditMask)
        return;
    field->SetEditMask(FDefaultEditMask);
    const bool whole = hasSelectedText() && selectedText() == text();
    SetEditMask(FDefaultEditMask);
    if (whole)
        selectAll();
    else
        setCursorPosition(0);
}

void TDateTimePickerDBEdit::DoExit()
{
    const QString remembered = EditMask();
    const auto restore = qScopeGuard([&] {
        if (EditMask() != remembered)
            SetEditMask(remembered);
    });
    // Without its mask a blanked text is empty, and the field takes an empty text as null.
    if (isModified() && IsBlank()) {
        SetEditMask(QString());
        setText(QString());
    }
    TDBEdit::DoExit();
}

void TDateTimePickerDBEdit::KeyPress(QChar& key)
{
    TField* field = Field();
    if (field && key >= u'0' && key <= u'9' && field->IsNull() && DataLink().CanModify() && DataLink().Edit())
        field->SetAsDateTime(Date());
    TDBEdit::KeyPress(key);
}

} // namespace Tarquil
