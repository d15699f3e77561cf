/*
 * Shows a field's value as a check state and writes the state back. The data link calls DataChange
 * when the field changes and UpdateData when it wants the value, and FieldState decides the state
 * from the field's type and the two value lists. Toggle asks the link for edit mode before it
 * changes the box.
 */
#include "dbcheckbox.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"

namespace Tarquil {

namespace {

// One of the ";"-separated texts equals `text`, letter case ignored.
bool ValueMatch(const QString& values, const QString& text)
{
    // Spaces count: "Y; J" holds " J", which does not match "J".
    const QStringList tokens = values.split(u';');
    for (const QString& token : tokens)
        if (token.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TDBCheckBox::TDBCheckBox(QWidget* parent)
    : TCustomCheckBox(parent)
{
    FDataLink.OnDataChange = [this] { DataChange(); };
    FDataLink.OnUpdateData = [this] { UpdateData(); };
}

void TDBCheckBox::SetValueChecked(const QString& value)
{
    FValueCheck = value;
    DataChange();
}

void TDBCheckBox::SetValueUnchecked(const QString& value)
{
    FValueUncheck = value;
    DataChange();
}

Qt::CheckState TDBCheckBox::FieldState() const
{
    const TField* field = FDataLink.Field();
    if (!field)
        return Qt::Unchecked;
    // A null field shows grey, and UpdateData turns grey back into null.
    if (field->IsNull())
        return Qt::PartiallyChecked;
    if (field->DataType() == ftBoolean)
        return field->AsBoolean() ? Qt::Checked : Qt::Unchecked;
    const QString text = field->Text();
    // The checked list comes first, so a text in both lists checks the box; one in neither shows
    // grey.
    if (ValueMatch(FValueCheck, text))
        return Qt::Checked;
    if (ValueMatch(FValueUncheck, text))
        return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

void TDBCheckBox::DataChange()
{
    setCheckState(FieldState());
}

void TDBCheckBox::UpdateData()
{
    TField* field = FDataLink.Field();
    if (checkState() == Qt::PartiallyChecked)
        field->Clear();
    else if (field->DataType() == ftBoolean)
        field->SetAsBoolean(isChecked());
    else
        field->SetText((isChecked() ? FValueCheck : FValueUncheck).section(u';', 0, 0));
}

void TDBCheckBox::Toggle()
{
    // A refused edit leaves the box as it was.
    if (!FDataLink.Edit())
        return;
    TCustomCheckBox::Toggle();
    FDataLink.Modify();
}

void TDBCheckBox::KeyPress(QChar& key)
{
    if (key == QChar(8) || key == u' ')
        FDataLink.Edit();
    else if (key == QChar(27))
        FDataLink.Reset();
}

} // namespace Tarquil
