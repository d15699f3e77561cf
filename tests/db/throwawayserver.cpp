/*
 * Runs a private MariaDB server as a child process, with its data, log and temporary files in a
 * directory of its own. The first Start installs the data directory, picks a port and creates the
 * database that Settings names; later ones reuse all three, so a test can stop and restart the
 * server and find its data again. Whether FServer is set tells a running server from a stopped
 * one. Freeze and Thaw suspend and resume the process, and Stop undoes a freeze before shutting
 * down.
 */
#include "throwawayserver.h"

#include "loopback.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tarquil::Test {

namespace {

const QStringList SearchPaths = { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
    QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin") };

// Looks in PATH first and then in SearchPaths, since the sbin directories are often not in an
// ordinary user's PATH. The result is empty if neither has the program, which is what Available
// tests for.
QString Program(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, SearchPaths) : found;
}

// mariadbd refuses to run as root unless it is told so explicitly.
QStringList UserOption()
{
    return ::getuid() == 0 ? QStringList { QStringLiteral("--user=root") } : QStringList();
}

// Small InnoDB files: the server starts and stops in about a second. Each server has a temp dir of
// its own: a starting server clears the temporary tables it finds in its temp dir.
const QStringList SmallFiles
    = { QStringLiteral("--innodb-log-file-size=4M"), QStringLiteral("--innodb-buffer-pool-size=16M") };

} // namespace

TThrowawayServer::TThrowawayServer(QStringList options)
    : FOptions(std::move(options))
{
}

TThrowawayServer::~TThrowawayServer()
{
    // The body runs before the members are destroyed, so the server is shut down while its
    // directory still exists.
    Stop();
}

bool TThrowawayServer::Available()
{
    return !Program(QStringLiteral("mariadbd")).isEmpty()
        && !Program(QStringLiteral("mariadb-install-db")).isEmpty()
        && !Program(QStringLiteral("mariadb-admin")).isEmpty();
}

bool TThrowawayServer::Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program(program), arguments);
    // Also false when the program could not be started. The exit status is checked before the code
    // because a crashed process has no meaningful exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        FError = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool TThrowawayServer::Start()
{
    if (FServer)
        return true;
    if (!FDir.isValid()) {
        FError = QStringLiteral("no temp dir");
        return false;
    }
    const QString data = FDir.filePath(QStringLiteral("data"));
    // Taken before FInstalled changes, because the last step of Start needs to know whether this
    // was the installing run.
    const bool first = !FInstalled;
    if (first) {
        if (!QDir(FDir.path()).mkdir(QStringLiteral("tmp")))
            return false;
        // The normal authentication method lets root log in over TCP with an empty password, which
        // is how Settings connects.
        if (!Run(QStringLiteral("mariadb-install-db"),
                QStringList { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                    QStringLiteral("--tmpdir=") + FDir.filePath(QStringLiteral("tmp")),
                    QStringLiteral("--auth-root-authentication-method=normal"),
                    QStringLiteral("--skip-test-db") }
                    + UserOption() + SmallFiles))
            return false;
        FInstalled = true;
        // Chosen once, so that a restarted server listens where existing connections will look for
        // it.
        FPort = FreeLoopbackPort();
    }
    FServer = std::make_unique<QProcess>();
    FServer->setProcessChannelMode(QProcess::MergedChannels);
    FServer->setStandardOutputFile(FDir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    // A test that dies takes its server with it, frozen or not.
    FServer->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // --no-defaults has to be the first option to take effect. FOptions comes last, so a test's
    // option wins over one set here.
    FServer->start(Program(QStringLiteral("mariadbd")),
        QStringList { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
            QStringLiteral("--tmpdir=") + FDir.filePath(QStringLiteral("tmp")),
            QStringLiteral("--socket=") + Socket(), QStringLiteral("--port=%1").arg(FPort),
            QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--skip-name-resolve"),
            QStringLiteral("--pid-file=") + FDir.filePath(QStringLiteral("mysqld.pid")) }
            + UserOption() + SmallFiles + FOptions);
    // This proves only that the process was launched; the ping loop below waits until it answers.
    if (!FServer->waitForStarted(10000)) {
        FError = QStringLiteral("mariadbd did not start");
        FServer.reset();
        return false;
    }
    const QStringList ping = { QStringLiteral("--no-defaults"), QStringLiteral("-S"), Socket(),
        QStringLiteral("-uroot"), QStringLiteral("ping") };
    QElapsedTimer waited;
    waited.start();
    while (!Run(QStringLiteral("mariadb-admin"), ping)) {
        // The limit is checked between pings, so a slow ping can stretch the wait beyond 30
        // seconds.
        if (FServer->state() != QProcess::Running || waited.elapsed() > 30000) {
            QFile log(FDir.filePath(QStringLiteral("server.log")));
            log.open(QIODevice::ReadOnly);
            // Replaces the error left by the last failed ping with the end of the server's own
            // log, which is more likely to name the cause.
            FError = QStringLiteral("mariadbd did not come up: ")
                + QString::fromLocal8Bit(log.readAll().right(2000));
            Stop();
            return false;
        }
        QThread::msleep(50);
    }
    // On a restart the database is already in the data directory, and creating it again would
    // fail.
    return !first
        || Run(QStringLiteral("mariadb-admin"),
            { QStringLiteral("--no-defaults"), QStringLiteral("-S"), Socket(), QStringLiteral("-uroot"),
                QStringLiteral("create"), QStringLiteral("faults") });
}

void TThrowawayServer::Stop()
{
    if (!FServer)
        return;
    // A process held by SIGSTOP does not act on SIGTERM until it is continued, so without this the
    // wait below would run out and the server would be killed. It also clears FFrozen for the next
    // Start.
    Thaw();
    FServer->terminate(); // SIGTERM: a clean shutdown
    if (!FServer->waitForFinished(30000)) {
        FServer->kill();
        FServer->waitForFinished(5000);
    }
    FServer.reset();
}

// The kernel keeps a stopped process's sockets open, so clients meet silence rather than a closed
// connection, and only their timeouts end the wait.
void TThrowawayServer::Freeze()
{
    if (FServer && !FFrozen) {
        ::kill(pid_t(FServer->processId()), SIGSTOP);
        FFrozen = true;
        // The signal takes effect asynchronously; a frozen server reads nothing more.
        QThread::msleep(100);
    }
}

void TThrowawayServer::Thaw()
{
    if (FServer && FFrozen) {
        ::kill(pid_t(FServer->processId()), SIGCONT);
        FFrozen = false;
    }
}

// Call it after the first successful Start, which sets the port and creates the database.
TConnectionSettings TThrowawayServer::Settings() const
{
    TConnectionSettings s;
    s.Driver = QStringLiteral("MYDAC");
    s.Server = QStringLiteral("127.0.0.1");
    s.Port = FPort;
    s.UserName = QStringLiteral("root");
    s.Database = QStringLiteral("faults");
    s.Unicode = true;
    return s;
}

} // namespace Tarquil::Test
