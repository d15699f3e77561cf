/*
 * Collects appended bytes in memory and moves them to a temporary file in blocks, and encodes text
 * for such records. FFlushed divides the stream: lower offsets are read from the file, the rest
 * from the buffer.
 */
#include "sheetspill.h"

#include "spreadsheet.h"

#include <QDir>

#include <cstring>

namespace Tarquil {

namespace {

constexpr qsizetype FlushBytes = 1 << 16;

[[noreturn]] void Fail(const QString& why)
{
    throw ESheetError(QStringLiteral("The workbook cannot keep its rows in a temporary file: ") + why);
}

} // namespace

void TSheetSpill::Append(const void* data, size_t size)
{
    // Checked on each call because clear() in Flush gives up the allocation. The extra 4096 bytes
    // let the append that crosses the threshold usually fit without regrowing.
    if (FBuffer.capacity() < FlushBytes)
        FBuffer.reserve(FlushBytes + 4096);
    FBuffer.append(static_cast<const char*>(data), qsizetype(size));
    if (FBuffer.size() >= FlushBytes)
        Flush();
}

void TSheetSpill::Flush()
{
    if (FBuffer.isEmpty())
        return;
    if (!FFile.isOpen()) {
        FFile.setFileTemplate(QDir::tempPath() + QStringLiteral("/tarquil-sheet-XXXXXX"));
        if (!FFile.open())
            Fail(FFile.errorString());
    }
    // Read moves the file position, hence the seek. A failure throws before FFlushed changes, so
    // offsets stay valid.
    if (!FFile.seek(FFlushed) || FFile.write(FBuffer) != FBuffer.size())
        Fail(FFile.errorString());
    FFlushed += FBuffer.size();
    FBuffer.clear();
}

void TSheetSpill::Read(qint64 offset, char* to, size_t size)
{
    if (offset < 0 || offset + qint64(size) > Size())
        Fail(QStringLiteral("a read past its end"));
    // What is still in the buffer comes from there, the rest from the file.
    if (offset < FFlushed) {
        // With 65536 bytes flushed, reading 100 from offset 65500 takes 36 from the file and 64
        // from the buffer's start.
        const size_t fromFile = size_t(std::min<qint64>(FFlushed - offset, qint64(size)));
        if (!FFile.seek(offset) || FFile.read(to, qint64(fromFile)) != qint64(fromFile))
            Fail(FFile.errorString());
        to += fromFile;
        offset += qint64(fromFile);
        size -= fromFile;
    }
    if (size > 0)
        std::memcpy(to, FBuffer.constData() + (offset - FFlushed), size);
}

void TSpillWriter::PutText(QStringView text)
{
    // ASCII, the common case, goes unit by unit; other texts as QString::toUtf8 writes them.
    for (const QChar c : text) {
        // Nothing has been written yet, so the whole text can still be encoded here. The length
        // counts bytes without the NUL: "é" gives 2.
        if (c.unicode() >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            Put(uint32_t(utf8.size()));
            PutBytes(utf8.constData(), size_t(utf8.size()) + 1);
            return;
        }
    }
    Put(uint32_t(text.size()));
    const size_t at = FOut.size();
    FOut.resize(at + size_t(text.size()) + 1);
    char* out = FOut.data() + at;
    for (const QChar c : text)
        *out++ = char(c.unicode());
    *out = '\0';
}

} // namespace Tarquil
