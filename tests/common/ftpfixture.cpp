/*
 * Runs an FTP server written in Python as a child process and learns its port from the first line
 * the child prints. The constructor passes the inline script to the interpreter, waits for that
 * line and keeps either the port or an error text. Host() builds the address from the port, and
 * the destructor ends the child.
 */
#include "ftpfixture.h"

#include <QFileInfo>

namespace {

// Binding to port 0 lets the system choose a free port, so the script has to print the one it got.
// Python buffers piped output, and without the flush the constructor would wait in vain.
const char* const ServerScript = R"(
import sys, logging
logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
logging.getLogger("pyftpdlib").propagate = False
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, user, password = sys.argv[1:4]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever(handle_exit=True)
)";

// The system's interpreter first: the distribution's package installs pyftpdlib for it.
QString Python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

} // namespace

TFtpFixture::TFtpFixture()
{
    // Its output would fill a pipe nobody reads while a test blocks in a transfer.
    FServer.setStandardErrorFile(QProcess::nullDevice());
    FServer.start(Python(),
        { QStringLiteral("-c"), QString::fromUtf8(ServerScript), FRoot.path(), UserName(), Password() });
    if (!FServer.waitForStarted(10000)) {
        FError = QStringLiteral("python3 does not start: ") + FServer.errorString();
        return;
    }
    QByteArray line;
    // The line can arrive in pieces: "40" and then "123\n" give 40123. A child that exits or stays
    // silent for ten seconds ends the loop too.
    while (!line.contains('\n') && FServer.waitForReadyRead(10000))
        line += FServer.readAllStandardOutput();
    FPort = line.trimmed().toInt();
    if (FPort <= 0)
        FError = QStringLiteral("pyftpdlib did not start (python3-pyftpdlib missing?)");
}

TFtpFixture::~TFtpFixture()
{
    if (FServer.state() != QProcess::NotRunning) {
        FServer.kill();
        FServer.waitForFinished(5000);
    }
}

QString TFtpFixture::Host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(FPort);
}
