/*
 * Tests the web image control and its picture object against a local HTTP server with fixed
 * routes, against files and resources, and against GIF bytes assembled here by hand. A helper
 * makes controls whose download events are recorded in the fixture's fields, where the tests
 * compare them with what the route should cause. Synchronous loads are finished when the setter
 * returns; asynchronous ones are waited for by processing events, because their results arrive on
 * the UI thread. Drawing is checked by rendering the control to an image and measuring the area
 * that a colour covers.
 */
#include "controls/myWebImage.h"
#include "expr/mysys.h"
#include "httpfixture.h"
#include "picturetestutil.h"
#include "platform/db/datasource.h"
#include "platform/net/transfer.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/scripteduiservices.h"
#include "qstringprint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace Tarquil {
namespace {

// One frame of a hand-made GIF: its place on the screen, and the single colour that fills it.
struct TGifPart {
    int Left, Top, Width, Height;
    int Colour; // index into black, red, green, blue
    // In hundredths of a second, as GIF stores it: 20 is 200 ms.
    int Delay;
    int Disposal;
};

// A GIF89a of an 8 x 6 screen with four colours, one frame per part, and a comment whose bytes
// look like a frame's graphic control extension followed by an image descriptor.
QByteArray HandMadeGif(const std::vector<TGifPart>& parts)
{
    // GIF stores its 16-bit numbers with the low byte first: 300 becomes 0x2C, 0x01.
    auto word = [](QByteArray& out, int v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    QByteArray gif = "GIF89a";
    word(gif, 8);
    word(gif, 6);
    gif += char(0x81); // a global table of 4 colours
    gif += char(0);
    gif += char(0);
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    gif += QByteArray("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
    const QByteArray fake("\x21\xF9\x04\x00\x00\x00\x00\x00\x2C\x00\x00\x00\x00\x08\x00\x06\x00\x00", 18);
    gif += "\x21\xFE";
    // One length byte is enough for the 18 bytes of the comment; the zero after them ends its
    // chain of blocks. A reader that searches for marker bytes instead of following these lengths
    // would count one frame too many.
    gif += char(fake.size());
    gif += fake;
    gif += char(0);
    for (const TGifPart& part : parts) {
        gif += QByteArray("\x21\xF9\x04", 3);
        // The disposal method sits above the two lowest bits of this byte: method 2 is written as
        // 8.
        gif += char(part.Disposal << 2);
        word(gif, part.Delay);
        gif += char(0);
        gif += char(0);
        gif += char(0x2C);
        word(gif, part.Left);
        word(gif, part.Top);
        word(gif, part.Width);
        word(gif, part.Height);
        gif += char(0);
        gif += char(2); // LZW minimum code size
        // Codes of 3 bits: a clear code before every two pixels keeps the table from growing.
        std::vector<int> codes;
        // A part of 2 x 2 pixels in colour 3 gives the codes 4 3 3 4 3 3 5.
        for (int i = 0; i < part.Width * part.Height; ++i) {
            if (i % 2 == 0)
                codes.push_back(4);
            codes.push_back(part.Colour);
        }
        // With a minimum code size of 2, the colours take codes 0 to 3, the clear code is 4 and
        // the end code 5, so three bits hold each of them.
        codes.push_back(5);
        QByteArray data;
        unsigned bits = 0, count = 0;
        for (int code : codes) {
            // Codes are packed from the lowest bit up. For 4 3 3 the sum is 4 + 24 + 192 = 220
            // after nine bits; the byte 0xDC goes out and one bit is carried over.
            bits |= unsigned(code) << count;
            count += 3;
            while (count >= 8) {
                data += char(bits & 0xFF);
                bits >>= 8;
                count -= 8;
            }
        }
        // The rest is padded with zero bits: seven codes make 21 bits, so two bytes leave the loop
        // and the last five bits need a third.
        if (count > 0)
            data += char(bits & 0xFF);
        // A block's length is a single byte, so longer data is cut at 255 and the zero after the
        // loop ends the chain. The full 8 x 6 frame has 73 codes, 219 bits or 28 bytes, and fits
        // into one block.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif += char(block.size());
            gif += block;
        }
        gif += char(0);
    }
    gif += char(0x3B);
    return gif;
}

// Three frames: the red screen, a green block at (2, 1) left in place, a blue corner without delay.
QByteArray ThreeFrames()
{
    return HandMadeGif({ { 0, 0, 8, 6, 1, 10, 1 }, { 2, 1, 4, 3, 2, 20, 1 }, { 0, 0, 2, 2, 3, 0, 2 } });
}

QByteArray Png(int width, int height, QColor colour = Qt::red)
{
    return EncodedPicture(FilledPicture(width, height, colour), "PNG");
}

QByteArray ImageResponse(const QByteArray& body, const char* type = "image/png")
{
    return THttpFixture::Response(200, body, true, QByteArray("Content-Type: ") + type + "\r\n");
}

// What the image shows, on white.
QImage Shown(QWidget& control)
{
    QImage image(control.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // DrawWindowBackground is left out of the flags, so the places the picture does not cover stay
    // white.
    control.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The smallest rectangle that holds the pixels of `colour`.
QRect Extent(const QImage& image, QColor colour)
{
    // Starts as a null rectangle, which is also the answer when the colour does not occur. The
    // match is exact, so it suits plain colours from PNG or GIF and not the shifted ones of a
    // JPEG.
    QRect extent;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                extent |= QRect(x, y, 1, 1);
    return extent;
}

// Processes events until `done` or a few seconds passed.
template <class F> bool WaitFor(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met by the last round of events still counts. `done` is
    // called repeatedly and must bear that.
    return done();
}

class WebImageTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // libcurl reads these variables and would send the requests for the local server through a
        // proxy.
        for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            qunsetenv(name);
    }
    void SetUp() override
    {
        FServer.Route("/red.png", ImageResponse(Png(40, 20)));
        FServer.Route("/frames.gif", ImageResponse(ThreeFrames(), "image/gif"));
        FServer.Route("/missing.png", THttpFixture::Response(404, "<h1>Not Found</h1>"));
        FServer.Route(
            "/page.png", THttpFixture::Response(200, "<html/>", true, "Content-Type: text/html\r\n"));
        FServer.Route("/broken.png", ImageResponse("these bytes are no picture"));
        // A chunked answer carries no Content-Length, so the client cannot learn the size
        // beforehand. HTTP wants the size of the chunk in hexadecimal, and a chunk of size 0 ends
        // the body.
        FServer.Route("/chunked.png",
            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\nConnection: "
            "close\r\n\r\n"
                + QByteArray::number(Png(4, 4).size(), 16) + "\r\n" + Png(4, 4) + "\r\n0\r\n\r\n");
        // Promises 9000 bytes, sends ten and then keeps the connection open until the client hangs
        // up or the server stops. What ended the wait is kept for the test that frees an image in
        // mid-download.
        FServer.Route("/stall.png", [this](int socket, const std::atomic<bool>& stopping) {
            THttpFixture::Send(socket,
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 9000\r\n\r\n0123456789");
            FClientGaveUp = THttpFixture::WaitForHangUp(socket, stopping);
        });
        FScope = std::make_unique<TUiServicesScope>(FUi);
    }
    // The limits outlast a single test, and one test shortens the receive timeout, so the defaults
    // are put back here.
    void TearDown() override { TransferLimits() = TTransferLimits(); }

    // A web image that records its download events.
    std::unique_ptr<TWebImage> NewImage()
    {
        auto image = std::make_unique<TWebImage>();
        image->OnDownLoadError = [this](QObject* sender, const QString& error) {
            FErrors << error;
            FOnUiThread &= QThread::currentThread() == qApp->thread();
            FSenderOk &= qobject_cast<TWebImage*>(sender) != nullptr;
        };
        image->OnDownLoadComplete = [this](QObject*) {
            ++FCompleted;
            FOnUiThread &= QThread::currentThread() == qApp->thread();
        };
        image->OnDownLoadProgress = [this](QObject*, uint32_t size, uint32_t total) {
            FProgress.emplace_back(size, total);
            FOnUiThread &= QThread::currentThread() == qApp->thread();
        };
        return image;
    }

    THttpFixture FServer;
    TScriptedUiServices FUi;
    // Declared after FUi, so the scope ends before the services it refers to are destroyed.
    std::unique_ptr<TUiServicesScope> FScope;
    QStringList FErrors;
    int FCompleted = 0;
    // Bytes received and bytes expected, one pair per progress event.
    std::vector<std::pair<uint32_t, uint32_t>> FProgress;
    // Combined with &= in the handlers, so one event on a wrong thread leaves it false for the
    // rest of the test.
    bool FOnUiThread = true;
    bool FSenderOk = true;
    std::atomic<bool> FClientGaveUp { false };
};

TEST_F(WebImageTest, HttpFailuresOnlyRaiseTheErrorEvent)
{
    struct Case {
        const char* Path;
        bool CheckContentLength;
        QString Error; // "<url>" stands for the address; "" loads the picture
    };
    // The chunked route appears twice: with the length check its missing Content-Length counts as
    // size 0 and the picture is refused, without the check the same bytes load.
    const Case cases[] = {
        { "/red.png", true, "" },
        { "/chunked.png", false, "" },
        { "/chunked.png", true, "Image size is 0" },
        { "/missing.png", false, "Cannot open URL <url>" },
        { "/page.png", false, "Resource is not of image type : <url>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // A new image for each case, so an empty picture or a loaded one cannot be left over from
        // the case before.
        auto image = NewImage();
        image->CheckContentLength = c.CheckContentLength;
        FErrors.clear();
        // The load is synchronous, so its errors are already recorded when the setter returns.
        image->Setsrc(FServer.Url(c.Path));
        const QString expected = QString(c.Error).replace("<url>", FServer.Url(c.Path));
        EXPECT_EQ(FErrors, expected.isEmpty() ? QStringList() : QStringList { expected });
        EXPECT_EQ(image->WebPicture().Empty(), !expected.isEmpty());
    }
    EXPECT_TRUE(FUi.Shown().isEmpty());
    EXPECT_TRUE(FSenderOk);
    // A graphic control: the runtime cannot bind it to a data source.
    TDataSource source;
    EXPECT_FALSE(SetControlDataSource(NewImage().get(), &source));
    EXPECT_NE(FServer.LastRequest("/red.png").find("User-Agent: WebImage\r\n"), std::string::npos);

    // Synchronous bytes that are no picture raise to whoever set the source.
    auto image = NewImage();
    EXPECT_THROW(image->Setsrc(FServer.Url("/broken.png")), Exception);
    EXPECT_TRUE(image->WebPicture().Empty());

    // A server that stalls fails after the receive timeout.
    TransferLimits().ReceiveTimeoutSeconds = 1;
    FErrors.clear();
    image->Setsrc(FServer.Url("/stall.png"));
    // The stall watch or libcurl's low-speed limit, whichever looks first.
    ASSERT_EQ(FErrors.size(), 1);
    // Either of the two may supply the middle of the message, so just its start and its end are
    // compared.
    EXPECT_TRUE(FErrors[0].startsWith("Cannot read URL " + FServer.Url("/stall.png") + ": "))
        << FErrors[0].toStdString();
    EXPECT_TRUE(FErrors[0].endsWith(" for 1 seconds")) << FErrors[0].toStdString();
}

TEST_F(WebImageTest, AnAsynchronousDownloadDeliversOnTheUiThread)
{
    auto image = NewImage();
    image->Async = true;
    image->AutoSize = true;
    image->Setsrc(FServer.Url("/red.png"));
    // No events have been processed since the source was set, so the UI thread cannot have taken
    // over the result yet, however fast the server was.
    EXPECT_TRUE(image->WebPicture().Busy());
    // A second source while one downloads is ignored.
    image->WebPicture().LoadFromURL(FServer.Url("/frames.gif"));
    ASSERT_TRUE(WaitFor([&] { return !image->WebPicture().Busy(); }));
    EXPECT_EQ(FCompleted, 1);
    // The size also tells which source won: the ignored GIF would have made the control 8 x 6.
    EXPECT_EQ(image->size(), QSize(40, 20));
    EXPECT_FALSE(image->WebPicture().IsGIF());
    EXPECT_TRUE(FOnUiThread);
    ASSERT_FALSE(FProgress.empty());
    // The first report comes with nothing received, and the last one with all that was expected.
    EXPECT_EQ(FProgress.front().first, 0u);
    EXPECT_EQ(FProgress.back().first, FProgress.back().second);

    // Bytes that cannot be decoded are reported, not raised.
    image->Setsrc(FServer.Url("/broken.png"));
    ASSERT_TRUE(WaitFor([&] { return !image->WebPicture().Busy(); }));
    EXPECT_EQ(FErrors, QStringList { "Could not load image. Invalid format" });
    // The picture loaded before does not survive the failed load.
    EXPECT_TRUE(image->WebPicture().Empty());

    // A cancel answer stops the download: nothing is loaded and nothing more is raised.
    image->OnDownLoadCancel = [](QObject*, bool& cancel) { cancel = true; };
    image->Setsrc(FServer.Url("/red.png"));
    ASSERT_TRUE(WaitFor([&] { return !image->WebPicture().Busy(); }));
    // Still the one completion from the first download: a cancelled one does not count as
    // complete.
    EXPECT_EQ(FCompleted, 1);
    EXPECT_TRUE(image->WebPicture().Empty());
}

TEST_F(WebImageTest, FreeingTheImageStopsItsDownload)
{
    auto image = NewImage();
    image->Async = true;
    image->Setsrc(FServer.Url("/stall.png"));
    // Waits for a second progress report, so that the image is freed while its download is under
    // way.
    ASSERT_TRUE(WaitFor([&] { return FProgress.size() >= 2; }));
    image.reset();
    // The worker lets go of the connection long before the receive timeout (180 s).
    QElapsedTimer timer;
    timer.start();
    // Sleeps without processing events on purpose: the worker has to stop without any help from
    // the UI thread's event loop.
    while (!FClientGaveUp && timer.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(FClientGaveUp);
    EXPECT_LT(timer.elapsed(), 5000);
    // Runs whatever the worker may have queued for the UI thread. Nothing of it may reach the
    // handlers, which would record an error for an image that is gone.
    QApplication::processEvents();
    EXPECT_TRUE(FErrors.isEmpty());
}

TEST_F(WebImageTest, LocalSourcesAndMetafiles)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("Logo.PNG"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Png(30, 10));
    file.close();
    auto image = NewImage();
    image->AutoSize = true;
    image->Setsrc("FILE://" + dir.filePath("logo.png")); // another letter case is found
    EXPECT_EQ(image->size(), QSize(30, 10));
    // The ID keeps the source as it was written, not the name of the file that was found.
    EXPECT_EQ(image->WebPicture().ID, "FILE://" + dir.filePath("logo.png"));
    // A local source that is missing empties the picture without an exception or an error event,
    // unlike a failed HTTP request. The list of errors is checked for that further down.
    image->Setsrc("file://" + dir.filePath("none.png"));
    EXPECT_TRUE(image->WebPicture().Empty());
    image->Setsrc("\\\\server\\share\\none.png");
    EXPECT_TRUE(image->WebPicture().Empty());
    // Loads a picture again, so that the missing resource after it has something to clear.
    image->Setsrc("res://pictures/blue.png");
    EXPECT_FALSE(image->WebPicture().Empty());
    EXPECT_EQ(image->size(), QSize(6, 4));
    image->Setsrc("res://pictures/none.png");
    EXPECT_TRUE(image->WebPicture().Empty());
    // A missing resource number raises, whereas a missing resource name just leaves the picture
    // empty.
    EXPECT_THROW(image->WebPicture().LoadFromResourceID(4711), Exception);
    image->Setsrc("");
    EXPECT_TRUE(image->WebPicture().Empty());
    EXPECT_TRUE(FErrors.isEmpty());

    // WMF and EMF are refused with a message of their own.
    const QByteArray wmf = QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(40, '\0');
    // Caught by hand instead of with EXPECT_THROW, because the message itself is compared.
    try {
        image->WebPicture().LoadFromData(wmf);
        FAIL() << "a metafile loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Could not load image. Windows metafile pictures (WMF, EMF) cannot be shown");
    }
    EXPECT_TRUE(image->WebPicture().Empty());

    // Saving writes the bytes as loaded.
    image->WebPicture().LoadFromData(ThreeFrames());
    // The comparison is byte for byte, so the file has to come from the data that was loaded and
    // not from encoding the picture anew.
    image->SaveToFile(dir.filePath("copy.gif"));
    QFile copy(dir.filePath("copy.gif"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), ThreeFrames());
}

TEST_F(WebImageTest, GifFramesAreCountedByTheirBlocksAndAnimate)
{
    TWebPicture picture;
    EXPECT_EQ(picture.FrameCount(), -1);
    picture.LoadFromData(ThreeFrames());
    EXPECT_TRUE(picture.IsGIF());
    EXPECT_EQ(picture.FrameCount(), 3); // the comment's marker bytes are no frame
    EXPECT_EQ(picture.GetMaxWidth(), 8);
    EXPECT_EQ(picture.GetMaxHeight(), 6);
    // Frames count from 1, and FrameDisposal() answers for the frame whose time was asked last, so
    // the order of these pairs matters. Asking for frame 4 of 3 gives -1 and leaves the disposal
    // of frame 3 standing.
    EXPECT_EQ(picture.GetFrameTime(2), 20);
    EXPECT_EQ(picture.FrameDisposal(), 1);
    EXPECT_EQ(picture.GetFrameTime(3), 0);
    EXPECT_EQ(picture.FrameDisposal(), 2);
    EXPECT_EQ(picture.GetFrameTime(4), -1);
    EXPECT_EQ(picture.FrameDisposal(), 2);

    // Frame 2 shows its green block at its descriptor's offset, over the first frame.
    auto image = NewImage();
    image->SetWebPicture(&picture);
    image->resize(8, 6);
    int frameChanges = 0;
    image->OnFrameChange = [&](QObject*) { ++frameChanges; };
    image->WebPicture().SetFrame(2);
    EXPECT_EQ(frameChanges, 1);
    EXPECT_EQ(image->WebPicture().FrameRect(), QRect(2, 1, 4, 3));
    QImage shown = Shown(*image);
    EXPECT_EQ(Extent(shown, Qt::green), QRect(2, 1, 4, 3));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));

    // The animation: each frame for its delay in 10-ms ticks, a delay of 0 for 10 ticks.
    ASSERT_TRUE(image->AnimatedGif());
    // Frame 0 stands before the first one, so the very first tick below already moves to frame 1.
    image->WebPicture().SetFrame(0);
    std::vector<std::pair<int, int>> shownAt; // (tick, frame)
    // The handler does not know the tick, so it stores -1 and the loop fills in the number after
    // the call.
    image->OnFrameChange = [&](QObject*) { shownAt.emplace_back(-1, image->WebPicture().Frame()); };
    for (int tick = 0; tick < 75; ++tick) {
        const size_t before = shownAt.size();
        image->TimerTick();
        if (shownAt.size() > before)
            shownAt.back().first = tick;
    }
    // Frame 1 lasts 10 ticks (0 to 10), frame 2 lasts 20 (to 30) and frame 3, with its delay of 0,
    // lasts 10 (to 40). Then the round starts again, so the 75 ticks reach frame 3 a second time
    // at 70.
    const std::vector<std::pair<int, int>> expected
        = { { 0, 1 }, { 10, 2 }, { 30, 3 }, { 40, 1 }, { 50, 2 }, { 70, 3 } };
    EXPECT_EQ(shownAt, expected);
    EXPECT_EQ(Extent(Shown(*image), Qt::blue), QRect(0, 0, 2, 2));

    // The timer runs the same steps.
    shownAt.clear();
    image->SetAnimate(true);
    // Two changes are enough: a real timer is not exact, so the ticks are not compared here.
    ASSERT_TRUE(WaitFor([&] { return shownAt.size() >= 2; }));
    image->SetAnimate(false);
}

TEST_F(WebImageTest, PositionsPlaceThePicture)
{
    struct Case {
        TWebImage::TPicturePosition Position;
        QSize Control, Picture;
        QRect Drawn;
    };
    // Stretching uses the smaller of the two scales and centres the rest: 200 x 100 in 100 x 100
    // is halved to 100 x 50 with 25 above it. A small picture grows too: 50 x 50 in 100 x 60
    // becomes 60 x 60, 20 from the left. Centred without scaling, 40 x 20 in 30 x 30 would start
    // at -5, so 5 pixels are cut off on either side.
    const Case cases[] = {
        { TWebImage::bpStretched, { 100, 100 }, { 200, 100 }, { 0, 25, 100, 50 } },
        { TWebImage::bpStretched, { 40, 200 }, { 100, 200 }, { 0, 60, 40, 80 } }, // portrait, narrow control
        { TWebImage::bpStretched, { 100, 60 }, { 50, 50 }, { 20, 0, 60, 60 } },
        { TWebImage::bpTopLeft, { 100, 100 }, { 40, 20 }, { 0, 0, 40, 20 } },
        { TWebImage::bpTopRight, { 100, 100 }, { 40, 20 }, { 60, 0, 40, 20 } },
        { TWebImage::bpBottomLeft, { 100, 100 }, { 40, 20 }, { 0, 80, 40, 20 } },
        { TWebImage::bpBottomRight, { 100, 100 }, { 40, 20 }, { 60, 80, 40, 20 } },
        { TWebImage::bpCenter, { 100, 100 }, { 40, 20 }, { 30, 40, 40, 20 } },
        { TWebImage::bpCenter, { 30, 30 }, { 40, 20 }, { 0, 5, 30, 20 } }, // wider than the control
        { TWebImage::bpTiled, { 100, 50 }, { 40, 20 }, { 0, 0, 100, 50 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.Position << " " << c.Picture.width() << "x" << c.Picture.height());
        auto image = NewImage();
        image->WebPicture().LoadFromData(Png(c.Picture.width(), c.Picture.height()));
        image->SetPicturePosition(c.Position);
        image->resize(c.Control);
        // The rendered ground is white and the picture plain red, so the extent of red is the
        // visible part of the picture.
        EXPECT_EQ(Extent(Shown(*image), Qt::red), c.Drawn);
    }
    // A picture without width has no scale, so the answer is a null rectangle.
    EXPECT_EQ(StretchedPictureRect({ 100, 100 }, { 0, 10 }), QRect());
    // The scale is 5 / 4, which gives 2.5 x 5. With the width at 2, the 3 pixels left over are
    // halved to 1 on the left.
    EXPECT_EQ(StretchedPictureRect({ 5, 5 }, { 2, 4 }), QRect(1, 0, 2, 5)); // 2.5 rounds to even
}

} // namespace
} // namespace Tarquil
