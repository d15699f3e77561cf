#pragma once

#include <QString>

namespace Tarquil::Test {

// Address of the throwaway MariaDB server that scripts/test starts.
struct MariaDbAddress {
    QString Host;
    int Port = 0;
    QString Socket;
    QString User;
    QString Password;
    QString Database;
};

// The server's address from the environment; false when no server was started (a run by hand).
// Under CI a missing server is a failure, never a skip.
bool MariaDbAvailable(MariaDbAddress* address = nullptr);

// True when the tests run under CI (CI=true), where nothing may be skipped for want of a server.
bool RunningUnderCi();

} // namespace Tarquil::Test
