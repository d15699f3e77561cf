/*
 * Checks which pictures the runtime hands to a viewer, from its stored image list and over HTTP.
 * Each test passes in the viewer's own stream and looks at which stream comes back: another one
 * carries the picture, the same one means the request was not served.
 */
#include "httpfixture.h"
#include "platform/rtl/exceptions.h"
#include "runtimefixture.h"

#include <QBuffer>

namespace Tarquil::Test {
namespace {

// The 8 by 6 size is unusual enough to recognise after a conversion.
QImage Picture(QColor color)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

class PictureTest : public RuntimeTest {
protected:
    // The stream after a request, starting from a stream of the viewer's own.
    QIODevice* Request(const QString& src)
    {
        // The call can replace this pointer, so comparing the result with &FViewerStream tells
        // whether a picture was delivered.
        QIODevice* stream = &FViewerStream;
        FZib->ViewerImageRequest(nullptr, src, stream);
        return stream;
    }
    QByteArray Served(QIODevice* stream)
    {
        // Rewinds first, so the read covers the whole picture wherever the position was left.
        stream->seek(0);
        return stream->readAll();
    }
    QBuffer FViewerStream;
};

// Names count from 1 and the list from 0, so 002 is Data(1). With two pictures stored, 003 is past
// the end, and 000, negative, non-numeric and missing numbers are refused as well.
TEST_F(PictureTest, StoredPictures)
{
    FZib->Images()->Add(Picture(Qt::red));
    FZib->Images()->Add(Picture(Qt::green));
    QIODevice* stream = Request(QStringLiteral("zib::002.jpg"));
    ASSERT_NE(stream, &FViewerStream);
    EXPECT_EQ(Served(stream), FZib->Images()->Data(1));
    for (const char* src : { "zib::003.jpg", "zib::000.jpg", "zib::x1.jpg", "zib::", "zib::-1.jpg" })
        EXPECT_EQ(Request(QString::fromUtf8(src)), &FViewerStream) << src;
    EXPECT_EQ(FZib->ViewerImage(QStringLiteral("zib::001.jpg")).pixelColor(0, 0).red() > 200, true);
}

// A BMP arrives converted, while a JPEG passes through byte for byte, even with an upper-case
// extension. The 404 route carries a valid JPEG, so its refusal must come from the status.
TEST_F(PictureTest, DownloadedPictures)
{
    THttpFixture http;
    const QByteArray jpeg = Encoded(Picture(Qt::blue), "JPG");
    http.Route("/a.bmp", THttpFixture::Response(200, Encoded(Picture(Qt::red), "BMP")));
    http.Route("/b.JPG", THttpFixture::Response(200, jpeg));
    http.Route("/c.png", THttpFixture::Response(200, Encoded(Picture(Qt::red), "PNG")));
    http.Route("/d.jpg", THttpFixture::Response(200, QByteArray("not a picture")));
    http.Route("/e.jpg", THttpFixture::Response(404, jpeg));

    QIODevice* stream = Request(http.Url(QStringLiteral("/a.bmp")));
    ASSERT_NE(stream, &FViewerStream);
    QImage converted = QImage::fromData(Served(stream), "JPG");
    EXPECT_EQ(converted.size(), QSize(8, 6));

    stream = Request(http.Url(QStringLiteral("/b.JPG")));
    ASSERT_NE(stream, &FViewerStream);
    EXPECT_EQ(Served(stream), jpeg);

    for (const char* path : { "/c.png", "/d.jpg", "/e.jpg" })
        EXPECT_EQ(Request(http.Url(QString::fromUtf8(path))), &FViewerStream) << path;
    // Nothing listens on this port, so a failed connection must also leave the viewer's stream in
    // place.
    EXPECT_EQ(
        Request(QStringLiteral("http://127.0.0.1:%1/x.jpg").arg(THttpFixture::ClosedPort())), &FViewerStream);
}

} // namespace
} // namespace Tarquil::Test
