#include "card.h"
#include "expr/mysys.h"
#include "myzib.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"

#include <QScopeGuard>

namespace Tarquil {

void TCard::AddEvent(const QString& key, TXmlNode* block)
{
    FEvents.AddEvent(key, block);
}

void TCard::AddFunction(const QString& name, TXmlNode* block)
{
    FEvents.AddFunction(name, block);
}

int TCard::EventIndex(const QString& key) const
{
    return FEvents.EventIndex(key);
}

void TCard::RunAsEvent(const std::function<void()>& body)
{
    const TBoundsEntry entry(FZib->Bounds);
    // The block may interrupt a run or a loop: its exit and breaks stay its own.
    const auto restore
        = qScopeGuard([this, saved = RunState.IsExit, level = RunState.BrkCtn, breaks = RunState.BrkAry] {
              RunState.IsExit = saved;
              RunState.BrkCtn = level;
              RunState.BrkAry = breaks;
          });
    RunState.IsExit = false;
    RunState.ClearBreaks();
    body();
}

void TCard::CheckCallDepth()
{
    if (FZib->Bounds.Depth < TRunBounds::MaxDepth && !StackNearlyFull(TRunBounds::StackReserve))
        return;
    // Raised, so that every level of the runaway call stops; logged first, as every stop is.
    const QString text = FZib->AtLine(QStringLiteral("Too many nested calls"));
    FZib->msg(text);
    throw Exception(text);
}

void TCard::DoEvent(const QString& key)
{
    TXmlNode* block = FEvents.EventBlock(key);
    if (block == nullptr)
        return;
    RunAsEvent([&] {
        CheckCallDepth();
        const TNestedCall call(FZib->Bounds);
        ParseBlock(block);
    });
}

bool TCard::RunFunction(const QString& name)
{
    TXmlNode* block = FEvents.FunctionBlock(name);
    if (block == nullptr)
        return false;
    CheckCallDepth();
    const TNestedCall call(FZib->Bounds);
    ParseBlock(block);
    return true;
}

void TCard::DoFieldValidate(TField* field)
{
    DoEvent(field->Name() + QLatin1String("onvalidate"));
}

void TCard::DoFieldChange(TField* field)
{
    DoEvent(field->Name() + QLatin1String("onchange"));
}

void TCard::DoNewRecord(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("onnewrecord"));
}

void TCard::DoCalcFields(TDataSet* dataSet)
{
    TXmlNode* block = FEvents.OwnEventBlock(dataSet->Name() + QLatin1String("oncalcfields"));
    if (block == nullptr)
        return;
    static const QString fieldName = QStringLiteral("field");
    const QList<TXmlNode*> children = block->ChildNodes();
    for (TXmlNode* child : children) {
        if (!child->IsElement() || child->NodeName() != fieldName)
            continue;
        QString name, label, value;
        ReadAttributes(child,
            { TAttribute::Text("fieldname", name), TAttribute::Text("displaylabel", label),
                TAttribute::Code("value", value) });
        if (value.isEmpty())
            continue;
        Value result;
        Expression(value, true, result);
        TField* target = FindFieldCI(dataSet, label);
        if (target == nullptr)
            target = dataSet->FindField(name);
        if (target != nullptr && target->Calculated())
            target->SetValue(result);
    }
}

void TCard::DoBeforeInsert(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("beforeinsert"));
    // Entries of freed datasets go first.
    for (auto it = Ole.begin(); it != Ole.end();)
        it = it->DataSet.isNull() ? Ole.erase(it) : std::next(it);
    TSavedRecord& saved = Ole[dataSet];
    saved.DataSet = dataSet;
    saved.Values.clear();
    saved.Values.reserve(size_t(dataSet->FieldCount()));
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        saved.Values.push_back(dataSet->Fields(i)->Value());
}

const std::vector<Value>* TCard::SavedRecord(const TDataSet* dataSet) const
{
    const auto it = Ole.constFind(dataSet);
    // An entry of a freed dataset does not belong to one created at the same address.
    if (it == Ole.constEnd() || it->DataSet.data() != dataSet)
        return nullptr;
    return &it->Values;
}

void TCard::DoAfterInsert(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("afterinsert"));
}

void TCard::DoBeforeEdit(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("beforeedit"));
}

void TCard::DoAfterEdit(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("afteredit"));
}

void TCard::DoBeforeDelete(TDataSet* dataSet)
{
    if (FZib->FState != 1)
        Abort();
    DoEvent(dataSet->Name() + QLatin1String("beforedelete"));
}

void TCard::DoAfterDelete(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("afterdelete"));
}

void TCard::DoBeforePost(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("beforepost"));
}

void TCard::DoAfterPost(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("afterpost"));
}

void TCard::DoBeforeCancel(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("beforecancel"));
}

void TCard::DoAfterCancel(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("aftercancel"));
}

void TCard::DoBeforeScroll(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("beforescroll"));
}

void TCard::DoAfterScroll(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("afterscroll"));
}

void TCard::DoPostError(TDataSet* dataSet, EDatabaseError& /*error*/, TDataAction& /*action*/)
{
    dataSet->Cancel();
}

void TCard::DoStateChange(TDataSource* /*source*/)
{
    RunAsEvent([this] { Go(QStringLiteral("@statechange")); });
}

void TCard::AttachEvents(TDataSource* source)
{
    source->OnStateChange = [this](TDataSource* sender) { DoStateChange(sender); };
}

} // namespace Tarquil
