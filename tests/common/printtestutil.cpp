/*
 * Lets print tests check their output without a viewer. PDF files are examined as text, by
 * patterns or through the pdfinfo tool, while rendered images are scanned pixel by pixel for a
 * colour or for dark marks. The functions share no state, and the PDF ones report failure through
 * their return value.
 */
#include "printtestutil.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>

#include <cstdlib>

namespace Tarquil::PrintCheck {

int PdfPageCount(const QString& fileName)
{
    // poppler's reader where it is installed, else the page objects counted.
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (!pdfinfo.isEmpty()) {
        if (!QFile::exists(fileName))
            return -1;
        QProcess process;
        process.start(pdfinfo, { fileName });
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return -1;
        // The multiline option lets ^ match at the start of each output line, as "Pages:" need not
        // come first. "Pages:   3" gives 3.
        static const QRegularExpression pages(
            QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = pages.match(QString::fromUtf8(process.readAllStandardOutput()));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 maps each byte to one character, so binary streams in the file cannot upset the
    // decoding.
    const QString text = QString::fromLatin1(file.readAll());
    // The lookahead leaves out the page tree nodes: "/Type /Page" counts, "/Type /Pages" does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    int count = 0;
    for (auto it = page.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

QSizeF PdfFirstPageSize(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromLatin1(file.readAll());
    // Only a box that starts at 0 0 matches: "/MediaBox [0 0 595 842]" gives 595 by 842. Without a
    // match the result is an invalid QSizeF.
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
    const QRegularExpressionMatch m = box.match(text);
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

QByteArray EncodedPicture(const QColor& color, const char* format, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The highest quality keeps JPG loss small, so the colour stays close to the one asked for.
    image.save(&buffer, format, 100);
    return data;
}

int CountPixels(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may differ by at most 39, which allows for lossy encoding and
            // smoothing: for a red of 255, 216 still counts and 215 does not.
            if (std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40
                && std::abs(c.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

bool HasInk(const QImage& image)
{
    // Lightness is the mean of the strongest and weakest channel, so pale grey from 200 up passes
    // as blank, while pure yellow, at about 127, is ink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 200)
                return true;
    return false;
}

} // namespace Tarquil::PrintCheck
