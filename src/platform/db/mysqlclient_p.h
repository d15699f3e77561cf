#pragma once

#include <QtGlobal>

class QSqlDatabase;
class QSqlError;
struct st_mysql;

namespace Tarquil {

// What the MySQL connection kit reads from the client library's own handle.

// The handle behind an open QMYSQL connection; nullptr for other drivers or a closed one.
st_mysql* MySqlHandle(const QSqlDatabase& database);

// The server's status flag of the last reply: NO_BACKSLASH_ESCAPES in the session's sql_mode.
bool MySqlNoBackslashEscapes(st_mysql* handle);

// True when the connection of `handle` (not null) is gone: the client library has dropped its
// socket, or the server has closed it (or spoken unasked, as before it ends a session) while no
// reply was pending.
bool MySqlConnectionGone(st_mysql* handle);

// The largest packet the client library sends.
qint64 MySqlClientPacketLimit(st_mysql* handle);

// True for the errors after which the session is gone (lost, killed, server shut down).
bool IsMySqlConnectionError(const QSqlError& error);

} // namespace Tarquil
