/*
 * Checks TRecordCache through small caches that TextCache builds, with texts in column 0 and
 * integers in column 1. The tests write cells, read them back as views, strings and integers, and
 * compare them with the source values, so a change in how texts are stored must stay invisible to
 * readers. Two of them also bound MemoryBytes, which pins down the compact storage itself. Each
 * test builds its own cache, so none depends on another having run.
 */
#include "platform/db/recordcache.h"

#include <gtest/gtest.h>

using namespace Tarquil;

namespace {

// The cells start out null; the FindText test relies on this for its last row. The appended rows
// get the ids 1 to `rows`, in order.
TRecordCache TextCache(int rows)
{
    TRecordCache cache;
    cache.Reset({ TCellStore::Text, TCellStore::Int });
    cache.Reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        cache.AppendRow();
    return cache;
}

// Texts read back exactly whichever way they are held: Latin-1, UTF-16, empty, a block of their own.
TEST(RecordCache, TextsReadBackExactlyWhateverTheirCharacters)
{
    const QString cases[] = { QStringLiteral("Taipei"), QString::fromUtf8("Zürich café"),
        QString::fromUtf8("台北市"), QString::fromUtf8("mixed ü and 😀"), QString(),
        QString(3 << 20, QChar(u'x')), QString(1 << 19, QChar(u'台')) };
    TRecordCache cache = TextCache(int(std::size(cases)));
    for (int row = 0; row < int(std::size(cases)); ++row)
        cache.SetText(0, row, cases[row]);
    for (int row = 0; row < int(std::size(cases)); ++row) {
        // The fifth case is a null QString. Storing it makes an empty text and not a null cell,
        // and it still equals the source because Qt compares null and empty strings as equal.
        EXPECT_FALSE(cache.IsNull(0, row));
        EXPECT_EQ(cache.Text(0, row).toString(), cases[row]) << row;
        EXPECT_TRUE(cache.Text(0, row) == cases[row]) << row;
        EXPECT_EQ(cache.Text(0, row).IsLatin1(), QtPrivate::isLatin1(cases[row])) << row;
    }
    // Kept in a byte per character where they fit.
    EXPECT_LT(cache.MemoryBytes(), size_t(3 << 20) + size_t(1 << 20) * 2 + (size_t(1) << 20) * 2);
}

// Reads share one buffer per column while nobody keeps their result: a kept or edited result never
// changes, however long or wide the texts read after it.
TEST(RecordCache, TextStringsKeptAcrossReadsKeepTheirText)
{
    // Narrow and wide, short and long texts alternate, so a reused buffer has to change both its
    // width and its length between reads.
    const QString texts[] = { QStringLiteral("Kaohsiung"), QStringLiteral("Taipei"),
        QString::fromUtf8("台北市"), QString::fromUtf8("高雄"), QString(300, QChar(u'x')),
        QStringLiteral("Tainan"), QString::fromUtf8("Zürich café"), QString(), QString(257, QChar(u'台')),
        QStringLiteral("Hsinchu") };
    const int rows = int(std::size(texts));
    TRecordCache cache = TextCache(rows);
    for (int row = 0; row < rows; ++row)
        cache.SetText(0, row, texts[row]);
    // Here each string is dropped before the next read, so the buffer is free for reuse. The
    // second pass reads every row again after the buffer has held other texts.
    for (int pass = 0; pass < 2; ++pass)
        for (int row = 0; row < rows; ++row) {
            const QString read = cache.TextString(0, row);
            EXPECT_EQ(read, texts[row]) << row;
            EXPECT_EQ(read.isNull(), texts[row].isNull()) << row;
        }
    // Holding every result at once means that no later read may write into a buffer handed out
    // earlier.
    std::vector<QString> kept;
    for (int row = 0; row < rows; ++row)
        kept.push_back(cache.TextString(0, row));
    QString edited = cache.TextString(0, 1);
    // Writing through operator[] detaches the string. Row 1 turns from Taipei into Xaipei in this
    // copy only; the cell and the string in `kept` must stay as they were.
    edited[0] = u'X';
    QString wide = cache.TextString(0, 3);
    wide[0] = u'x';
    edited += QStringLiteral(" and more");
    for (int row = rows - 1; row >= 0; --row) {
        EXPECT_EQ(cache.TextString(0, row), texts[row]) << row;
        EXPECT_EQ(kept[size_t(row)], texts[row]) << row;
    }
    EXPECT_EQ(edited, QStringLiteral("Xaipei and more"));
    EXPECT_EQ(wide, QString::fromUtf8("x雄"));
}

TEST(RecordCache, RewrittenTextsCompactAndKeepTheirNeighbours)
{
    TRecordCache cache = TextCache(100);
    for (int row = 0; row < 100; ++row)
        cache.SetText(0, row, QStringLiteral("row %1").arg(row));
    // The rewrites alternate between 1000 bytes of wide text and 500 of Latin-1, about 150,000
    // bytes in all, so the 16384 limit below holds only if replaced texts are reclaimed. The last
    // pass is 199, which is odd, so ä is what remains.
    for (int pass = 0; pass < 200; ++pass)
        cache.SetText(0, 50, QString(500, QChar(pass % 2 ? u'ä' : u'台')));
    cache.SetNull(0, 10);
    cache.Squeeze();
    EXPECT_TRUE(cache.IsNull(0, 10));
    EXPECT_EQ(cache.Text(0, 50).toString(), QString(500, QChar(u'ä')));
    for (int row : { 0, 49, 51, 99 })
        EXPECT_EQ(cache.Text(0, row).toString(), QStringLiteral("row %1").arg(row));
    EXPECT_LT(cache.MemoryBytes(), size_t(16384));
}

TEST(RecordCache, RowsKeepTheirIdentityThroughInsertAndRemove)
{
    TRecordCache cache = TextCache(3);
    for (int row = 0; row < 3; ++row)
        cache.SetInt(1, row, row);
    // Ids count from 1 while rows count from 0, so row 2 has id 3.
    EXPECT_EQ(cache.RowId(2), 3);
    EXPECT_EQ(cache.FindRow(2), 1);
    // The new row takes the next id, 4, wherever it stands: the ids read 1, 4, 2, 3, and 4, 2, 3
    // once row 0 is removed. The lookups below follow from that order.
    const int inserted = cache.InsertRow(1);
    cache.SetInt(1, inserted, 42);
    cache.RemoveRow(0);
    ASSERT_EQ(cache.RowCount(), 3);
    EXPECT_EQ(cache.Int(1, 0), 42);
    EXPECT_EQ(cache.RowId(0), 4);
    EXPECT_EQ(cache.FindRow(1), -1);
    EXPECT_EQ(cache.FindRow(3, 2), 2);
    EXPECT_EQ(cache.FindRow(2), 1);
    EXPECT_EQ(cache.AppendRow(), 3);
    // The id of the removed row is not handed out again: the appended row gets 5, not 1.
    EXPECT_EQ(cache.RowId(3), 5);
}

TEST(RecordCache, FindTextComparesLatin1AndWideCellsAlike)
{
    const QString texts[] = { QStringLiteral("Apple"), QString::fromUtf8("äpple"), QString::fromUtf8("台北"),
        QStringLiteral("apple pie"), QString::fromUtf8("台北市") };
    TRecordCache cache = TextCache(6);
    for (int row = 0; row < 5; ++row)
        cache.SetText(0, row, texts[row]);
    const struct {
        const char* Key;
        Qt::CaseSensitivity Cs;
        bool Partial;
        // The search starts at this row, inclusive. Row is the first match expected, or -1 for
        // none.
        int From;
        int Row;
    } cases[] = {
        { "Apple", Qt::CaseSensitive, false, 0, 0 }, { "apple", Qt::CaseSensitive, false, 0, -1 },
        { "apple", Qt::CaseInsensitive, false, 0, 0 }, { "ÄPPLE", Qt::CaseInsensitive, false, 0, 1 },
        { "äpple", Qt::CaseSensitive, false, 0, 1 }, { "台北", Qt::CaseSensitive, false, 0, 2 },
        { "台北", Qt::CaseSensitive, true, 3, 4 }, { "apple", Qt::CaseSensitive, true, 0, 3 },
        { "APPLE", Qt::CaseInsensitive, true, 1, 3 }, { "Ample", Qt::CaseSensitive, false, 0, -1 },
        { "apple pi", Qt::CaseSensitive, true, 0, 3 }, { "A", Qt::CaseSensitive, true, 0, 0 },
        { "apple pig", Qt::CaseSensitive, false, 0, -1 },
        { "", Qt::CaseSensitive, false, 0, -1 }, // the null row 5 never matches
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache.FindText(0, QString::fromUtf8(c.Key), c.From, c.Cs, c.Partial), c.Row) << c.Key;
    // Once row 5 holds an empty text, the empty key that found nothing above matches it, which
    // tells empty from null.
    cache.SetText(0, 5, QString());
    EXPECT_EQ(cache.FindText(0, QString(), 0, Qt::CaseSensitive, false), 5);
}

} // namespace
