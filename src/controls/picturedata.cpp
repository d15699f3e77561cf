#include "picturedata.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace Tarquil {

namespace {

bool StartsWith(const QByteArray& data, const char* bytes, qsizetype size)
{
    return data.size() >= size && memcmp(data.constData(), bytes, size_t(size)) == 0;
}

bool IsMetafile(const QByteArray& data)
{
    if (StartsWith(data, "\xD7\xCD\xC6\x9A", 4)) // placeable WMF
        return true;
    if ((StartsWith(data, "\x01\x00\x09\x00", 4) || StartsWith(data, "\x02\x00\x09\x00", 4))
        && data.size() >= 18
        && (StartsWith(data.mid(4), "\x00\x03", 2) || StartsWith(data.mid(4), "\x00\x01", 2)))
        return true;
    return StartsWith(data, "\x01\x00\x00\x00", 4) && data.size() >= 44 && data.mid(40, 4) == " EMF";
}

const char* QtFormat(TPictureFormat format)
{
    switch (format) {
    case TPictureFormat::Bitmap:
        return "BMP";
    case TPictureFormat::Jpeg:
        return "JPEG";
    case TPictureFormat::Png:
        return "PNG";
    case TPictureFormat::Gif:
        return "GIF";
    case TPictureFormat::Icon:
        return "ICO";
    case TPictureFormat::Unknown:
    case TPictureFormat::Metafile:
        break;
    }
    return nullptr;
}

} // namespace

TPictureFormat PictureFormatOf(const QByteArray& data)
{
    if (StartsWith(data, "\xFF\xD8\xFF", 3))
        return TPictureFormat::Jpeg;
    if (StartsWith(data, "\x89PNG\r\n\x1A\n", 8))
        return TPictureFormat::Png;
    if (StartsWith(data, "GIF8", 4))
        return TPictureFormat::Gif;
    if (StartsWith(data, "BM", 2) && data.size() >= 26)
        return TPictureFormat::Bitmap;
    if (StartsWith(data, "\x00\x00\x01\x00", 4) && data.size() >= 22)
        return TPictureFormat::Icon;
    if (IsMetafile(data))
        return TPictureFormat::Metafile;
    return TPictureFormat::Unknown;
}

QString MetafileMessage()
{
    return QStringLiteral("Windows metafile pictures (WMF, EMF) cannot be shown");
}

QImage DecodePicture(const QByteArray& data)
{
    const char* format = QtFormat(PictureFormatOf(data));
    if (!format)
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true); // an Exif photo taken on its side shows upright
    return reader.read();
}

QByteArray ReadPictureFile(const QString& fileName)
{
    constexpr qint64 MaxPictureFile = qint64(256) * 1024 * 1024;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    if (file.size() > MaxPictureFile)
        throw Exception(QStringLiteral("\"%1\" is too large for a picture").arg(fileName));
    QByteArray data = file.read(MaxPictureFile);
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    return data;
}

QByteArray EncodeBitmap(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return data;
}

} // namespace Tarquil
