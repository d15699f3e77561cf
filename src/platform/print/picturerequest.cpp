/*
 * Turns an img source from the HTML viewer into a picture through the callbacks in
 * TPictureSources. A source containing "::" goes to the store by number; other sources are
 * downloaded if their extension is accepted. Whatever fails on the way ends as a null image.
 */
#include "picturerequest.h"

#include <QImage>

namespace Tarquil {
namespace {

// The extension with its dot, as a file name's: after the last path separator or drive colon.
QString Extension(const QString& source)
{
    for (qsizetype i = source.size() - 1; i >= 0; --i) {
        const QChar c = source[i];
        if (c == u'.')
            return source.mid(i);
        if (c == u'/' || c == u'\\' || c == u':')
            break;
    }
    return {};
}

// The store number of "name::NNN.ext"; 0 when the digits are missing or not a number.
int StoreNumber(const QString& source, qsizetype marker)
{
    QStringView rest = QStringView(source).mid(marker + 2);
    const qsizetype dot = rest.lastIndexOf(u'.');
    if (dot >= 0)
        rest = rest.left(dot);
    if (rest.isEmpty())
        return 0;
    // Checked by hand because toInt would also take a sign. "doc::012.jpg" gives 12, while
    // "doc::1.2.jpg" leaves "1.2" and gives 0.
    for (QChar c : rest)
        if (c < u'0' || c > u'9')
            return 0;
    bool ok = false;
    const int number = rest.toInt(&ok);
    // A number too large for int clears ok and counts as missing.
    return ok ? number : 0;
}

QImage StorePicture(const TPictureSources& sources, const QString& source, qsizetype marker)
{
    const int number = StoreNumber(source, marker);
    if (number < 1 || !sources.StorePicture)
        return {};
    const QByteArray data = sources.StorePicture(number);
    return data.isEmpty() ? QImage() : QImage::fromData(data);
}

QImage DownloadedPicture(const TPictureSources& sources, const QString& source)
{
    const QString extension = Extension(source).toUpper();
    const char* format = nullptr;
    if (extension == QLatin1String(".BMP"))
        format = "BMP";
    else if (extension == QLatin1String(".JPG"))
        format = "JPG";
    // The extension is judged first, so other types cause no download.
    if (!format || !sources.Download)
        return {};
    QByteArray data;
    if (!sources.Download(source, data))
        return {};
    return QImage::fromData(data, format);
}

} // namespace

THtmlViewer::TImageRequest PictureRequest(TPictureSources sources)
{
    // The callbacks move into the lambda, which can therefore outlive this call.
    return [sources = std::move(sources)](const QString& source) -> QImage {
        // The viewer's image callback must not throw, so exceptions from the store or the download
        // stop here.
        try {
            const qsizetype marker = source.indexOf(QLatin1String("::"));
            if (marker >= 0)
                return StorePicture(sources, source, marker);
            return DownloadedPicture(sources, source);
        } catch (...) {
            return {};
        }
    };
}

} // namespace Tarquil
