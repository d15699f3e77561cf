/*
 * Reads the test server's address and the CI flag from environment variables. The port variable
 * alone decides whether a server counts as available; no connection is tried.
 */
#include "testenv.h"

#include <QtGlobal>

namespace Tarquil::Test {

bool MariaDbAvailable(MariaDbAddress* address)
{
    const QString port = qEnvironmentVariable("TARQUIL_MARIADB_PORT");
    if (port.isEmpty())
        return false;
    // A caller that only wants the yes or no may pass null. Host, user and database have defaults,
    // while socket and password stay empty when unset.
    if (address) {
        address->Host = qEnvironmentVariable("TARQUIL_MARIADB_HOST", "127.0.0.1");
        address->Port = port.toInt();
        address->Socket = qEnvironmentVariable("TARQUIL_MARIADB_SOCKET");
        address->User = qEnvironmentVariable("TARQUIL_MARIADB_USER", "root");
        address->Password = qEnvironmentVariable("TARQUIL_MARIADB_PASSWORD");
        address->Database = qEnvironmentVariable("TARQUIL_MARIADB_DATABASE", "tarquil_test");
    }
    return true;
}

bool RunningUnderCi()
{
    // The comparison is exact, so "1" or "TRUE" does not count.
    return qEnvironmentVariable("CI") == "true";
}

} // namespace Tarquil::Test
