#include "httpfixture.h"
#include "platform/net/transfer.h"
#include "platform/rtl/exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <poll.h>
#include <sys/socket.h>

using namespace Tarquil;

namespace {

// Holds the connection for up to 20 s (or until the fixture stops), calling `tick` every `stepMs`
// while it returns true; false when the client gave up or a tick failed.
bool HoldConnection(
    int socket, const std::atomic<bool>& stopping, int stepMs, const std::function<bool()>& tick = {})
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stopping && std::chrono::steady_clock::now() < until) {
        pollfd p { socket, POLLIN, 0 };
        char byte;
        if (::poll(&p, 1, stepMs) > 0 && ::recv(socket, &byte, 1, MSG_DONTWAIT) == 0)
            return false;
        if (tick && !tick())
            return false;
    }
    return true;
}

// Sends the head and half of a body, stalls, then sends the rest (so only a working receive
// timeout makes the transfer fail).
void Stall(int socket, const std::atomic<bool>& stopping)
{
    THttpFixture::Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nhalf");
    if (HoldConnection(socket, stopping, 20))
        THttpFixture::Send(socket, "rest");
}

// Accepts the request and never answers (until the client gives up).
void Silent(int socket, const std::atomic<bool>& stopping)
{
    if (HoldConnection(socket, stopping, 20))
        THttpFixture::Send(socket, THttpFixture::Response(200, "late"));
}

// Sends the head and then one byte of a long body every 100 ms: never idle for long, never done.
void Drip(int socket, const std::atomic<bool>& stopping)
{
    THttpFixture::Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    HoldConnection(socket, stopping, 100, [socket] { return ::send(socket, "x", 1, MSG_NOSIGNAL) == 1; });
}

class TransferTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            qunsetenv(name);
    }
    void SetUp() override
    {
        FServer.Route("/ok", THttpFixture::Response(200, "body with length"));
        FServer.Route("/nolength", THttpFixture::Response(200, "body without length", false));
        FServer.Route("/missing", THttpFixture::Response(404, "<h1>Not Found</h1>"));
        FServer.Route("/error", THttpFixture::Response(500, ""));
        FServer.Route("/moved", THttpFixture::Response(302, "moved", true, "Location: /ok\r\n"));
        FServer.Route("/tofile", THttpFixture::Response(302, "", true, "Location: file:///etc/hostname\r\n"));
        FServer.Route("/short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
        FServer.Route("/zero", THttpFixture::Response(200, ""));
        FServer.Route("/big", THttpFixture::Response(200, QByteArray(5000, 'x'), false));
        FServer.Route("/stall", Stall);
        FServer.Route("/silent", Silent);
        FServer.Route("/drip", Drip);
    }
    void TearDown() override { TransferLimits() = TTransferLimits(); }

    THttpFixture FServer;
};

struct StreamCase {
    const char* Path;
    bool Ok;
    QByteArray Body;
};

TEST_F(TransferTest, DownloadToStreamDeliversOnlySuccessfulBodies)
{
    const StreamCase cases[] = {
        { "/ok", true, "body with length" },
        { "/nolength", true, "body without length" },
        { "/moved", true, "body with length" },
        { "/zero", true, "" },
        { "/missing", false, "" },
        { "/error", false, "" },
        { "/tofile", false, "" },
        { "/short", false, "only ten b" },
    };
    for (const StreamCase& c : cases) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_EQ(DownloadToStream(FServer.Url(c.Path), buffer), c.Ok) << c.Path;
        EXPECT_EQ(bytes, c.Body) << c.Path;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(DownloadToStream(QString("http://127.0.0.1:%1/").arg(THttpFixture::ClosedPort()), buffer));
    EXPECT_FALSE(DownloadToStream("not a url", buffer));
    EXPECT_NE(FServer.LastRequest("/ok").find("User-Agent: MyApp\r\n"), std::string::npos);
}

TEST_F(TransferTest, DownloadImageWantsA200WithItsFullLength)
{
    const StreamCase cases[] = {
        { "/ok", true, "body with length" },
        { "/moved", true, "body with length" },
        { "/nolength", false, "" },
        { "/missing", false, "" },
        { "/zero", false, "" },
        { "/short", false, "only ten b" },
    };
    for (const StreamCase& c : cases) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_EQ(DownloadImage(FServer.Url(c.Path), buffer), c.Ok) << c.Path;
        EXPECT_EQ(bytes, c.Body) << c.Path;
    }
    const std::string request = FServer.LastRequest("/short");
    EXPECT_NE(request.find("User-Agent: WebImage\r\n"), std::string::npos);
    EXPECT_NE(request.find("Pragma: no-cache\r\n"), std::string::npos);
}

TEST_F(TransferTest, ReceiveTimeoutAndSizeCapFailEveryTransfer)
{
    TransferLimits().ReceiveTimeoutSeconds = 1;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(DownloadToStream(FServer.Url("/stall"), buffer));
    EXPECT_FALSE(DownloadToStream(FServer.Url("/silent"), buffer));
    EXPECT_FALSE(DownloadImage(FServer.Url("/stall"), buffer));
    EXPECT_THROW(GetUrlContentTransfer(FServer.Url("/stall")), Exception);

    TransferLimits() = TTransferLimits();
    TransferLimits().MaxBytes = 4096;
    EXPECT_FALSE(DownloadToStream(FServer.Url("/big"), buffer));
    EXPECT_EQ(GetUrlText(FServer.Url("/big")), QString());
    EXPECT_THROW(GetUrlContentTransfer(FServer.Url("/big")), Exception);
    TransferLimits().MaxBytes = 5000;
    EXPECT_EQ(GetUrlContentTransfer(FServer.Url("/big")).size(), 5000);
}

TEST_F(TransferTest, ASlowServerEndsWithinTheReceiveTimeout)
{
    TransferLimits().ReceiveTimeoutSeconds = 1;
    const auto started = std::chrono::steady_clock::now();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(DownloadToStream(FServer.Url("/drip"), buffer));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST_F(TransferTest, GetUrlContentKeepsErrorPagesAndRaisesOnFailure)
{
    EXPECT_EQ(GetUrlContentTransfer(FServer.Url("/missing")), "<h1>Not Found</h1>");
    const int port = THttpFixture::ClosedPort();
    try {
        GetUrlContentTransfer(QString("http://user:secret@127.0.0.1:%1/x").arg(port));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString("Cannot open URL http://user@127.0.0.1:%1/x").arg(port));
    }
    EXPECT_THROW(GetUrlContentTransfer("file:///etc/hostname"), Exception);
}

TEST_F(TransferTest, GetUrlTextDecodesEveryEncodingToTheSameLines)
{
    const QString expected = QString::fromUtf8("中文 text\r\nline2\r\n");
    const QByteArray utf8 = "\xE4\xB8\xAD\xE6\x96\x87 text\nline2";
    QByteArray utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
    for (QChar c : QString::fromUtf8("中文 text\r\nline2\r\n")) {
        utf16le += char(c.unicode() & 0xFF), utf16le += char(c.unicode() >> 8);
        utf16be += char(c.unicode() >> 8), utf16be += char(c.unicode() & 0xFF);
    }
    const QList<QPair<const char*, QByteArray>> bodies = {
        { "/utf8", utf8 }, { "/bom8", "\xEF\xBB\xBF" + utf8 + "\r\n" }, { "/utf16le", utf16le },
        { "/utf16be", utf16be },
        { "/big5", "\xA4\xA4\xA4\xE5 text\rline2\r" }, // not UTF-8: the ANSI code page (950)
    };
    for (const auto& [path, body] : bodies) {
        FServer.Route(path, THttpFixture::Response(200, body));
        EXPECT_EQ(GetUrlText(FServer.Url(path)), expected) << path;
    }
    EXPECT_EQ(GetUrlText(FServer.Url("/missing")), QString());
    EXPECT_EQ(GetUrlText(QString("http://127.0.0.1:%1/").arg(THttpFixture::ClosedPort())), QString());
}

TEST(DecodeDownloadedText, JoinsLinesWithAFinalBreak)
{
    const QList<QPair<QByteArray, QString>> cases = {
        { "", "" },
        { "a", "a\r\n" },
        { "a\n", "a\r\n" },
        { "a\r\n\r\nb", "a\r\n\r\nb\r\n" },
        { "\n", "\r\n" },
        { "a\r\rb\n\r", "a\r\n\r\nb\r\n\r\n" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(DecodeDownloadedText(bytes), text) << bytes.toStdString();
}

TEST(FileTransfer, ALocalFolderServesAsTheServer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("tarquil.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("DRIVER=DBX\nFONTSIZE=10\n");
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkpath("Menu Docs"));
    QFile menu(dir.filePath("Menu Docs/Sales.wml"));
    ASSERT_TRUE(menu.open(QIODevice::WriteOnly));
    menu.write("<wml/>");
    menu.close();
    const QString base = "file://" + dir.path() + "/";
    EXPECT_EQ(GetUrlText(base + "tarquil.ini"), "DRIVER=DBX\r\nFONTSIZE=10\r\n");
    EXPECT_EQ(GetUrlText(base + "missing.wml"), QString());
    // Document paths: "\" separates, other letter case is found, blanks need no escaping.
    EXPECT_EQ(GetUrlText(base + "TARQUIL.INI"), "DRIVER=DBX\r\nFONTSIZE=10\r\n");
    EXPECT_EQ(GetUrlText(base + "menu docs\\sales.WML"), "<wml/>\r\n");
    EXPECT_EQ(GetUrlText(base + "Menu%20Docs/Sales.wml"), "<wml/>\r\n");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(DownloadImage(base + "tarquil.ini", buffer));
    EXPECT_FALSE(DownloadToStream(base + "menu docs", buffer));
}

TEST(RedactUrl, RemovesOnlyThePassword)
{
    EXPECT_EQ(RedactUrl("http://u:p@host/a?b=c"), "http://u@host/a?b=c");
    EXPECT_EQ(RedactUrl("http://host/a:b@c"), "http://host/a:b@c");
    EXPECT_EQ(RedactUrl("http://host/"), "http://host/");
}

} // namespace
