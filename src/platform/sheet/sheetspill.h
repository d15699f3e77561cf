#pragma once

#include <QByteArray>
#include <QStringView>
#include <QTemporaryFile>

#include <cstdint>
#include <string>

namespace Tarquil {

// The rows a workbook no longer keeps in memory: an append-only byte stream in a temporary file,
// read back by extents. Raises ESheetError when the file cannot be written or read.
class TSheetSpill {
public:
    // Bytes appended so far: the offset the next Append starts at.
    qint64 Size() const { return FFlushed + FBuffer.size(); }
    void Append(const void* data, size_t size);
    // Reads `size` bytes from `offset` (within what was appended).
    void Read(qint64 offset, char* to, size_t size);

private:
    QTemporaryFile FFile;
    QByteArray FBuffer;
    qint64 FFlushed = 0;
    void Flush();
};

// Little-endian fields of spilled records.
class TSpillWriter {
public:
    explicit TSpillWriter(std::string& out)
        : FOut(out)
    {
    }
    template <typename T> void Put(T value)
    {
        FOut.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void PutBytes(const char* data, size_t size) { FOut.append(data, size); }
    // The text's UTF-8 length, its UTF-8 bytes and a NUL.
    void PutText(QStringView text);

private:
    std::string& FOut;
};

} // namespace Tarquil
