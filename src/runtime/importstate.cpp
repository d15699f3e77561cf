#include "importstate.h"

#include "platform/db/connection.h"
#include "platform/rtl/exceptions.h"

#include <algorithm>

namespace Tarquil {

void TImportState::Begin(TConnection* connection)
{
    if (connection == nullptr || connection->InTransaction())
        return;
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
    opened.swap(FOpened);
    for (TConnection* connection : opened) {
        try {
            connection->Commit();
        } catch (const Exception& error) {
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

} // namespace Tarquil
