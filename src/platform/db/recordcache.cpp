/*
 * Holds fetched rows in memory as parallel vectors, one set per column, with texts packed into
 * large character blocks. A fetch calls Reset, perhaps Reserve, then BeginRow with one Append call
 * per column, and Squeeze at the end; later edits go through the Set methods, InsertRow and
 * RemoveRow. Text cells keep only a 32-bit address and a length, so edits leave stale bytes
 * behind, which Garbage counts against Held until Compact rewrites the blocks. Row identities stay
 * implicit in the row index until KeepIds writes them out for the first insertion or removal.
 */
#include "recordcache.h"

#include "platform/rtl/exceptions.h"

#include <QtCore/qstringalgorithms.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace Tarquil {

namespace {

// These limits follow from the address layout: BlockShift leaves 20 bits for the position and 12
// for the block. That is 4096 blocks, and positions 0 to 1048575 within one.
constexpr size_t MaxBlocks = size_t(1) << 12;
constexpr size_t MaxBlockSize = size_t(1) << 20;

// Gives back a growth reserve of more than an eighth; a smaller one is not worth the copy.
template <typename T> void Trim(std::vector<T>& items)
{
    // With 1000 items a capacity of 1125 is kept and one of 1126 is given back.
    if (items.capacity() - items.size() > items.size() / 8)
        items.shrink_to_fit();
}

[[noreturn]] void Full()
{
    throw EDatabaseError(QStringLiteral("The record cache cannot hold more text"));
}

} // namespace

// Starts an empty cache with one column per entry. The columns are cleared before the resize, so
// each one is built afresh and nothing of an earlier fetch survives in it.
void TRecordCache::Reset(const std::vector<TCellStore>& stores)
{
    FColumns.clear();
    FIds.clear();
    FRows = 0;
    FNextId = 1;
    FFirstBlock = 256;
    FColumns.resize(stores.size());
    for (size_t i = 0; i < stores.size(); ++i)
        FColumns[i].Store = stores[i];
}

// Unlike Reset, this also gives the vectors' own memory back. No columns remain, so Reset has to
// come before the next fetch.
void TRecordCache::Clear()
{
    FColumns.clear();
    FIds.clear();
    FColumns.shrink_to_fit();
    FIds.shrink_to_fit();
    FRows = 0;
}

void TRecordCache::Reserve(size_t rows)
{
    // While identities are implicit, the vector must stay empty, and room for it would be wasted.
    if (!FIds.empty())
        FIds.reserve(rows);
    // A text column of many rows starts with a larger block: about 16 bytes a row.
    FFirstBlock = std::clamp(rows * 16, size_t(256), MaxBlockSize);
    for (Column& c : FColumns) {
        c.Null.reserve(rows);
        switch (c.Store) {
        case TCellStore::Int:
            c.Ints.reserve(rows);
            break;
        case TCellStore::Real:
            c.Reals.reserve(rows);
            break;
        case TCellStore::Text:
            c.Addresses.reserve(rows);
            c.Lengths.reserve(rows);
            break;
        case TCellStore::Bytes:
            c.Blobs.reserve(rows);
            break;
        }
    }
}

void TRecordCache::Squeeze()
{
    Trim(FIds);
    for (Column& c : FColumns) {
        // Compacting comes first, since it replaces the blocks whose last one is trimmed below.
        if (c.Garbage > 0)
            Compact(c);
        c.Null.shrink_to_fit();
        Trim(c.Ints);
        Trim(c.Reals);
        Trim(c.Addresses);
        Trim(c.Lengths);
        Trim(c.Blobs);
        // The last block gives back what it did not fill, once that is worth a copy.
        if (!c.Blocks.empty()) {
            Block& last = c.Blocks.back();
            // Both conditions must hold: a block of 1048576 bytes with 900000 used has 148576
            // free, more than the eighth of 112500, and is copied. With 1000000 used it stays.
            // Positions within the block do not change, so the addresses remain valid.
            if (last.Size - last.Used > 4096 && last.Size - last.Used > last.Used / 8) {
                auto data = std::make_unique_for_overwrite<char[]>(std::max<size_t>(last.Used, 1));
                std::memcpy(data.get(), last.Data.get(), last.Used);
                last.Data = std::move(data);
                last.Size = std::max<uint32_t>(last.Used, 1);
            }
        }
    }
}

// Writes out the identities 1, 2, 3 and so on that the rows had implicitly. It must run before a
// row is inserted or removed in the middle, while index + 1 still holds for all rows.
void TRecordCache::KeepIds()
{
    if (!FIds.empty() || FRows == 0)
        return;
    FIds.resize(size_t(FRows));
    std::iota(FIds.begin(), FIds.end(), int64_t(1));
}

int TRecordCache::AppendRow()
{
    const int row = BeginRow();
    for (int c = 0; c < ColumnCount(); ++c)
        AppendNull(c);
    return row;
}

int TRecordCache::BeginRow()
{
    // The last column must have a cell for each earlier row, which catches a row left unfinished
    // there.
    Q_ASSERT(FColumns.empty() || FColumns.back().Null.size() == size_t(FRows));
    if (!FIds.empty())
        FIds.push_back(FNextId);
    // The number advances even while FIds is empty, so a later insertion gets one that no present
    // row has.
    ++FNextId;
    return FRows++;
}

void TRecordCache::AppendNull(int column)
{
    Column& c = FColumns[column];
    // A null also pushes a placeholder into the typed vector, because the row index must fit every
    // vector of the column.
    c.Null.push_back(true);
    switch (c.Store) {
    case TCellStore::Int:
        c.Ints.push_back(0);
        break;
    case TCellStore::Real:
        c.Reals.push_back(0.0);
        break;
    case TCellStore::Text:
        c.Addresses.push_back(0);
        c.Lengths.push_back(0);
        break;
    case TCellStore::Bytes:
        c.Blobs.emplace_back();
        break;
    }
}

// AppendText's way when the text is empty or does not fit the column's last block.
void TRecordCache::AppendTextToNewBlock(Column& c, QLatin1StringView text)
{
    c.Null.push_back(false);
    const size_t length = size_t(text.size());
    // An empty text is a cell that is not null but has length 0. Its address is never followed, so
    // 0 will do.
    if (length == 0) {
        c.Addresses.push_back(0);
        c.Lengths.push_back(0);
        return;
    }
    // The top bit of a stored length marks UTF-16, so a length must stay below it.
    if (length >= WideFlag)
        Full();
    uint32_t address = 0;
    std::memcpy(TextSpace(c, length, 1, address), text.data(), length);
    c.Addresses.push_back(address);
    c.Lengths.push_back(uint32_t(length));
}

// Shifts the cells of all columns from `row` on; the texts themselves stay where they are. With
// three appended rows, InsertRow(1) leaves the identities 1, 4, 2, 3.
int TRecordCache::InsertRow(int row)
{
    // At the end nothing has to shift, and implicit identities can stay implicit.
    if (row == FRows)
        return AppendRow();
    KeepIds();
    for (Column& c : FColumns) {
        c.Null.insert(c.Null.begin() + row, true);
        switch (c.Store) {
        case TCellStore::Int:
            c.Ints.insert(c.Ints.begin() + row, 0);
            break;
        case TCellStore::Real:
            c.Reals.insert(c.Reals.begin() + row, 0.0);
            break;
        case TCellStore::Text:
            c.Addresses.insert(c.Addresses.begin() + row, 0);
            c.Lengths.insert(c.Lengths.begin() + row, 0);
            break;
        case TCellStore::Bytes:
            c.Blobs.insert(c.Blobs.begin() + row, QByteArray());
            break;
        }
    }
    FIds.insert(FIds.begin() + row, FNextId++);
    ++FRows;
    return row;
}

void TRecordCache::RemoveRow(int row)
{
    KeepIds();
    for (Column& c : FColumns) {
        c.Null.erase(c.Null.begin() + row);
        switch (c.Store) {
        case TCellStore::Int:
            c.Ints.erase(c.Ints.begin() + row);
            break;
        case TCellStore::Real:
            c.Reals.erase(c.Reals.begin() + row);
            break;
        case TCellStore::Text:
            // The length must be read before it is erased. A UTF-16 text of 10 characters counts
            // as 20 bytes. Nothing is compacted here; that waits for StoreText or Squeeze.
            c.Garbage += c.Lengths[row] & WideFlag ? size_t(c.Lengths[row] & ~WideFlag) * 2 : c.Lengths[row];
            c.Addresses.erase(c.Addresses.begin() + row);
            c.Lengths.erase(c.Lengths.begin() + row);
            break;
        case TCellStore::Bytes:
            c.Blobs.erase(c.Blobs.begin() + row);
            break;
        }
    }
    FIds.erase(FIds.begin() + row);
    --FRows;
}

void TRecordCache::SetNull(int column, int row)
{
    Column& c = FColumns[column];
    c.Null[row] = true;
    if (c.Store == TCellStore::Text) {
        const uint32_t length = c.Lengths[row];
        c.Garbage += length & WideFlag ? size_t(length & ~WideFlag) * 2 : length;
        // Zero keeps the same bytes from being counted as garbage again when the cell is next
        // written. The old address stays but is no longer followed.
        c.Lengths[row] = 0;
    } else if (c.Store == TCellStore::Bytes) {
        c.Blobs[row] = QByteArray();
    }
}

void TRecordCache::SetInt(int column, int row, int64_t value)
{
    // The column must be an Int column: in the others Ints is empty and the index would be out of
    // range. SetReal needs a Real column in the same way.
    Column& c = FColumns[column];
    c.Ints[row] = value;
    c.Null[row] = false;
}

void TRecordCache::SetReal(int column, int row, double value)
{
    Column& c = FColumns[column];
    c.Reals[row] = value;
    c.Null[row] = false;
}

// Reserves `bytes` in the column's last block or in a new one, and returns where to write them.
// `address` receives the block number and position; `align` must be a power of two. Callers handle
// empty texts themselves.
char* TRecordCache::TextSpace(Column& c, size_t bytes, size_t align, uint32_t& address)
{
    if (!c.Blocks.empty()) {
        Block& last = c.Blocks.back();
        // Rounds up to the alignment: with 5 bytes used, a UTF-16 text starts at 6 and a Latin-1
        // text at 5.
        const size_t at = (size_t(last.Used) + align - 1) & ~(align - 1);
        if (at + bytes <= last.Size) {
            last.Used = uint32_t(at + bytes);
            c.Held += bytes;
            // Position 6 in the block of index 3 gives 3 * 1048576 + 6 = 3145734.
            address = uint32_t((c.Blocks.size() - 1) << BlockShift | at);
            return last.Data.get() + at;
        }
    }
    if (c.Blocks.size() >= MaxBlocks || bytes > size_t(UINT32_MAX))
        Full();
    // Blocks double up to their largest size; a longer text gets a block of its own.
    size_t size = c.Blocks.empty() ? FFirstBlock : std::min(size_t(c.Blocks.back().Size) * 2, MaxBlockSize);
    size = std::max(size, bytes);
    Block block;
    block.Data = std::make_unique_for_overwrite<char[]>(std::max<size_t>(size, 1));
    block.Size = uint32_t(size);
    block.Used = uint32_t(bytes);
    c.Held += bytes;
    address = uint32_t(c.Blocks.size() << BlockShift);
    c.Blocks.push_back(std::move(block));
    return c.Blocks.back().Data.get();
}

// `length` counts characters, not bytes. `data` must not point into this column's blocks, because
// Compact may free them before the copy is made.
void TRecordCache::StoreText(Column& c, int row, const void* data, size_t length, bool wide)
{
    const uint32_t old = c.Lengths[row];
    c.Garbage += old & WideFlag ? size_t(old & ~WideFlag) * 2 : old;
    // Zeroed before Compact runs, so that the old text is left out of the new blocks.
    c.Lengths[row] = 0;
    c.Null[row] = false;
    // Rewritten texts go to the end; the blocks are compacted when half of them is stale.
    if (c.Garbage > 4096 && c.Garbage * 2 > c.Held)
        Compact(c);
    if (length == 0)
        return;
    if (length >= WideFlag)
        Full();
    const size_t bytes = wide ? length * 2 : length;
    uint32_t address = 0;
    char* to = TextSpace(c, bytes, wide ? 2 : 1, address);
    std::memcpy(to, data, bytes);
    c.Addresses[row] = address;
    c.Lengths[row] = uint32_t(length) | (wide ? WideFlag : 0);
}

void TRecordCache::SetText(int column, int row, QStringView text)
{
    Column& c = FColumns[column];
    // A single character past Latin-1 makes the whole cell UTF-16, at two bytes a character.
    if (!QtPrivate::isLatin1(text)) {
        StoreText(c, row, text.utf16(), size_t(text.size()), true);
        return;
    }
    // Narrowed on the stack for the common short text, in a buffer of its own for a long one.
    char small[256];
    // Declared out here because the buffer has to live until StoreText has copied from it.
    std::unique_ptr<char[]> large;
    char* narrow = small;
    if (text.size() > qsizetype(sizeof small)) {
        large = std::make_unique_for_overwrite<char[]>(size_t(text.size()));
        narrow = large.get();
    }
    const char16_t* from = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        narrow[i] = char(from[i]);
    StoreText(c, row, narrow, size_t(text.size()), false);
}

void TRecordCache::SetText(int column, int row, QLatin1StringView text)
{
    StoreText(FColumns[column], row, text.data(), size_t(text.size()), false);
}

void TRecordCache::SetBytes(int column, int row, const QByteArray& bytes)
{
    Column& c = FColumns[column];
    c.Blobs[row] = bytes;
    c.Null[row] = false;
}

// Rewrites the live texts in row order into fresh blocks. The old blocks live until the end, so
// both sets take memory for a while. Addresses change, which invalidates every TCellText read from
// this column.
void TRecordCache::Compact(Column& c)
{
    std::vector<Block> blocks;
    blocks.swap(c.Blocks);
    // Reset before the loop, because TextSpace adds each copied text to Held again.
    c.Garbage = 0;
    c.Held = 0;
    for (size_t row = 0; row < c.Lengths.size(); ++row) {
        const uint32_t length = c.Lengths[row];
        if (length == 0)
            continue;
        const bool wide = length & WideFlag;
        const size_t bytes = wide ? size_t(length & ~WideFlag) * 2 : length;
        const char* data = At(blocks, c.Addresses[row]);
        uint32_t address = 0;
        std::memcpy(TextSpace(c, bytes, wide ? 2 : 1, address), data, bytes);
        c.Addresses[row] = address;
    }
}

int TRecordCache::FindText(int column, QStringView text, int from, Qt::CaseSensitivity cs, bool partial) const
{
    const Column& c = FColumns[column];
    const uint32_t length = uint32_t(text.size());
    // A case-sensitive key with a character past Latin-1 matches no Latin-1 cell; one within it is
    // compared byte for byte.
    const bool exact = cs == Qt::CaseSensitive;
    const bool keyLatin1 = QtPrivate::isLatin1(text);
    QByteArray key;
    if (exact && keyLatin1)
        key = text.toLatin1();
    for (int row = std::max(from, 0); row < FRows; ++row) {
        const uint32_t stored = c.Lengths[row];
        const uint32_t cellLength = stored & ~WideFlag;
        // Lengths are compared first, so most misses never touch the text blocks.
        if (partial ? cellLength < length : cellLength != length)
            continue;
        // A null cell has length 0 and would otherwise match an empty key.
        if (c.Null[row])
            continue;
        if (length == 0)
            return row;
        const char* data = At(c.Blocks, c.Addresses[row]);
        if (stored & WideFlag) {
            // For a partial search only the first `length` characters are viewed: the key "ab"
            // finds a cell "ab€", though that cell is UTF-16 and the key fits Latin-1.
            const QStringView cell(
                reinterpret_cast<const char16_t*>(data), qsizetype(partial ? length : cellLength));
            if (exact ? cell == text : cell.compare(text, Qt::CaseInsensitive) == 0)
                return row;
        } else if (exact) {
            // Keys often share a prefix with most cells (codes, numbered names): the last byte
            // rejects them before the comparison call.
            if (keyLatin1 && data[length - 1] == key[length - 1]
                && std::memcmp(data, key.constData(), length) == 0)
                return row;
        } else {
            const QLatin1StringView cell(data, qsizetype(partial ? length : cellLength));
            if (cell.compare(text, Qt::CaseInsensitive) == 0)
                return row;
        }
    }
    return -1;
}

int TRecordCache::FindRow(int64_t id, int hint) const
{
    // With implicit identities the row is computed: among 10 rows, identity 5 is row 4 and
    // identity 11 is gone.
    if (FIds.empty())
        return id >= 1 && id <= FRows ? int(id - 1) : -1;
    // The hint saves the scan below when the row has not moved.
    if (hint >= 0 && hint < RowCount() && FIds[hint] == id)
        return hint;
    for (int row = 0; row < RowCount(); ++row)
        if (FIds[row] == id)
            return row;
    return -1;
}

size_t TRecordCache::MemoryBytes() const
{
    size_t bytes = FIds.capacity() * sizeof(int64_t);
    for (const Column& c : FColumns) {
        // The null flags take one bit each.
        bytes += c.Null.capacity() / 8;
        bytes += c.Ints.capacity() * sizeof(int64_t) + c.Reals.capacity() * sizeof(double);
        for (const Block& b : c.Blocks)
            bytes += b.Size;
        bytes += c.Blocks.capacity() * sizeof(Block);
        bytes += (c.Addresses.capacity() + c.Lengths.capacity()) * sizeof(uint32_t);
        bytes += c.Blobs.capacity() * sizeof(QByteArray);
        for (const QByteArray& blob : c.Blobs)
            bytes += size_t(blob.capacity());
    }
    return bytes;
}

} // namespace Tarquil
