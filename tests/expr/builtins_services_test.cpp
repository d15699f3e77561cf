/*
 * Exercises the functions that reach outside the evaluator: scrambling, MD5, picture tags,
 * downloads and figures about the machine. Downloads go to small servers on the loopback address,
 * each with its own thread, so the test needs no outside network. Tests that change shared
 * settings or transfer limits save the old values and put them back at the end.
 */
#include "builtins_fixture.h"
#include "expr/md5.h"
#include "expr/mysys.h"
#include "platform/net/transfer.h"
#include "platform/rtl/ansicodepage.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Tarquil::Test {
namespace {

using TBuiltinsServicesTest = TBuiltinsTest;

// Serves every connection on 127.0.0.1 with `response`, or, when it is empty, reads the request and
// then sends nothing until it stops.
class TOneRouteServer {
public:
    // Port 0 lets the system pick a free port, and getsockname reads back which one it was. FPort
    // stays 0 if any of these calls fails.
    explicit TOneRouteServer(QByteArray response)
        : FResponse(std::move(response))
    {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(FListener, 8) == 0
            && ::getsockname(FListener, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            FPort = ntohs(addr.sin_port);
        // Started last, because Loop uses the listener at once.
        FThread = std::thread([this] { Loop(); });
    }
    ~TOneRouteServer()
    {
        // The order matters: the flag ends the loops, the join waits for the thread, and only then
        // is the listener closed. Closing it earlier would pull the descriptor away from a thread
        // still polling it.
        FStopping = true;
        FThread.join();
        ::close(FListener);
    }
    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(QLatin1String(path));
    }
    // Starts a server just to learn a usable port number. The number is copied out before the
    // destructor closes the listener.
    static int ClosedPort()
    {
        TOneRouteServer s({});
        return s.FPort; // closed when s goes
    }

private:
    QByteArray FResponse;
    int FListener = -1;
    int FPort = 0;
    // Written by the destroying thread and read by the server thread, hence atomic.
    std::atomic<bool> FStopping { false };
    std::thread FThread;

    // Waits in slices of 50 ms so that a stop request is noticed soon even when no data comes.
    // True means the descriptor has something to report, which includes a hang-up; false means the
    // server is stopping.
    static bool Wait(int fd, const std::atomic<bool>& stopping)
    {
        pollfd p { fd, POLLIN, 0 };
        while (!stopping) {
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }
    void Loop()
    {
        // Connections are served one after another, so a silent one holds back the next until its
        // client leaves or the server stops.
        while (Wait(FListener, FStopping)) {
            const int c = ::accept(FListener, nullptr, nullptr);
            if (c < 0)
                continue;
            QByteArray request;
            char buf[4096];
            // A request may arrive in pieces, so the blank line that ends the headers is sought in
            // all bytes gathered so far. Reading it before answering also matters because closing
            // a socket with unread data can reset the connection and lose the response.
            while (!request.contains("\r\n\r\n") && Wait(c, FStopping)) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, n);
            }
            // MSG_NOSIGNAL keeps a client that has already left from ending the test process with
            // SIGPIPE. The silent branch holds the connection open until the client hangs up or
            // the server stops.
            if (!FResponse.isEmpty())
                (void)::send(c, FResponse.constData(), size_t(FResponse.size()), MSG_NOSIGNAL);
            else
                while (Wait(c, FStopping) && ::recv(c, buf, sizeof buf, 0) > 0) { }
            ::close(c);
        }
    }
};

TEST_F(TBuiltinsServicesTest, ScramblingRoundTrips)
{
    // In hex, 61 ^ 6B = 0A and 62 ^ 65 = 07; the fourth character starts the key again, 64 ^ 6B =
    // 0F. An empty key fails only when there is something to work on: DECRYPT('0', '') has no full
    // pair of digits and gives empty text.
    RunTable({
        // 'a' ^ 'k', 'b' ^ 'e'; the third character meets the zero byte; the last key character is never
        // used.
        { "ENCRYPT('ab', 'key')", "258:0A07" },
        { "ENCRYPT('abc', 'key')", "258:0A0763" },
        { "ENCRYPT('abcd', 'key')", "258:0A07630F" },
        { "ENCRYPT('ab', 'k')", "258:0A62" },
        { "ENCRYPT('', '')", "258:" },
        { "ENCRYPT('a', '')", "error:Numeric error" },
        { "DECRYPT('0A07', 'key')", "258:ab" },
        { "DECRYPT('0a07630F', 'key')", "258:abcd" },
        { "DECRYPT('0A076', 'key')", "258:ab" }, // an odd last character is ignored
        { "DECRYPT('0G', 'key')", "error:Numeric error" },
        { "DECRYPT('0A', '')", "error:Numeric error" },
        { "DECRYPT('0', '')", "258:" },
        { "DECRYPT(ENCRYPT('Tarquil 2014/07/30 é', 'pass word'), 'pass word')", "258:Tarquil 2014/07/30 é" },
        // The high byte of a character is dropped.
        { "DECRYPT(ENCRYPT('中', 'xy'), 'xy') = '中'", "11:False" },
    });
}

TEST_F(TBuiltinsServicesTest, Md5OfHalfTheUtf16Bytes)
{
    const char abc[] = "abc";
    // Proves that the digest itself is standard MD5. The table below expects another digest for
    // 'abc', so that difference comes from the bytes fed in, not from the algorithm.
    const TMD5Digest standard = MD5Buffer(abc, 3);
    EXPECT_EQ(standard[0], 0x90);
    EXPECT_EQ(standard[15], 0x72);
    // Data longer than one block, fed in uneven pieces.
    QByteArray long1(1000, 'x');
    // The 3 bytes leave a block of 64 partly filled, so the second call must first complete it.
    // The 1000 bytes make 15 blocks and 40 bytes over, which leaves MD5Final a partial block to
    // pad.
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, long1.constData(), 3);
    MD5Update(context, long1.constData() + 3, 997);
    TMD5Digest pieces;
    MD5Final(pieces, context);
    EXPECT_EQ(pieces, MD5Buffer(long1.constData(), long1.size()));

    RunTable({
        { "MD5('')", "258:D41D8CD98F00B204E9800998ECF8427E" },
        { "MD5('abc')", "258:70350F6027BCE3713F6B76473084309B" },
        { "MD5(NULL)", "error:Numeric error" },
    });
    // "中" is U+4E2D: one code unit, so the one byte 2D is hashed.
    const QByteArray one("\x2D", 1);
    // Qt's own hash serves as an independent reference.
    EXPECT_EQ(MD5String(QStringLiteral("中")),
        QString::fromLatin1(QCryptographicHash::hash(one, QCryptographicHash::Md5).toHex().toUpper()));
}

TEST_F(TBuiltinsServicesTest, PictureTag)
{
    const QString ip = Settings().Values(QStringLiteral("ip")),
                  image = Settings().Values(QStringLiteral("image"));
    // The source is built as ip, image, a slash, the name and the extension: base/ + img + / +
    // logo + .jpg. The name is trimmed, and only the first pair of braces is replaced. The checks
    // in between are non-fatal, so a mismatch doesn't skip the restoring lines.
    Settings().SetValues(QStringLiteral("ip"), QStringLiteral("base/"));
    Settings().SetValues(QStringLiteral("image"), QStringLiteral("img"));
    RunTable({
        { "IMG('see {logo} here', '.jpg')", "258:see <img src=\"base/img/logo.jpg\"/> here" },
        { "IMG('{ a b }{c}', '')", "258:<img src=\"base/img/a b\"/>{c}" },
        { "IMG('{}x', '.png')", "258:<img src=\"base/img/.png\"/>x" },
        { "IMG('no name', '.jpg')", "258:no name" },
        { "IMG(NULL, '.jpg')", "error:Numeric error" },
    });
    Settings().SetValues(QStringLiteral("ip"), ip);
    Settings().SetValues(QStringLiteral("image"), image);
}

TEST_F(TBuiltinsServicesTest, UrlContent)
{
    // A copy, because the next lines change the shared limits in place. The short receive limit
    // keeps the stalled server from holding up the test.
    TTransferLimits saved = TransferLimits();
    TransferLimits().ConnectTimeoutSeconds = 2;
    TransferLimits().ReceiveTimeoutSeconds = 1;

    // The length of 8 is three bytes for "hi ", four for two double-byte characters and one for
    // the exclamation mark.
    TOneRouteServer ok(
        "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nhi \xA4\xA4\xA4\xE5!");
    P.SetVar(QStringLiteral("url"), Value(ok.Url("/page")));
    const Value body = Eval("GetUrlContent(url)");
    EXPECT_EQ(body.Kind(), varString);
    // The four high bytes read as 中文 in code page 950, so elsewhere only the kind is checked.
    if (AnsiCodePage::System().Number() == 950) {
        EXPECT_EQ(body.RawText(), QStringLiteral("hi 中文!"));
    }

    // The body comes back whatever the status.
    TOneRouteServer missing("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone");
    P.SetVar(QStringLiteral("url"), Value(missing.Url("/x")));
    EXPECT_EQ(Run("GetUrlContent(url)"), "256:gone");

    // An empty response makes this server accept the request and stay silent, which forces a
    // receive timeout.
    TOneRouteServer stalled({});
    const QString failures[] = {
        QStringLiteral("http://127.0.0.1:%1/").arg(TOneRouteServer::ClosedPort()),
        stalled.Url("/slow"),
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("ftp://127.0.0.1/x"),
        QStringLiteral("not a url"),
    };
    for (const QString& url : failures) {
        P.SetVar(QStringLiteral("url"), Value(url));
        EXPECT_EQ(Run("GetUrlContent(url)"), "error:Numeric error") << url.toStdString();
    }
    TransferLimits() = saved;
}

TEST_F(TBuiltinsServicesTest, MachineFigures)
{
    // The values differ from machine to machine, so only their shape is checked: here six pairs of
    // lower-case hex digits joined by dashes.
    const QString mac = Eval("GetMacPhysicalAddress").AsString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{2}(-[0-9a-f]{2}){5}$")).match(mac).hasMatch())
        << mac.toStdString();
    const QString load = Eval("GetFreeRes").AsString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3} %$")).match(load).hasMatch())
        << load.toStdString();
    const QString mem = Eval("GetPhysMem").AsString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3}(,\\d{3})* KB$")).match(mem).hasMatch())
        << mem.toStdString();
    EXPECT_EQ(Run("Beep"), "<empty>");
}

} // namespace
} // namespace Tarquil::Test
