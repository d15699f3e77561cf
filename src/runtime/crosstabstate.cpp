/*
 * Builds a cross-tab in two phases: keys and records are collected first, then Prepare sorts the
 * keys and sizes the grid, Replay adds the recorded amounts, and WriteTables cuts the grid into
 * HTML tables of equal size. Amounts wait in records because a key's cell is known only after
 * sorting. Lookups use hashes of case-folded keys, whose indexes must match the positions in CX
 * and CY. TooLarge belongs before Prepare, as it adds the "TOTAL" entries itself.
 */
#include "crosstabstate.h"

#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/format.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Tarquil {

namespace {

const QString Total = QStringLiteral("TOTAL");

QString Decimal(int value)
{
    return Value(int32_t(value)).AsString();
}

// Keys are one key whatever their letter case, as TStringList::IndexOf compares them.
QString Folded(const QString& key)
{
    return key.toCaseFolded();
}

enum class TCellKind { Integer, Float, Keep, Clear };

TCellKind KindOf(const Value& value)
{
    if (IsIntegerKind(value.Kind()))
        return TCellKind::Integer;
    switch (value.Kind()) {
    case varSingle:
    case varDouble:
    case varCurrency:
    case varSQLTimeStampOffset:
    case varFMTBcd:
        return TCellKind::Float;
    case varEmpty:
    case varNull:
    case varOleStr:
    case varString:
    case varUString:
        return TCellKind::Keep;
    default:
        return TCellKind::Clear;
    }
}

} // namespace

void TCrossGrid::SetSize(int cols, int rows)
{
    FCols = std::max(cols, 0);
    FRows = std::max(rows, 0);
    // Cells lie row by row. Both factors are widened before the multiplication, so the product is
    // not computed in int, and the old contents are dropped.
    FCells.assign(size_t(FCols) * size_t(FRows), Value());
}

const Value& TCrossGrid::Cells(int col, int row) const
{
    // A static value lets the function return a reference for positions outside the grid.
    // WriteTables relies on this when it pads a table past the last key.
    static const Value empty = Value();
    if (col < 0 || row < 0 || col >= FCols || row >= FRows)
        return empty;
    return FCells[size_t(row) * size_t(FCols) + size_t(col)];
}

void TCrossGrid::SetCells(int col, int row, const Value& value)
{
    Q_ASSERT(col >= 0 && row >= 0 && col < FCols && row < FRows);
    // Q_ASSERT is compiled out of release builds; there this test turns a write outside the grid
    // into no action.
    if (col < 0 || row < 0 || col >= FCols || row >= FRows)
        return;
    FCells[size_t(row) * size_t(FCols) + size_t(col)] = value;
}

void TCrossGrid::Add(int col, int row, const Value& value)
{
    Q_ASSERT(col >= 0 && row >= 0 && col < FCols && row < FRows);
    if (col < 0 || row < 0 || col >= FCols || row >= FRows)
        return;
    Value& cell = FCells[size_t(row) * size_t(FCols) + size_t(col)];
    switch (KindOf(value)) {
    case TCellKind::Keep:
        return;
    case TCellKind::Clear:
        cell = Value();
        return;
    case TCellKind::Integer: {
        const int64_t add = value.AsInt64();
        // Once a cell is a double it stays one, and later integers are added as doubles.
        if (cell.Kind() == varDouble) {
            cell = Value(cell.RawDouble() + double(add));
            return;
        }
        const int64_t base = cell.Kind() == varInt64 ? cell.RawInt() : 0;
        int64_t sum = 0;
        // An empty cell counts as 0. On overflow the sum moves to double: 9223372036854775807 plus
        // 1 is stored as about 9.22e18 instead of wrapping to a negative number.
        if (__builtin_add_overflow(base, add, &sum))
            cell = Value(double(base) + double(add));
        else
            cell = Value(sum);
        return;
    }
    case TCellKind::Float: {
        const double base = cell.Kind() == varInt64 ? double(cell.RawInt())
            : cell.Kind() == varDouble              ? cell.RawDouble()
                                                    : 0.0;
        cell = Value(base + value.AsDouble());
        return;
    }
    }
}

void TCrossTabState::Begin()
{
    // The grid, crRow, crCol and xTitle are not reset here; Prepare makes the grid anew.
    CX.Clear();
    CY.Clear();
    FColumnIndex.clear();
    FRowIndex.clear();
    FRowParts.clear();
    Records.clear();
    Level = 0;
    yTitle = 1;
    yWidth.fill(0);
    xWidth = 0;
    zFormat.clear();
}

void TCrossTabState::AddColumnKey(const QString& key)
{
    // The hash spares a search through CX for each record. The index stored with the key is
    // provisional, since Prepare sorts the list and fills the hash again.
    const QString folded = Folded(key);
    if (FColumnIndex.contains(folded))
        return;
    FColumnIndex.insert(folded, CX.Add(key));
}

void TCrossTabState::AddRowKey(const QString& key, const QStringList& levels, const QStringList& titles)
{
    const QString folded = Folded(key);
    // A repeated key returns early, so the levels and titles given with its first spelling are the
    // ones kept.
    if (FRowIndex.contains(folded))
        return;
    FRowIndex.insert(folded, CY.Add(key));
    FRowParts.insert(folded, { levels, titles });
}

bool TCrossTabState::TooLarge() const
{
    // With "TOTAL"; every table is padded to crRow by crCol cells. In doubles: sizes from a document
    // may overflow any integer product.
    const double cols = double(CX.Count()) + 1, rows = double(CY.Count()) + 1;
    const double limit = double(MaxCells);
    if ((cols + yTitle) * (rows + xTitle) > limit)
        return true;
    // With 21 rows and 7 columns, "TOTAL" included, tables of 10 by 5 and one title row and
    // column, this gives ceil(21 / 9) = 3 row blocks and ceil(7 / 4) = 2 column blocks: 6 tables
    // of 50 cells, 300 in all.
    const double rowBlocks = std::ceil(rows / double(crRow - xTitle));
    const double colBlocks = std::ceil(cols / double(crCol - yTitle));
    return rowBlocks * colBlocks * double(crRow) * double(crCol) > limit;
}

void TCrossTabState::Prepare()
{
    // Sorted before "TOTAL" is appended, so that the total stays last.
    CX.Sort();
    // Row keys level by level: a level's own row comes first, then the rows inside it, whatever
    // characters the texts of its neighbours continue with.
    QCollator collator(AnsiCodePage::System().Locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct TRowKey {
        QString Key;
        TRowParts Parts;
        std::vector<QCollatorSortKey> Order;
    };
    // The collation key of each level is computed once here, so the sort does not collate the same
    // texts at each comparison.
    std::vector<TRowKey> rows;
    rows.reserve(size_t(CY.Count()));
    for (int i = 0; i < CY.Count(); ++i) {
        TRowKey row { CY.Strings(i), FRowParts.value(Folded(CY.Strings(i))), {} };
        for (const QString& level : row.Parts.Levels)
            row.Order.push_back(collator.sortKey(level));
        rows.push_back(std::move(row));
    }
    // Levels are compared one by one, and a key that runs out first goes first: "A", "A#x", "A B".
    // Sorting the joined texts by character code would put "A B" between the other two, because a
    // space comes before "#".
    std::stable_sort(rows.begin(), rows.end(), [](const TRowKey& a, const TRowKey& b) {
        const size_t n = std::min(a.Order.size(), b.Order.size());
        for (size_t i = 0; i < n; ++i) {
            const int order = a.Order[i].compare(b.Order[i]);
            if (order != 0)
                return order < 0;
        }
        return a.Order.size() < b.Order.size();
    });

    CY.Clear();
    FRowIndex.clear();
    FColumnIndex.clear();
    // Runs before "TOTAL" is appended, so the total has no hash entry and a data key spelled
    // "total" finds its own column. The rows below work the same way.
    for (int i = 0; i < CX.Count(); ++i)
        FColumnIndex.insert(Folded(CX.Strings(i)), i);
    CX.Add(Total);
    for (const TRowKey& row : rows)
        FRowIndex.insert(Folded(row.Key), CY.Add(row.Key));
    CY.Add(Total);

    Grid.SetSize(CX.Count() + yTitle, CY.Count() + xTitle);
    for (int i = 0; i < CX.Count(); ++i)
        Grid.SetCells(yTitle + i, 0, Value(CX.Strings(i)));
    // CY has one entry more than `rows`, so the last pass takes "TOTAL" as its only title. Title
    // parts beyond yTitle are not written, as they would run into the sums.
    for (int i = 0; i < CY.Count(); ++i) {
        // The title parts of the key's innermost level, one per title column.
        const QStringList titles
            = i < int(rows.size()) ? rows[size_t(i)].Parts.Titles : QStringList { Total };
        for (int j = 0; j < int(titles.size()) && j < yTitle; ++j)
            Grid.SetCells(j, xTitle + i, Value(titles[j]));
    }
    FRowParts.clear();
    ++Level;
}

int TCrossTabState::ColumnIndex(const QString& key) const
{
    // The -1 for an unknown key is what Replay tests for.
    return FColumnIndex.value(Folded(key), -1);
}

int TCrossTabState::RowIndex(const QString& key) const
{
    return FRowIndex.value(Folded(key), -1);
}

void TCrossTabState::Replay(const std::function<void(const QString& key)>& missing)
{
    // Prepare put "TOTAL" last in both lists, so the totals are reached by position and not by
    // name.
    const int totalCol = CX.Count() - 1;
    const int totalRow = CY.Count() - 1;
    std::vector<int> rows;
    for (const TCrossRecord& record : Records) {
        // A key that is not there leaves every cell of the record as it is.
        const int col = record.HasColumn ? ColumnIndex(record.Column) : 0;
        if (col < 0) {
            if (missing)
                missing(record.Column);
            continue;
        }
        // All row keys are resolved before a cell changes, otherwise a key missing at an inner
        // level would leave the outer levels already increased. Only the first missing key is
        // reported.
        rows.clear();
        for (const QString& key : record.Rows)
            rows.push_back(RowIndex(key));
        const auto lost = std::find(rows.begin(), rows.end(), -1);
        if (lost != rows.end()) {
            if (missing)
                missing(record.Rows[lost - rows.begin()]);
            continue;
        }
        // An amount of 5 in column "B" with rows "A" and "A#x" adds 5 to both rows, in "B" and in
        // the total column. The total row is filled outside this loop, so it gets 5 and not 10.
        for (const int row : rows) {
            AddToCrossCell(col, row, record.Amount);
            AddToCrossCell(totalCol, row, record.Amount);
        }
        AddToCrossCell(col, totalRow, record.Amount);
        AddToCrossCell(totalCol, totalRow, record.Amount);
    }
}

void TCrossTabState::AddToCrossCell(int col, int row, const Value& value)
{
    Grid.Add(yTitle + col, xTitle + row, value);
}

QString TCrossTabState::CellText(const Value& cell) const
{
    if (cell.IsEmpty())
        return QString();
    if (zFormat.isEmpty())
        return cell.AsString();
    return Format(zFormat, { Value(cell.AsDouble()) });
}

void TCrossTabState::WriteTables(QString& html, const std::function<void()>& newPage) const
{
    Q_ASSERT(SizesFit());
    if (!SizesFit())
        return;
    const QString crlf = QStringLiteral("\r\n");
    const QString emptyContent = QStringLiteral("<p>&nbsp;</p>");
    auto content = [&](const QString& text) { return text.isEmpty() ? emptyContent : text; };
    // Titles are shown as plain text; zFormat applies only to the sums, through CellText.
    auto title = [&](int col, int row) {
        const Value& cell = Grid.Cells(col, row);
        return cell.IsEmpty() ? QString() : cell.AsString();
    };
    bool first = true;
    // The step is the number of value rows in a table: with crRow 5 and one title row, blocks
    // start at 0, 4 and 8. SizesFit, checked above, keeps both steps positive, without which the
    // loops would not end.
    for (int r = 0; r < CY.Count(); r += crRow - xTitle) {
        for (int c = 0; c < CX.Count(); c += crCol - yTitle) {
            if (!first && newPage)
                newPage();
            first = false;
            html += QStringLiteral(
                        "<table style=\"border-collapse: collapse\" bordercolor=\"175591\" border=\"1\" "
                        "width=\"100%\">")
                + crlf;
            html += QStringLiteral("<tr>") + crlf;
            for (int t = 0; t < yTitle; ++t) {
                // yWidth holds MaxTitleParts entries, so title columns beyond that are written
                // without a width.
                const int width = t < MaxTitleParts ? yWidth[size_t(t)] : 0;
                if (width > 0)
                    html += QStringLiteral("<th width=\"") + Decimal(width)
                        + QStringLiteral("\"><p>&nbsp;</p></th>") + crlf;
                else
                    html += QStringLiteral("<th><p>&nbsp;</p></th>") + crlf;
            }
            // With yTitle 1, crCol 5 and c = 4 this writes grid columns 5 to 8. Columns past the
            // grid read as empty and become placeholder cells, so the last table is as wide as the
            // others.
            for (int col = yTitle + c; col <= crCol + c - 1; ++col)
                html += QStringLiteral("<th width=\"") + Decimal(xWidth) + QStringLiteral("\">")
                    + content(title(col, 0)) + QStringLiteral("</th>") + crlf;
            html += QStringLiteral("</tr>") + crlf;
            for (int row = xTitle + r; row <= crRow + r - 1; ++row) {
                html += QStringLiteral("<tr>") + crlf;
                // The title columns are not shifted by `c`, so each column block repeats the row
                // titles.
                for (int t = 0; t < yTitle; ++t)
                    html += QStringLiteral("<th>") + content(title(t, row)) + QStringLiteral("</th>") + crlf;
                for (int col = yTitle + c; col <= crCol + c - 1; ++col)
                    html += QStringLiteral("<td align=\"right\">") + content(CellText(Grid.Cells(col, row)))
                        + QStringLiteral("</td>") + crlf;
                html += QStringLiteral("</tr>") + crlf;
            }
            html += QStringLiteral("</table>") + crlf;
        }
    }
    html += QStringLiteral("</table>") + crlf;
}

} // namespace Tarquil
