#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace Tarquil {

// How a column's cells are held: integers (also currency raw, Booleans), doubles (also dates),
// text, or bytes.
enum class TCellStore : uint8_t { Int, Real, Text, Bytes };

// A text cell of the cache, held as Latin-1 when every character fits in a byte and as UTF-16
// otherwise; valid until the cache changes. An empty cell reads as a null view.
class TCellText {
public:
    TCellText() = default;
    explicit TCellText(QLatin1StringView text)
        : FData(text.data())
        , FSize(text.size())
    {
    }
    explicit TCellText(QStringView text)
        : FData(text.utf16())
        , FSize(text.size())
        , FLatin1(false)
    {
    }

    qsizetype size() const { return FSize; }
    bool isEmpty() const { return FSize == 0; }
    bool IsLatin1() const { return FLatin1; }
    QLatin1StringView Latin1() const { return QLatin1StringView(static_cast<const char*>(FData), FSize); }
    QStringView Utf16() const { return QStringView(static_cast<const char16_t*>(FData), FSize); }
    // Calls `f` with the cell as a QLatin1StringView or a QStringView.
    template <typename F> decltype(auto) Visit(F&& f) const { return FLatin1 ? f(Latin1()) : f(Utf16()); }

    QString toString() const { return FLatin1 ? QString(Latin1()) : Utf16().toString(); }
    int Compare(QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return Visit([&](auto cell) { return cell.compare(text, cs); });
    }
    bool StartsWith(QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return Visit([&](auto cell) { return cell.startsWith(text, cs); });
    }
    friend bool operator==(const TCellText& cell, QStringView text)
    {
        return cell.size() == text.size() && cell.Visit([&](auto view) { return view == text; });
    }
    friend bool operator!=(const TCellText& cell, QStringView text) { return !(cell == text); }

private:
    const void* FData = nullptr;
    qsizetype FSize = 0;
    bool FLatin1 = true;
};

// The rows of an open dataset, column by column, compact: a typed vector per column, texts in
// blocks per text column (Latin-1 where a text fits, UTF-16 where it does not), a null bit per
// cell and a stable identity per row (what bookmarks hold).
//
// Text blocks never move: a fetch sized by Reserve grows no vector and copies no text. A text
// column holds at most 4 GiB.
class TRecordCache {
public:
    void Reset(const std::vector<TCellStore>& stores);
    void Clear();

    int ColumnCount() const { return int(FColumns.size()); }
    int RowCount() const { return FRows; }
    TCellStore Store(int column) const { return FColumns[column].Store; }
    // Room for `rows` rows without growing.
    void Reserve(size_t rows);
    // Frees the growth reserve after a fetch.
    void Squeeze();

    // A row of nulls at the end or before `row`; returns its index.
    int AppendRow();
    // A row filled cell by cell, the fetch's way: after BeginRow, each column gets exactly one
    // Append call, in any order of the columns.
    int BeginRow();
    void AppendNull(int column);
    void AppendInt(int column, int64_t value)
    {
        Column& c = FColumns[column];
        c.Null.push_back(false);
        c.Ints.push_back(value);
    }
    void AppendReal(int column, double value)
    {
        Column& c = FColumns[column];
        c.Null.push_back(false);
        c.Reals.push_back(value);
    }
    // `text` must be Latin-1 (ASCII read from a UTF-8 source is).
    void AppendText(int column, QLatin1StringView text)
    {
        Column& c = FColumns[column];
        const size_t length = size_t(text.size());
        if (length > 0 && !c.Blocks.empty()) {
            Block& last = c.Blocks.back();
            const uint32_t at = last.Used;
            if (size_t(at) + length <= last.Size) {
                std::memcpy(last.Data.get() + at, text.data(), length);
                last.Used = at + uint32_t(length);
                c.Held += length;
                c.Null.push_back(false);
                c.Addresses.push_back(uint32_t((c.Blocks.size() - 1) << BlockShift) | at);
                c.Lengths.push_back(uint32_t(length));
                return;
            }
        }
        AppendTextToNewBlock(c, text);
    }
    int InsertRow(int row);
    void RemoveRow(int row);

    bool IsNull(int column, int row) const { return FColumns[size_t(column)].Null[size_t(row)]; }
    int64_t Int(int column, int row) const { return FColumns[size_t(column)].Ints[size_t(row)]; }
    double Real(int column, int row) const { return FColumns[size_t(column)].Reals[size_t(row)]; }
    TCellText Text(int column, int row) const
    {
        const Column& c = FColumns[column];
        const uint32_t length = c.Lengths[row];
        if (length == 0)
            return TCellText();
        const char* data = At(c.Blocks, c.Addresses[row]);
        if (length & WideFlag)
            return TCellText(
                QStringView(reinterpret_cast<const char16_t*>(data), qsizetype(length & ~WideFlag)));
        return TCellText(QLatin1StringView(data, qsizetype(length)));
    }
    // The text cell as a string (null when empty). A short text is written into the column's read
    // buffer whenever no earlier result still shares it: a walk that drops each value it reads makes
    // no allocation per cell.
    QString TextString(int column, int row) const
    {
        const TCellText cell = Text(column, row);
        if (cell.isEmpty())
            return QString();
        if (cell.size() > ReadBufferLength)
            return cell.toString();
        QString& buffer = FColumns[column].Read;
        if (cell.IsLatin1())
            buffer = cell.Latin1();
        else
            buffer.setUnicode(reinterpret_cast<const QChar*>(cell.Utf16().utf16()), cell.size());
        return buffer;
    }
    const QByteArray& Bytes(int column, int row) const { return FColumns[column].Blobs[row]; }

    void SetNull(int column, int row);
    void SetInt(int column, int row, int64_t value);
    void SetReal(int column, int row, double value);
    void SetText(int column, int row, QStringView text);
    // `text` must be Latin-1 (ASCII read from a UTF-8 source is).
    void SetText(int column, int row, QLatin1StringView text);
    void SetBytes(int column, int row, const QByteArray& bytes);

    // The first row from `from` whose text in a text column equals `text` (or starts with it when
    // `partial`); -1 when there is none. Null cells never match.
    int FindText(int column, QStringView text, int from, Qt::CaseSensitivity cs, bool partial) const;

    int64_t RowId(int row) const { return FIds.empty() ? int64_t(row) + 1 : FIds[row]; }
    // The row of an identity, trying `hint` first; -1 when it is gone.
    int FindRow(int64_t id, int hint = -1) const;

    // Bytes held by the cache (capacity of its vectors and blocks).
    size_t MemoryBytes() const;

private:
    struct Block {
        std::unique_ptr<char[]> Data;
        uint32_t Size = 0;
        uint32_t Used = 0;
    };
    struct Column {
        TCellStore Store = TCellStore::Int;
        std::vector<bool> Null;
        std::vector<int64_t> Ints;
        std::vector<double> Reals;
        // Text: block << BlockShift | position, and the length in characters with WideFlag for UTF-16.
        std::vector<Block> Blocks;
        std::vector<uint32_t> Addresses;
        std::vector<uint32_t> Lengths;
        std::vector<QByteArray> Blobs;
        size_t Held = 0; // bytes of the blocks in use, stale texts included
        size_t Garbage = 0; // bytes of texts rewritten or removed
        mutable QString Read; // TextString's buffer
    };
    static constexpr qsizetype ReadBufferLength = 256;
    static constexpr int BlockShift = 20;
    static constexpr uint32_t BlockMask = (uint32_t(1) << BlockShift) - 1;
    static constexpr uint32_t WideFlag = 0x80000000u;

    std::vector<Column> FColumns;
    // Empty while every row's identity is its index + 1 (rows only appended).
    std::vector<int64_t> FIds;
    int FRows = 0;
    int64_t FNextId = 1;
    size_t FFirstBlock = 256;

    static const char* At(const std::vector<Block>& blocks, uint32_t address)
    {
        return blocks[address >> BlockShift].Data.get() + (address & BlockMask);
    }
    void AppendTextToNewBlock(Column& column, QLatin1StringView text);
    char* TextSpace(Column& column, size_t bytes, size_t align, uint32_t& address);
    void StoreText(Column& column, int row, const void* data, size_t length, bool wide);
    void Compact(Column& column);
    void KeepIds();
};

} // namespace Tarquil
