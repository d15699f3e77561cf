#pragma once

// For tests that link the dataset kit: the throwaway server as connection settings.

#include "platform/db/connection.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace Tarquil::Test {

// Settings that reach the server of `address` through the MySQL driver.
inline TConnectionSettings MariaDbSettings(const MariaDbAddress& address, bool unicode)
{
    TConnectionSettings s;
    s.Driver = QStringLiteral("MYDAC");
    s.Server = address.Host;
    s.Port = address.Port;
    s.Socket = address.Socket;
    s.UserName = address.User;
    s.Password = address.Password;
    s.Database = address.Database;
    s.Unicode = unicode;
    return s;
}

} // namespace Tarquil::Test

// Fills `address`, or skips the test when run by hand without a server; under CI it fails instead.
#define TARQUIL_REQUIRE_MARIADB(address)                                                                     \
    if (!Tarquil::Test::MariaDbAvailable(&(address))) {                                                      \
        if (Tarquil::Test::RunningUnderCi())                                                                 \
            FAIL() << "MariaDB is required under CI";                                                        \
        GTEST_SKIP() << "no MariaDB server (TARQUIL_MARIADB_PORT unset)";                                    \
    }
