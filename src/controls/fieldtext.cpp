/*
 * Keeps a text control and its field in step. Link callbacks bring the field's value in through
 * DataChange and take the control's text out on update, while key, input method and change events
 * go the other way and ask for edit state first. The loading flag, raised while a text is put into
 * the control, keeps that write from coming back as a change.
 */
#include "fieldtext.h"

#include "controlbase.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/uiservices.h"

#include <QInputMethodEvent>
#include <QScopeGuard>

namespace Tarquil {

TFieldText::TFieldText(TFieldDataLink& link, TControl control)
    : Link(link)
    , FControl(std::move(control))
{
    Link.OnDataChange = [this] { DataChange(); };
    Link.OnEditingChange = [this] { UpdateReadOnly(); };
    Link.OnActiveChange = [this] { UpdateReadOnly(); };
    Link.OnUpdateData = [this] {
        if (TField* field = Field())
            field->SetText(FControl.Text());
    };
}

bool TFieldText::Writable() const
{
    if (Link.Editing())
        return true;
    const TDataSource* source = Link.DataSource();
    return FFocused && source && source->AutoEdit() && Link.CanModify();
}

void TFieldText::UpdateReadOnly()
{
    FControl.SetReadOnly(!Writable());
}

void TFieldText::SetFocused(bool focused)
{
    if (focused == FFocused)
        return;
    FFocused = focused;
    UpdateReadOnly();
    // Reloads with FFocused already switched, so DataChange picks the edit text or the display
    // text for the new state.
    Link.Reset();
}

void TFieldText::DataChange()
{
    FLoading = true;
    // Lowers the flag even when Prepare or Show throws.
    const auto loaded = qScopeGuard([this] { FLoading = false; });
    TField* field = Field();
    if (FControl.Prepare)
        FControl.Prepare(field);
    QString text;
    if (field)
        text = field->IsBlob()             ? field->AsString()
            : FFocused && Link.CanModify() ? field->Text()
                                           : field->DisplayText();
    FControl.Show(text);
}

bool TFieldText::KeyPress(QChar& key, QStringView editing)
{
    const TField* field = Field();
    if (IsPrintableKey(key) && field && !field->IsValidChar(key)) {
        Ui().Beep();
        key = QChar();
        return false;
    }
    if (key == QChar(27)) {
        Reset();
        key = QChar();
        return true;
    }
    if ((IsPrintableKey(key) || editing.contains(key)) && !Link.Edit())
        key = QChar();
    return false;
}

void TFieldText::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Delete || (key == Qt::Key_Insert && shift.testFlag(Qt::ShiftModifier)))
        if (!Link.Edit())
            key = 0;
}

bool TFieldText::EditForInput(const QInputMethodEvent& event)
{
    // An event without any text needs no edit state, so it passes even over a field that cannot be
    // modified.
    if (event.commitString().isEmpty() && event.preeditString().isEmpty())
        return true;
    return Link.Editing() || Link.Edit();
}

void TFieldText::Changed(bool user)
{
    if (FLoading)
        return;
    if (user && !Link.Editing()) {
        const bool kept = KeepUserChange(Link, FControl.Content, [this](const QString& text) {
            FLoading = true;
            const auto shown = qScopeGuard([this] { FLoading = false; });
            FControl.Show(text);
        });
        if (!kept) {
            Reset();
            return;
        }
    }
    Link.Modify();
}

bool KeepUserChange(TFieldDataLink& link, const std::function<QString()>& content,
    const std::function<void(const QString&)>& show)
{
    // Read before Edit, after which the control may already hold the record's value.
    const QString wanted = content();
    if (!link.Edit())
        return false;
    if (content() != wanted)
        show(wanted);
    return true;
}

} // namespace Tarquil
