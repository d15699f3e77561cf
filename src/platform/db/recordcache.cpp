/*
 * Stores rows as parallel vectors per column, so one row index addresses the same record in FIds,
 * in the null flags and in the vectors the column's store uses. Adding and removing rows changes
 * all of them together to keep that alignment. Text cells are slices of one buffer per column,
 * where a rewritten, nulled or removed text stays as garbage until Compact runs. Between calls the
 * buffer's size equals the sum of the lengths plus Garbage. Reset must set the columns before rows
 * are added, and cell access checks neither bounds nor store.
 */
#include "recordcache.h"

#include "platform/rtl/exceptions.h"

#include <limits>

namespace Tarquil {

// FNextId is not rewound, so an identity from an earlier opening is not given to a new row and
// FindRow reports it as gone.
void TRecordCache::Reset(const std::vector<TCellStore>& stores)
{
    FColumns.clear();
    FIds.clear();
    FColumns.resize(stores.size());
    for (size_t i = 0; i < stores.size(); ++i)
        FColumns[i].Store = stores[i];
}

void TRecordCache::Clear()
{
    FColumns.clear();
    FIds.clear();
    FColumns.shrink_to_fit();
    FIds.shrink_to_fit();
}

void TRecordCache::Reserve(size_t rows)
{
    FIds.reserve(rows);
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
            c.Offsets.reserve(rows);
            c.Lengths.reserve(rows);
            break;
        case TCellStore::Bytes:
            c.Blobs.reserve(rows);
            break;
        }
    }
}

namespace {

// Gives back a growth reserve of more than an eighth; a smaller one is not worth the copy.
template <typename T> void Trim(std::vector<T>& items)
{
    // With 800 items, 100 spare places are kept, while 101 are given back at the price of a copy.
    if (items.capacity() - items.size() > items.size() / 8)
        items.shrink_to_fit();
}

} // namespace

void TRecordCache::ReserveTextLike(size_t rows)
{
    const size_t held = FIds.size();
    if (held == 0 || rows <= held)
        return;
    // An estimate by proportion, plus a sixteenth and 64: with 1000 characters in 100 rows, asking
    // for 1000 rows reserves 10000 + 625 + 64 = 10689.
    for (Column& c : FColumns)
        if (c.Store == TCellStore::Text)
            c.Chars.reserve(c.Chars.size() * rows / held + c.Chars.size() * rows / held / 16 + 64);
}

void TRecordCache::Squeeze()
{
    Trim(FIds);
    for (Column& c : FColumns) {
        if (c.Garbage > 0)
            Compact(c);
        c.Null.shrink_to_fit();
        Trim(c.Ints);
        Trim(c.Reals);
        Trim(c.Chars);
        Trim(c.Offsets);
        Trim(c.Lengths);
        Trim(c.Blobs);
    }
}

int TRecordCache::AppendRow()
{
    for (Column& c : FColumns) {
        c.Null.push_back(true);
        switch (c.Store) {
        case TCellStore::Int:
            c.Ints.push_back(0);
            break;
        case TCellStore::Real:
            c.Reals.push_back(0.0);
            break;
        case TCellStore::Text:
            c.Offsets.push_back(0);
            c.Lengths.push_back(0);
            break;
        case TCellStore::Bytes:
            c.Blobs.emplace_back();
            break;
        }
    }
    FIds.push_back(FNextId++);
    return RowCount() - 1;
}

// Accepts 0 to RowCount, the latter being an append. Later rows shift by one, so row indexes held
// elsewhere go stale while identities stay valid.
int TRecordCache::InsertRow(int row)
{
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
            c.Offsets.insert(c.Offsets.begin() + row, 0);
            c.Lengths.insert(c.Lengths.begin() + row, 0);
            break;
        case TCellStore::Bytes:
            c.Blobs.insert(c.Blobs.begin() + row, QByteArray());
            break;
        }
    }
    FIds.insert(FIds.begin() + row, FNextId++);
    return row;
}

void TRecordCache::RemoveRow(int row)
{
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
            // The length must be counted as garbage before it is erased below.
            c.Garbage += c.Lengths[row];
            c.Offsets.erase(c.Offsets.begin() + row);
            c.Lengths.erase(c.Lengths.begin() + row);
            break;
        case TCellStore::Bytes:
            c.Blobs.erase(c.Blobs.begin() + row);
            break;
        }
    }
    FIds.erase(FIds.begin() + row);
}

// Null and empty texts both come back as a null view, so IsNull has to tell them apart. The view
// points into the column's buffer and lasts only until that buffer is reallocated or compacted.
QStringView TRecordCache::Text(int column, int row) const
{
    const Column& c = FColumns[column];
    if (c.Lengths[row] == 0)
        return QStringView();
    return QStringView(c.Chars.data() + c.Offsets[row], qsizetype(c.Lengths[row]));
}

void TRecordCache::SetNull(int column, int row)
{
    Column& c = FColumns[column];
    // Integer and real cells keep their old number behind the flag, so readers must test IsNull
    // first.
    c.Null[row] = true;
    if (c.Store == TCellStore::Text) {
        c.Garbage += c.Lengths[row];
        c.Lengths[row] = 0;
    } else if (c.Store == TCellStore::Bytes) {
        c.Blobs[row] = QByteArray();
    }
}

void TRecordCache::SetInt(int column, int row, int64_t value)
{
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

void TRecordCache::SetText(int column, int row, QStringView text)
{
    Column& c = FColumns[column];
    // The old text is given up before the check below, so that a compaction does not copy it.
    c.Garbage += c.Lengths[row];
    c.Lengths[row] = 0;
    // Rewritten texts go to the end of the buffer; the buffer is compacted when half of it is stale.
    if (c.Garbage > 4096 && c.Garbage * 2 > c.Chars.size())
        Compact(c);
    const size_t length = size_t(text.size());
    if (c.Chars.size() + length > std::numeric_limits<uint32_t>::max())
        throw EDatabaseError(QStringLiteral("The record cache cannot hold more text"));
    c.Offsets[row] = uint32_t(c.Chars.size());
    c.Lengths[row] = uint32_t(length);
    c.Chars.insert(c.Chars.end(), text.utf16(), text.utf16() + length);
    c.Null[row] = false;
}

void TRecordCache::SetBytes(int column, int row, const QByteArray& bytes)
{
    Column& c = FColumns[column];
    c.Blobs[row] = bytes;
    c.Null[row] = false;
}

// Copies the live slices in row order into a new buffer and points each offset at its copy. The
// reserve is exact: 9000 characters with 5000 stale leave 4000.
void TRecordCache::Compact(Column& c)
{
    std::vector<char16_t> chars;
    chars.reserve(c.Chars.size() - c.Garbage);
    for (size_t row = 0; row < c.Offsets.size(); ++row) {
        const uint32_t offset = uint32_t(chars.size());
        chars.insert(
            chars.end(), c.Chars.begin() + c.Offsets[row], c.Chars.begin() + c.Offsets[row] + c.Lengths[row]);
        c.Offsets[row] = offset;
    }
    c.Chars.swap(chars);
    c.Garbage = 0;
}

int TRecordCache::FindText(int column, QStringView text, int from, Qt::CaseSensitivity cs, bool partial) const
{
    const Column& c = FColumns[column];
    const uint32_t length = uint32_t(text.size());
    const char16_t* chars = c.Chars.data();
    const int rows = RowCount();
    for (int row = std::max(from, 0); row < rows; ++row) {
        const uint32_t cellLength = c.Lengths[row];
        // Lengths rule out cells without reading the buffer. A partial search compares only the
        // leading units, so "ab" finds "abc", and an empty partial text finds the first cell that
        // is not null.
        if (partial ? cellLength < length : cellLength != length)
            continue;
        if (c.Null[row])
            continue;
        const QStringView cell(chars + c.Offsets[row], qsizetype(partial ? length : cellLength));
        if (cs == Qt::CaseSensitive ? cell == text : cell.compare(text, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

int TRecordCache::FindRow(int64_t id, int hint) const
{
    if (hint >= 0 && hint < RowCount() && FIds[hint] == id)
        return hint;
    // The identities need not be sorted, since InsertRow can put a new one between older ones: 1,
    // 2 may become 1, 3, 2. Hence the scan from the first row when the hint misses.
    for (int row = 0; row < RowCount(); ++row)
        if (FIds[row] == id)
            return row;
    return -1;
}

size_t TRecordCache::MemoryBytes() const
{
    size_t bytes = FIds.capacity() * sizeof(int64_t);
    for (const Column& c : FColumns) {
        bytes += c.Null.capacity() / 8;
        bytes += c.Ints.capacity() * sizeof(int64_t) + c.Reals.capacity() * sizeof(double);
        bytes += c.Chars.capacity() * sizeof(char16_t);
        bytes += (c.Offsets.capacity() + c.Lengths.capacity()) * sizeof(uint32_t);
        bytes += c.Blobs.capacity() * sizeof(QByteArray);
        // The bytes of a blob lie outside the vector, which holds only the QByteArray objects.
        for (const QByteArray& blob : c.Blobs)
            bytes += size_t(blob.capacity());
    }
    return bytes;
}

} // namespace Tarquil
