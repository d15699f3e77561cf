#include "radiogroup.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/controlsizes.h"
#include "platform/ui/guarded.h"

#include <QApplication>
#include <QFocusEvent>
#include <QRadioButton>

#include <algorithm>

namespace Tarquil {

TCustomRadioGroup::TCustomRadioGroup(QWidget* parent)
    : QGroupBox(parent)
{
    const TControlSize size = DefaultControlSize(TControlKind::RadioGroup);
    resize(size.Width, size.Height);
}

void TCustomRadioGroup::SetItems(const QStringList& items)
{
    FItems = items;
    FItemIndex = -1;
    RebuildButtons();
}

void TCustomRadioGroup::AddItem(const QString& item)
{
    FItems.append(item);
    AddButton(int(FItems.size()) - 1);
    ArrangeButtons();
    ItemsChanged();
}

void TCustomRadioGroup::RebuildButtons()
{
    for (QRadioButton* button : FButtons)
        delete button;
    FButtons.clear();
    for (int i = 0; i < FItems.size(); ++i)
        AddButton(i);
    ShowSelection();
    ArrangeButtons();
    ItemsChanged();
}

void TCustomRadioGroup::AddButton(int index)
{
    auto* button = new QRadioButton(FItems[index], this);
    Tarquil::SetTabStop(button, FTabStop);
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this,
        [this, index] { guarded([this, index] { ButtonClicked(index); }); });
    button->show();
    FButtons.push_back(button);
}

QRadioButton* TCustomRadioGroup::Button(int index) const
{
    return index >= 0 && index < int(FButtons.size()) ? FButtons[size_t(index)] : nullptr;
}

void TCustomRadioGroup::SetItemIndex(int index)
{
    FItemIndex = std::clamp(index, -1, int(FButtons.size()) - 1);
    ShowSelection();
}

void TCustomRadioGroup::ShowSelection()
{
    for (int i = 0; i < int(FButtons.size()); ++i) {
        QRadioButton* button = FButtons[size_t(i)];
        if (button->isChecked() == (i == FItemIndex))
            continue;
        // Exclusive buttons would keep one checked: none selected needs them apart for a moment.
        button->setAutoExclusive(false);
        button->setChecked(i == FItemIndex);
        button->setAutoExclusive(true);
    }
}

void TCustomRadioGroup::SetColumns(int columns)
{
    FColumns = std::clamp(columns, 1, 16);
    ArrangeButtons();
}

void TCustomRadioGroup::SetTabStop(bool tabStop)
{
    FTabStop = tabStop;
    for (QRadioButton* button : FButtons)
        Tarquil::SetTabStop(button, tabStop);
}

void TCustomRadioGroup::ArrangeButtons()
{
    const int count = int(FButtons.size());
    if (count == 0)
        return;
    const int perColumn = (count + FColumns - 1) / FColumns;
    const QRect inside = contentsRect();
    const int buttonWidth = inside.width() / FColumns;
    const int buttonHeight = inside.height() / perColumn;
    const int top = inside.top() + inside.height() % perColumn / 2;
    for (int i = 0; i < count; ++i)
        FButtons[size_t(i)]->setGeometry(inside.left() + i / perColumn * buttonWidth + 4,
            top + i % perColumn * buttonHeight, std::max(0, buttonWidth - 4), buttonHeight);
}

void TCustomRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TCustomRadioGroup::ButtonClicked(int index)
{
    if (index == FItemIndex)
        return;
    if (!CanModify()) {
        ShowSelection();
        return;
    }
    FItemIndex = index;
    Click();
}

void TCustomRadioGroup::Click()
{
    Raise(OnClick, this);
}

bool TCustomRadioGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (!FEntered && reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason) {
            FEntered = true;
            Raise(OnEnter, this);
        }
    } else if (event->type() == QEvent::FocusOut) {
        // The widget that takes the focus has it already.
        const QWidget* next = QApplication::focusWidget();
        const bool inside = next && isAncestorOf(next);
        if (FEntered && !inside && IsControlFocusChange(static_cast<QFocusEvent*>(event)->reason())) {
            FEntered = false;
            guarded([this] { DoExit(); });
            Raise(OnExit, this);
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void TRadioGroup::SetHint(const QString& hint)
{
    FValues = hint.split(u';');
}

TDBRadioGroup::TDBRadioGroup(QWidget* parent)
    : TCustomRadioGroup(parent)
{
    FDataLink.OnDataChange = [this] { DataChange(); };
    FDataLink.OnUpdateData = [this] { UpdateData(); };
}

void TDBRadioGroup::SetValues(const QStringList& values)
{
    FValues = values;
    SelectValue();
}

void TDBRadioGroup::AddValue(const QString& value)
{
    FValues.append(value);
    SelectValue();
}

QString TDBRadioGroup::ButtonValue(int index) const
{
    const QString& value = FValues.value(index);
    return value.isEmpty() ? Items().value(index) : value;
}

void TDBRadioGroup::SelectValue()
{
    int index = -1;
    for (int i = 0; i < Items().size() && index < 0; ++i)
        if (ButtonValue(i) == FValue)
            index = i;
    SetItemIndex(index);
}

void TDBRadioGroup::SetValue(const QString& value)
{
    if (value == FValue)
        return;
    FValue = value;
    SelectValue();
    Raise(OnChange, this);
}

void TDBRadioGroup::DataChange()
{
    const TField* field = Field();
    SetValue(field ? field->Text() : QString());
}

void TDBRadioGroup::Click()
{
    TCustomRadioGroup::Click();
    const QString chosen = ButtonValue(ItemIndex());
    const bool changed = chosen != FValue;
    FValue = chosen;
    if (changed)
        Raise(OnChange, this);
    if (!FDataLink.Editing())
        return;
    FDataLink.Modify();
    try {
        FDataLink.UpdateRecord();
    } catch (...) {
        // A value the field refuses: the field's own value shows again.
        FDataLink.Reset();
        const TField* field = Field();
        FValue = field ? field->Text() : QString();
        SelectValue();
        throw;
    }
}

void TDBRadioGroup::UpdateData()
{
    if (TField* field = Field())
        field->SetText(FValue);
}

} // namespace Tarquil
