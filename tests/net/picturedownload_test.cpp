#include "httpfixture.h"
#include "platform/net/picturedownload.h"
#include "platform/net/transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

using namespace Tarquil;

namespace {

const QByteArray PngType = "Content-Type: image/png\r\n";

// Sends the head and a first block, then nothing until the client gives up.
void StallAfterHead(int socket, const std::atomic<bool>& stopping)
{
    THttpFixture::Send(socket,
        "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 9000\r\n\r\n" + QByteArray(100, 'g'));
    THttpFixture::WaitForHangUp(socket, stopping);
}

// Sends the head, then a byte every 50 ms: too slow, though never silent.
void Drip(int socket, const std::atomic<bool>& stopping)
{
    THttpFixture::Send(socket, "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 9000\r\n\r\n");
    for (int i = 0; i < 100 && !stopping; ++i) {
        THttpFixture::Send(socket, "d");
        if (THttpFixture::WaitForHangUp(socket, stopping, 0) || ::usleep(50000) != 0)
            return;
    }
}

class PictureDownloadTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            qunsetenv(name);
    }
    void SetUp() override
    {
        FServer.Route("/pic", THttpFixture::Response(200, QByteArray(10000, 'p'), true, PngType));
        FServer.Route("/upper", THttpFixture::Response(200, "gif", true, "Content-Type: IMAGE/GIF\r\n"));
        FServer.Route("/moved", THttpFixture::Response(302, "", true, "Location: /pic\r\n"));
        FServer.Route("/missing", THttpFixture::Response(404, "<h1>Not Found</h1>", true, PngType));
        FServer.Route("/html", THttpFixture::Response(200, "<html/>", true, "Content-Type: text/html\r\n"));
        FServer.Route("/untyped", THttpFixture::Response(200, "data"));
        FServer.Route("/empty", THttpFixture::Response(200, "", true, PngType));
        FServer.Route("/chunked",
            "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nTransfer-Encoding: chunked\r\nConnection: "
            "close\r\n\r\n"
            "5\r\nchunk\r\n3\r\ned!\r\n0\r\n\r\n");
        FServer.Route("/stall", StallAfterHead);
        FServer.Route("/drip", Drip);
    }
    void TearDown() override { TransferLimits() = TTransferLimits(); }

    TPictureReply Get(const char* path, bool checkLength = false)
    {
        TPictureRequest request;
        request.Url = FServer.Url(path);
        request.CheckContentLength = checkLength;
        return DownloadPicture(request);
    }

    THttpFixture FServer;
};

TEST_F(PictureDownloadTest, OnlyAnImageAnswerIsRead)
{
    struct Case {
        const char* Path;
        bool CheckLength;
        TPictureReply::TOutcome Outcome;
        QString Error; // "<url>" stands for the request's address
        QByteArray Bytes;
    };
    const Case cases[] = {
        { "/pic", true, TPictureReply::Done, "", QByteArray(10000, 'p') },
        { "/moved", true, TPictureReply::Done, "", QByteArray(10000, 'p') },
        { "/upper", false, TPictureReply::Done, "", "gif" },
        { "/chunked", false, TPictureReply::Done, "", "chunked!" },
        { "/chunked", true, TPictureReply::Failed, "Image size is 0", "" },
        { "/empty", true, TPictureReply::Failed, "Image size is 0", "" },
        { "/missing", false, TPictureReply::Failed, "Cannot open URL <url>", "" },
        { "/html", false, TPictureReply::Failed, "Resource is not of image type : <url>", "" },
        { "/untyped", false, TPictureReply::Failed, "Resource is not of image type : <url>", "" },
    };
    for (const Case& c : cases) {
        const TPictureReply reply = Get(c.Path, c.CheckLength);
        EXPECT_EQ(reply.Outcome, c.Outcome) << c.Path;
        EXPECT_EQ(reply.Error, QString(c.Error).replace("<url>", FServer.Url(c.Path))) << c.Path;
        EXPECT_EQ(reply.Bytes, c.Bytes) << c.Path;
    }
    const std::string head = FServer.LastRequest("/pic");
    EXPECT_NE(head.find("User-Agent: WebImage\r\n"), std::string::npos);
    EXPECT_NE(head.find("Pragma: no-cache\r\n"), std::string::npos);

    TPictureRequest request;
    request.Url = QString("http://user:secret@127.0.0.1:%1/x.png").arg(THttpFixture::ClosedPort());
    EXPECT_EQ(DownloadPicture(request).Error, "Cannot open http connection");
    request.Url = FServer.Url("/missing").replace("http://", "http://user:secret@");
    EXPECT_EQ(DownloadPicture(request).Error,
        "Cannot open URL " + FServer.Url("/missing").replace("http://", "http://user@"));
    request.Url = "ftp://127.0.0.1/x.png";
    EXPECT_EQ(DownloadPicture(request).Error, "Cannot open http connection");
}

TEST_F(PictureDownloadTest, ProgressAfterEveryBlockAndCancelStopsReading)
{
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    TPictureRequest request;
    request.Url = FServer.Url("/pic");
    request.OnProgress = [&](uint32_t size, uint32_t total) { progress.emplace_back(size, total); };
    request.OnCancel = [] { return false; };
    TPictureReply reply = DownloadPicture(request);
    ASSERT_EQ(reply.Outcome, TPictureReply::Done);
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress.front(), std::make_pair(0u, 10000u));
    EXPECT_EQ(progress.back(), std::make_pair(10000u, 10000u));
    for (size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GT(progress[i].first, progress[i - 1].first);
        EXPECT_LE(progress[i].first - progress[i - 1].first, 4096u);
    }

    progress.clear();
    request.OnCancel = [&] { return progress.size() == 2; };
    reply = DownloadPicture(request);
    EXPECT_EQ(reply.Outcome, TPictureReply::Cancelled);
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_TRUE(reply.Bytes.isEmpty());
}

TEST_F(PictureDownloadTest, AStalledServerHitsTheReceiveTimeout)
{
    TransferLimits().ReceiveTimeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    const TPictureReply reply = Get("/stall");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(reply.Outcome, TPictureReply::Failed);
    // The stall watch or libcurl's low-speed limit, whichever looks first.
    EXPECT_TRUE(reply.Error == "Cannot read URL " + FServer.Url("/stall") + ": nothing received for 1 seconds"
        || reply.Error
            == "Cannot read URL " + FServer.Url("/stall") + ": less than 1024 bytes a second for 1 seconds")
        << reply.Error.toStdString();

    // A server that drips bytes meets the low-speed limit.
    const TPictureReply slow = Get("/drip");
    EXPECT_EQ(slow.Error,
        "Cannot read URL " + FServer.Url("/drip") + ": less than 1024 bytes a second for 1 seconds");

    // A picture that is gone stops its download at once, without waiting for the timeout.
    TransferLimits().ReceiveTimeoutSeconds = 30;
    TPictureRequest request;
    request.Url = FServer.Url("/stall");
    bool gone = false;
    int calls = 0;
    request.OnProgress = [&](uint32_t, uint32_t) { ++calls; };
    request.OnCancel = [&] {
        gone = true; // the picture is freed while the server stalls
        return false;
    };
    request.Abandoned = [&] { return gone; };
    const auto abandoned = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadPicture(request).Outcome, TPictureReply::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - abandoned, std::chrono::seconds(5));
    EXPECT_EQ(calls, 2); // the head and the first block; nothing after the picture went
}

} // namespace
