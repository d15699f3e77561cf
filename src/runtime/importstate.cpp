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

} // namespace Tarquil
