#pragma once

#include <QByteArray>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace Tarquil {

// How a column's cells are held: integers (also currency raw, Booleans), doubles (also dates),
// UTF-16 text, or bytes.
enum class TCellStore : uint8_t { Int, Real, Text, Bytes };

// The rows of an open dataset, column by column, compact: a typed vector per column, one text buffer
// per text column, a null bit per cell and a stable identity per row (what bookmarks hold).
class TRecordCache {
public:
    void Reset(const std::vector<TCellStore>& stores);
    void Clear();

    int ColumnCount() const { return int(FColumns.size()); }
    int RowCount() const { return int(FIds.size()); }
    TCellStore Store(int column) const { return FColumns[column].Store; }
    void Reserve(size_t rows);
    // Reserves text buffers for `rows` rows at the average length of the rows held so far.
    void ReserveTextLike(size_t rows);
    // Frees the growth reserve after a fetch.
    void Squeeze();

    // A row of nulls at the end or before `row`; returns its index.
    int AppendRow();
    int InsertRow(int row);
    void RemoveRow(int row);

    bool IsNull(int column, int row) const { return FColumns[column].Null[row]; }
    int64_t Int(int column, int row) const { return FColumns[column].Ints[row]; }
    double Real(int column, int row) const { return FColumns[column].Reals[row]; }
    QStringView Text(int column, int row) const;
    const QByteArray& Bytes(int column, int row) const { return FColumns[column].Blobs[row]; }

    void SetNull(int column, int row);
    void SetInt(int column, int row, int64_t value);
    void SetReal(int column, int row, double value);
    void SetText(int column, int row, QStringView text);
    void SetBytes(int column, int row, const QByteArray& bytes);

    // The first row from `from` whose text in a text column equals `text` (or starts with it when
    // `partial`); -1 when there is none. Null cells never match.
    int FindText(int column, QStringView text, int from, Qt::CaseSensitivity cs, bool partial) const;

    int64_t RowId(int row) const { return FIds[row]; }
    // The row of an identity, trying `hint` first; -1 when it is gone.
    int FindRow(int64_t id, int hint = -1) const;

    // Bytes held by the cache (capacity of its vectors and buffers).
    size_t MemoryBytes() const;

private:
    struct Column {
        TCellStore Store = TCellStore::Int;
        std::vector<bool> Null;
        std::vector<int64_t> Ints;
        std::vector<double> Reals;
        std::vector<char16_t> Chars;
        std::vector<uint32_t> Offsets;
        std::vector<uint32_t> Lengths;
        std::vector<QByteArray> Blobs;
        size_t Garbage = 0;
    };
    std::vector<Column> FColumns;
    std::vector<int64_t> FIds;
    int64_t FNextId = 1;
    void Compact(Column& column);
};

} // namespace Tarquil
