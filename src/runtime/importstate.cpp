/*
 * Tracks three independent things for a run's imports: transactions opened here, appended records
 * not yet posted, and items already read from a node. Begin records a connection and Commit drains
 * that list; Appended stores a record that one of the Take methods hands back once. KeepItems
 * stores what KnownItems later returns, as long as the node's lists are unchanged.
 */
#include "importstate.h"

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"

#include <algorithm>
#include <utility>

namespace Tarquil {

void TImportState::Begin(TConnection* connection)
{
    if (connection == nullptr || connection->InTransaction())
        return;
    // Recorded only after the start succeeds, so a start that throws leaves nothing for Commit to
    // end.
    connection->StartTransaction();
    FOpened.push_back(connection);
}

bool TImportState::Opened(const TConnection* connection) const
{
    return std::find(FOpened.begin(), FOpened.end(), connection) != FOpened.end();
}

void TImportState::Commit(const std::function<void(const Exception& error)>& failed) noexcept
{
    std::vector<TConnection*> opened;
    // Emptied before the first commit, so a failed connection is not tried again by a later call.
    opened.swap(FOpened);
    for (TConnection* connection : opened) {
        try {
            connection->Commit();
        } catch (const Exception& error) {
            // An exception from the handler must stay inside this noexcept function, and the
            // remaining connections still need their commit.
            try {
                if (failed)
                    failed(error);
            } catch (...) {
            }
        } catch (...) {
        }
    }
}

void TImportState::Appended(QObject* dataSet, int fileLine, int sourceLine)
{
    // Dropping the earlier entry keeps at most one pending record per dataset.
    TakePending(dataSet);
    FPending.push_back({ dataSet, fileLine, sourceLine });
}

TImportState::TPending TImportState::TakePending(const QObject* dataSet)
{
    const auto it = std::find_if(FPending.begin(), FPending.end(),
        [dataSet](const TPending& pending) { return pending.DataSet.data() == dataSet; });
    if (it == FPending.end())
        return {};
    TPending pending = *it;
    FPending.erase(it);
    return pending;
}

std::vector<TImportState::TPending> TImportState::TakeAllPending()
{
    std::vector<TPending> pending;
    pending.swap(FPending);
    return pending;
}

namespace {

// True while `now` is the very list `then` was copied from.
template <class T> bool SameList(const QList<T>& now, const QList<T>& then)
{
    // The kept copy shares its buffer with the node's list, so a write to either detaches it and
    // the addresses differ. Holding the copy also stops the old address from being reused.
    return now.size() == then.size() && now.constData() == then.constData();
}

} // namespace

TImportState::TKnownItems* TImportState::KnownItems(const TXmlNode* node)
{
    for (TKnownItems& known : FKnownItems) {
        if (known.Node != node)
            continue;
        // Checked before the attributes: unchanged children show that the stored item nodes still
        // belong to this node before they are dereferenced.
        if (!SameList(node->ChildNodes(), known.Children))
            return nullptr;
        for (size_t i = 0; i < known.ItemNodes.size(); ++i)
            if (!SameList(known.ItemNodes[i]->Attributes(), known.Attributes[i]))
                return nullptr;
        return &known;
    }
    return nullptr;
}

const std::vector<TField*>& TImportState::TKnownItems::FieldsIn(const TDataSet* dataSet)
{
    // FindField's answer depends on the fields and their names alone.
    const int count = dataSet->FieldCount();
    bool same = Fields.size() == Items.size() && AmongFields.size() == size_t(count);
    for (int i = 0; same && i < count; ++i) {
        const TField* field = dataSet->Fields(i);
        // Names are compared as well because a field can be renamed while its pointer stays the
        // same.
        same = AmongFields[size_t(i)] == field && AmongNames[i] == field->FieldName();
    }
    if (same)
        return Fields;
    AmongFields.clear();
    AmongNames.clear();
    for (int i = 0; i < count; ++i) {
        AmongFields.push_back(dataSet->Fields(i));
        AmongNames << dataSet->Fields(i)->FieldName();
    }
    Fields.clear();
    for (const TImportItem& item : Items)
        Fields.push_back(dataSet->FindField(item.Field));
    return Fields;
}

void TImportState::KeepItems(const TXmlNode* node, std::vector<TImportItem> items)
{
    TKnownItems known;
    known.Node = node;
    known.Children = node->ChildNodes();
    for (const TXmlNode* child : std::as_const(known.Children))
        if (child->IsElement() && child->NodeName() == QLatin1String("item")) {
            known.ItemNodes.push_back(child);
            known.Attributes.push_back(child->Attributes());
        }
    known.Items = std::move(items);
    // Removing the node's old entry first means a replacement evicts no other: with 16 entries, 15
    // remain and the new one fits. A seventeenth node pushes out the front entry, the one stored
    // longest ago. Pointers from KnownItems do not outlast this call.
    std::erase_if(FKnownItems, [node](const TKnownItems& entry) { return entry.Node == node; });
    if (FKnownItems.size() >= MaxKnownItems)
        FKnownItems.erase(FKnownItems.begin());
    FKnownItems.push_back(std::move(known));
}

} // namespace Tarquil
