#pragma once

#include "platform/rtl/exceptions.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace Tarquil {

// Encoded picture data told apart by its content, never by a file name or a header of one kind:
// a JPEG is any data that starts with a start-of-image marker (JFIF, Exif and bare ones alike).
enum class TPictureFormat { Unknown, Bitmap, Jpeg, Png, Gif, Icon, Metafile };

TPictureFormat PictureFormatOf(const QByteArray& data);

// Picture data that cannot be shown.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// Why metafile pictures (WMF, EMF) are refused: nothing here draws them.
QString MetafileMessage();

// The decoded picture (the first image of an animation); a null image when the data is of an
// unknown format, a metafile, or broken.
QImage DecodePicture(const QByteArray& data);

// The bytes of a picture file; Exception when it cannot be read or is larger than 256 MiB.
QByteArray ReadPictureFile(const QString& fileName);

// The image encoded as a Windows bitmap (BMP).
QByteArray EncodeBitmap(const QImage& image);

} // namespace Tarquil
