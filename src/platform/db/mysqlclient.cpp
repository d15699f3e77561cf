/*
 * Gets the native MariaDB client handle out of a Qt database connection and reads session state
 * through it: escape mode, packet limit and whether an idle connection has dropped. MySqlHandle
 * supplies the pointer the other handle functions take, and they ask the client library or the
 * socket without sending a statement. Error classification needs only the QSqlError.
 */
#include "mysqlclient_p.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <poll.h>

namespace Tarquil {

st_mysql* MySqlHandle(const QSqlDatabase& database)
{
    if (!database.isOpen() || database.driver() == nullptr)
        return nullptr;
    const QVariant handle = database.driver()->handle();
    const char* type = handle.typeName();
    // The type name guards the cast below, since another driver's handle would be read as the
    // wrong pointer type.
    if (!handle.isValid() || type == nullptr
        || (qstrcmp(type, "MYSQL*") != 0 && qstrcmp(type, "st_mysql*") != 0))
        return nullptr;
    // The variant stores the pointer itself, hence the extra dereference; the connection still
    // owns the handle.
    return *static_cast<st_mysql* const*>(handle.constData());
}

namespace {

unsigned ServerStatus(st_mysql* handle)
{
    unsigned status = 0;
    if (handle == nullptr || mariadb_get_infov(handle, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
        return 0;
    // A failed read gives 0, so callers see every flag as clear.
    return status;
}

} // namespace

bool MySqlNoBackslashEscapes(st_mysql* handle)
{
    return (ServerStatus(handle) & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

bool MySqlConnectionGone(st_mysql* handle)
{
    my_socket socket = MARIADB_INVALID_SOCKET;
    if (mariadb_get_infov(handle, MARIADB_CONNECTION_SOCKET, &socket) != 0
        || socket == MARIADB_INVALID_SOCKET)
        return true;
    // The zero timeout makes this a non-blocking peek that consumes no bytes.
    pollfd p { socket, POLLIN | POLLRDHUP, 0 };
    const int ready = ::poll(&p, 1, 0);
    if (ready == 0)
        return false;
    if (ready < 0)
        return false; // interrupted: no verdict, the statement finds out
    if (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL))
        return true;
    // Bytes while idle are the rest of a reply with more results, or the server ending the session.
    return (ServerStatus(handle) & SERVER_MORE_RESULTS_EXIST) == 0;
}

qint64 MySqlClientPacketLimit(st_mysql* handle)
{
    size_t limit = 0;
    if (handle == nullptr || mariadb_get_infov(handle, MARIADB_MAX_ALLOWED_PACKET, &limit) != 0 || limit == 0)
        return qint64(1) << 30;
    return qint64(limit);
}

bool IsMySqlConnectionError(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return false;
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
    // The server closes the connection after an oversized packet, so this counts as a lost
    // session.
    case ER_NET_PACKET_TOO_LARGE:
    case ER_ABORTING_CONNECTION:
    case ER_NEW_ABORTING_CONNECTION:
        return true;
    default:
        return false;
    }
}

} // namespace Tarquil
