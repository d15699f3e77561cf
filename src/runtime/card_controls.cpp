#include "card.h"
#include "controls/checkbox.h"
#include "controls/dbcheckbox.h"
#include "controls/dbedit.h"
#include "controls/edit.h"
#include "controls/maskedit.h"
#include "controls/myDBLookup.h"
#include "controls/radiogroup.h"
#include "expr/myexp.h"
#include "myzib.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"

#include <QCoreApplication>
#include <QKeyEvent>

// The handlers of the events of input controls: values stored in the variables named after the
// controls, the events keyed by their names, Enter as Tab and F4.

namespace Tarquil {

namespace {

// Focus moves to the next control as Tab would move it.
void PostTab(QWidget* form)
{
    if (form != nullptr)
        QCoreApplication::postEvent(form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

// The field an edit's F4 repeats into; nullptr when it has none.
TField* RepeatField(QObject* sender)
{
    if (auto* box = qobject_cast<TDBCheckBox*>(sender))
        return box->Field();
    if (auto* edit = qobject_cast<TDBEdit*>(sender))
        return edit->Field();
    if (auto* combo = qobject_cast<TDBLookupCombo*>(sender)) {
        TDataSource* source = combo->DataSource();
        TDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
        return dataSet != nullptr ? dataSet->FindField(combo->DataField()) : nullptr;
    }
    return nullptr;
}

// The control's value into its variable, then its event of the word.
void StoreAndRaise(TCard& card, QObject* sender, QLatin1StringView word)
{
    const QString name = sender->objectName();
    QString value;
    if (TCard::ControlValue(sender, value))
        card.StoreControlValue(name, value);
    card.DoEvent(name + word);
}

} // namespace

bool TCard::ControlValue(const QObject* sender, QString& value)
{
    if (const auto* box = qobject_cast<const TCheckBox*>(sender))
        value = box->isChecked() ? box->Hint() : QString();
    else if (const auto* dbBox = qobject_cast<const TDBCheckBox*>(sender))
        value = dbBox->isChecked() ? dbBox->ValueChecked() : dbBox->ValueUnchecked();
    else if (const auto* group = qobject_cast<const TRadioGroup*>(sender))
        value = group->Value();
    else if (const auto* combo = qobject_cast<const TDBLookupCombo*>(sender))
        value = combo->text();
    else if (const auto* mask = qobject_cast<const TMaskEdit*>(sender))
        value = mask->Text();
    else if (const auto* dbEdit = qobject_cast<const TDBEdit*>(sender))
        value = dbEdit->text();
    else if (const auto* edit = qobject_cast<const TEdit*>(sender))
        value = edit->text();
    else
        return false;
    return true;
}

void TCard::StoreControlValue(const QString& name, const QString& value)
{
    if (name.isEmpty())
        return;
    TParser* evaluator = FZib->Evaluator();
    const Value text(value);
    try {
        // The variable keeps its type.
        if (ValueCompare(text, evaluator->GetVar(name)) != 0)
            evaluator->SetVar(name, text);
        return;
    } catch (const Exception&) {
        // A text that is no number meets a number (or an array): it replaces the value as a text.
    }
    const int index = evaluator->FindIdent(name);
    if (index >= 0 && evaluator->Ident(index).Kind == ikFunction)
        return;
    evaluator->DelVar(name);
    evaluator->SetVar(name, text);
}

std::function<void(QObject*)> TCard::ControlEvent(void (TCard::*handler)(QObject*))
{
    const QPointer<TZib> zib(FZib);
    return [this, zib, handler](QObject* sender) {
        if (zib)
            (this->*handler)(sender);
    };
}

void TCard::WireEditKeys(TControlEvents& control)
{
    const QPointer<TZib> zib(FZib);
    control.OnKeyPress = [this, zib](QObject* sender, QChar& key) {
        if (zib)
            DoEditKeyPress(sender, key);
    };
    control.OnKeyDown = [this, zib](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
        if (zib)
            DoEditKeyDown(sender, key, shift);
    };
}

void TCard::DoEditKeyPress(QObject* /*sender*/, QChar& key)
{
    if (key == QLatin1Char('\r'))
        key = QChar();
}

void TCard::DoEditKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers /*shift*/)
{
    QWidget* form = Form.NEO;
    if (form == nullptr)
        if (auto* widget = qobject_cast<QWidget*>(sender))
            form = widget->window();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        PostTab(form);
        return;
    }
    if (key != Qt::Key_F4)
        return;
    if (RepeatSavedValue(RepeatField(sender)))
        PostTab(form);
}

bool TCard::RepeatSavedValue(TField* field)
{
    TDataSet* dataSet = field != nullptr ? field->DataSet() : nullptr;
    if (dataSet == nullptr)
        return false;
    const int index = field->Index();
    const std::vector<Value>* saved = SavedRecord(dataSet);
    // Nothing saved for the position: nothing to repeat, and the record stays as it is.
    if (index < 0 || saved == nullptr || size_t(index) >= saved->size())
        return false;
    if (dataSet->State() == dsBrowse)
        dataSet->Edit();
    field->SetValue((*saved)[size_t(index)]);
    return true;
}

void TCard::DoEditEnter(QObject* sender)
{
    if (sender != nullptr)
        DoEvent(sender->objectName() + QLatin1String("onenter"));
}

void TCard::DoEditExit(QObject* sender)
{
    if (sender != nullptr)
        StoreAndRaise(*this, sender, QLatin1String("onexit"));
}

void TCard::DoEditClick(QObject* sender)
{
    if (sender != nullptr && !Form.is_click)
        StoreAndRaise(*this, sender, QLatin1String("onclick"));
}

void TCard::DoLookupComboCloseUp(QObject* sender)
{
    auto* combo = qobject_cast<TDBLookupCombo*>(sender);
    if (combo == nullptr)
        return;
    const QString name = combo->objectName();
    if (!combo->text().isEmpty() && !name.isEmpty())
        FZib->Evaluator()->SetVar(name, Value(combo->text()));
    DoEvent(name + QLatin1String("oncloseup"));
}

} // namespace Tarquil
