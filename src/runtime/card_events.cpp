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

#include <algorithm>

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

// The key is the name followed by the suffix with nothing between them: a field named Total looks
// for "Totalonvalidate". The other notifications build their keys the same way.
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

namespace {

// Whether the rows naming the field (fieldname and displaylabel, the first two) are the same on
// every row.
bool ConstantNames(const TPreparedAttributes& attributes)
{
    for (const TPreparedAttributes::TItem& item : attributes.Items)
        if ((item.Row == 0 || item.Row == 1) && item.Interpolated)
            return false;
    return true;
}

bool HasUnnamedField(const TDataSet* dataSet)
{
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (dataSet->Fields(i)->FieldName().isEmpty())
            return true;
    return false;
}

} // namespace

std::shared_ptr<TCalcPlan> TCalcPlans::For(TDataSet* dataSet)
{
    if (!Plans.empty() && Plans.back()->DataSet.data() == dataSet)
        return Plans.back();
    std::erase_if(Plans, [](const std::shared_ptr<TCalcPlan>& plan) { return plan->DataSet.isNull(); });
    // The plan found last goes to the end, where the next row finds it first.
    for (std::shared_ptr<TCalcPlan>& plan : Plans)
        if (plan->DataSet.data() == dataSet) {
            std::swap(plan, Plans.back());
            return Plans.back();
        }
    auto plan = std::make_shared<TCalcPlan>();
    plan->DataSet = dataSet;
    Plans.push_back(plan);
    return plan;
}

void TCard::DoCalcFields(TDataSet* dataSet)
{
    const std::shared_ptr<TCalcPlan> plan = FCalcPlans.For(dataSet);
    const QString dataSetName = dataSet->Name();
    if (plan->Children == nullptr || plan->EventsEpoch != FEvents.Epoch || plan->Name != dataSetName) {
        static const QString fieldName = QStringLiteral("field");
        plan->Name = dataSetName;
        plan->EventsEpoch = FEvents.Epoch;
        plan->Block = FEvents.OwnEventBlock(dataSetName + QLatin1String("oncalcfields"));
        plan->Children = std::make_shared<std::vector<TCalcPlan::TChild>>();
        if (plan->Block != nullptr) {
            const QList<TXmlNode*> children = plan->Block->ChildNodes();
            for (TXmlNode* child : children)
                if (child->IsElement() && child->NodeName() == fieldName)
                    plan->Children->push_back({ child });
        }
    }
    if (plan->Block == nullptr)
        return;
    const std::shared_ptr<std::vector<TCalcPlan::TChild>> children = plan->Children;
    const QPointer<TDataSet> guard(dataSet);
    for (TCalcPlan::TChild& child : *children) {
        QString readName, readLabel, readValue;
        if (!child.Fixed) {
            const TAttribute rows[] = { TAttribute::Text("fieldname", readName),
                TAttribute::Text("displaylabel", readLabel), TAttribute::Code("value", readValue) };
            ReadAttributes(child.Node, &child.Attributes, rows);
            if (std::none_of(child.Attributes.Items.begin(), child.Attributes.Items.end(),
                    [](const TPreparedAttributes::TItem& item) { return item.Interpolated; })) {
                child.FieldName = readName;
                child.DisplayLabel = readLabel;
                child.Value = readValue;
                child.Fixed = true;
            }
        }
        // A fixed child's texts never change; the others are this row's own.
        const bool fixed = child.Fixed;
        const QString& name = fixed ? child.FieldName : readName;
        const QString& label = fixed ? child.DisplayLabel : readLabel;
        const QString& value = fixed ? child.Value : readValue;
        if (value.isEmpty())
            continue;
        Value result;
        Expression(value, true, result);
        // The expression may have freed the dataset.
        if (guard.isNull())
            return;
        TField* target = child.Target.data();
        if (target == nullptr || child.Generation != dataSet->Generation()) {
            target = FindFieldCI(dataSet, label);
            if (target == nullptr)
                target = dataSet->FindField(name);
            // Kept while the dataset keeps its generation (an open dataset's fields keep their names
            // until then) for a child that names its field alone: no label, no "$" in the name.
            const bool keep = target != nullptr && dataSet->Active() && label.isEmpty()
                && (fixed || ConstantNames(child.Attributes)) && !HasUnnamedField(dataSet);
            child.Target = keep ? target : nullptr;
            child.Generation = dataSet->Generation();
        }
        if (target != nullptr && target->Calculated())
            target->SetValue(result);
    }
}

// The event block runs first, so the saved values include anything it changed, and nothing is
// saved if it throws.
void TCard::DoBeforeInsert(TDataSet* dataSet)
{
    DoEvent(dataSet->Name() + QLatin1String("beforeinsert"));
    // Entries of freed datasets go first.
    for (auto it = Ole.begin(); it != Ole.end();)
        it = it->DataSet.isNull() ? Ole.erase(it) : std::next(it);
    TSavedRecord& saved = Ole[dataSet];
    saved.DataSet = dataSet;
    // A dataset has one saved record, replaced at each insert. Values are stored in field order,
    // so position i belongs to Fields(i).
    saved.Values.clear();
    saved.Values.reserve(size_t(dataSet->FieldCount()));
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        saved.Values.push_back(dataSet->Fields(i)->Value());
}

// Returns null if no record was saved. The pointer leads into Ole, so use it before the next
// insert, which clears or erases entries.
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
    // Tested ahead of the event, so Abort is called before the block can have any effect.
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

// Drops the pending changes of the failed record; the error and the action are left as the dataset
// passed them.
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
