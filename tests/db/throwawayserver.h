#pragma once

#include "platform/db/connection.h"
#include "testenv.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace Tarquil::Test {

// A MariaDB server of the test's own on a free 127.0.0.1 port, with its datadir and socket in a temp
// dir, for the tests that stop, freeze or restart a server while the shared one stays up. The
// server ends with the object.
class TThrowawayServer {
public:
    // `options` go to mariadbd on every start (such as "--max-allowed-packet=1M").
    explicit TThrowawayServer(QStringList options = {});
    ~TThrowawayServer();
    TThrowawayServer(const TThrowawayServer&) = delete;
    TThrowawayServer& operator=(const TThrowawayServer&) = delete;

    // True when the server programs are installed.
    static bool Available();
    // Creates the datadir on the first call; starts the server on the same port each time. False
    // with Error() when it does not come up.
    bool Start();
    // Shuts the server down (it may be started again).
    void Stop();
    // SIGSTOP and SIGCONT: the server holds its connections and answers nothing.
    void Freeze();
    void Thaw();

    TConnectionSettings Settings() const;
    const QString& Error() const { return FError; }

private:
    QStringList FOptions;
    QTemporaryDir FDir;
    int FPort = 0;
    bool FInstalled = false;
    bool FFrozen = false;
    std::unique_ptr<QProcess> FServer;
    QString FError;

    QString Socket() const { return FDir.filePath(QStringLiteral("mysqld.sock")); }
    bool Run(const QString& program, const QStringList& arguments);
};

} // namespace Tarquil::Test

// Skips the test when run by hand without the server programs; under CI it fails instead.
#define TARQUIL_REQUIRE_THROWAWAY_SERVER()                                                                   \
    if (!Tarquil::Test::TThrowawayServer::Available()) {                                                     \
        if (Tarquil::Test::RunningUnderCi())                                                                 \
            FAIL() << "mariadb-install-db and mariadbd are required under CI";                               \
        GTEST_SKIP() << "MariaDB server programs are not installed";                                         \
    }
