#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace Tarquil::PrintCheck {

// Pages of a PDF file; -1 when it cannot be read.
int PdfPageCount(const QString& fileName);

// The /MediaBox of the first page, in points.
QSizeF PdfFirstPageSize(const QString& fileName);

// A solid picture encoded in `format` ("PNG", "JPG", "BMP").
QByteArray EncodedPicture(const QColor& color, const char* format, int size = 40);

// Pixels of `image` close to `color`.
int CountPixels(const QImage& image, const QColor& color);

// Whether `image` holds anything but white.
bool HasInk(const QImage& image);

} // namespace Tarquil::PrintCheck
