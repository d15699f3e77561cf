/*
 * Turns the recorded sheets into an .xlsx file through libxlsxwriter. SaveAs opens a library
 * workbook under a temporary name, has one TWorkbookWriter write the sheets in order, closes it
 * and renames the result over the target. For each sheet, WriteRows walks the rows downwards and
 * joins the records that TSpillReader brings back, the cells still in memory, the row heights, the
 * borders and the merges. KeyOf settles the look of a cell, and TFormats turns each distinct look
 * into one library format. Library errors become ESheetError, on which SaveAs removes the
 * temporary file.
 */
#include "sheetspill.h"
#include "workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <xlsxwriter.h>

namespace Tarquil {

namespace {

// A key left at its defaults stands for the library's default format; an empty name or a size of 0
// leaves that part of the font unset.
struct TFormatKey {
    QString FontName;
    double FontSize = 0;
    bool Bold = false;
    THorzAlign Horz = THorzAlign::General;
    TVertAlign Vert = TVertAlign::Bottom;
    bool Border = false;
    bool operator==(const TFormatKey&) const = default;
};

size_t qHash(const TFormatKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.FontName, k.FontSize, k.Bold, int(k.Horz), int(k.Vert), k.Border);
}

[[noreturn]] void Fail(const QString& fileName, lxw_error error)
{
    throw ESheetError(QStringLiteral("The workbook '%1' cannot be saved: %2")
                          .arg(QDir::toNativeSeparators(fileName), QString::fromUtf8(lxw_strerror(error))));
}

// Hands out one library format per distinct key, shared by all sheets of the workbook. The
// workbook owns the formats and frees them in workbook_close, so the pointers must not be used
// after that. Null means the default format.
class TFormats {
public:
    explicit TFormats(lxw_workbook* workbook)
        : FWorkbook(workbook)
    {
    }

    lxw_format* Get(const TFormatKey& key)
    {
        if (key == TFormatKey())
            return nullptr;
        auto it = FFormats.constFind(key);
        if (it != FFormats.constEnd())
            return *it;
        lxw_format* format = workbook_add_format(FWorkbook);
        if (!key.FontName.isEmpty())
            format_set_font_name(format, key.FontName.toUtf8().constData());
        if (key.FontSize > 0)
            format_set_font_size(format, key.FontSize);
        if (key.Bold)
            format_set_bold(format);
        switch (key.Horz) {
        case THorzAlign::General:
            break;
        case THorzAlign::Left:
            format_set_align(format, LXW_ALIGN_LEFT);
            break;
        case THorzAlign::Center:
            format_set_align(format, LXW_ALIGN_CENTER);
            break;
        case THorzAlign::Right:
            format_set_align(format, LXW_ALIGN_RIGHT);
            break;
        }
        switch (key.Vert) {
        case TVertAlign::Bottom:
            break;
        case TVertAlign::Top:
            format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
            break;
        case TVertAlign::Center:
            format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
            break;
        }
        if (key.Border)
            format_set_border(format, LXW_BORDER_THIN);
        FFormats.insert(key, format);
        return format;
    }

private:
    lxw_workbook* FWorkbook;
    QHash<TFormatKey, lxw_format*> FFormats;
};

} // namespace

// A sheet's moved-out rows read back record by record, in row order.
class TSpillReader {
public:
    // Loads the header of the first record, so Row and Col are valid at once unless AtEnd is true.
    // Without extents the reader is at its end immediately and never touches `spill`, which is
    // null when no sheet moved rows out. The extents are held by reference and must outlive the
    // reader.
    TSpillReader(TSheetSpill* spill, const std::vector<std::pair<qint64, qint64>>& extents)
        : FSpill(spill)
        , FExtents(extents)
    {
        Advance();
    }

    bool AtEnd() const { return FAtEnd; }
    int Row() const { return FRow; }
    int Col() const { return FCol; }
    // The record under the reader over `cell`, with its value when it holds a number or a text.
    void Read(TWorkbook::TCell& cell, bool& isNumber, double& number, std::string& utf8)
    {
        // Undoes the packing in SpillAbove, field by field in the same order and widths. Flags of
        // 47 give bold, (47 >> 1) & 3 = 3 for Right, (47 >> 3) & 3 = 1 for Top, and the set bit 32
        // for a number.
        cell.Given = FGiven;
        cell.Bold = FFlags & 1;
        cell.Horz = THorzAlign((FFlags >> 1) & 3);
        cell.Vert = TVertAlign((FFlags >> 3) & 3);
        isNumber = false;
        utf8.clear();
        if (FGiven & TWorkbook::GivenFontSize) {
            cell.FontSize = Take<double>();
            cell.FontStamp = Take<uint32_t>();
        }
        if (FGiven & TWorkbook::GivenText) {
            cell.Text.clear();
            if (FFlags & 32) {
                isNumber = true;
                number = Take<double>();
            } else {
                const uint32_t size = Take<uint32_t>();
                // Brings the whole text and its closing NUL into the buffer, so that it can be
                // copied in one piece even when it crosses a read.
                Need(size_t(size) + 1);
                utf8.assign(FBuffer.data() + FAt, size);
                FAt += size_t(size) + 1;
            }
        }
        // Moves on to the next record's header. From here Row and Col describe that record, so a
        // caller must take them before it calls Read.
        Advance();
    }

private:
    TSheetSpill* FSpill;
    const std::vector<std::pair<qint64, qint64>>& FExtents;
    size_t FExtent = 0;
    qint64 FOffset = 0; // within the current extent, of what is not yet in the buffer
    std::vector<char> FBuffer;
    size_t FAt = 0, FEnd = 0;
    bool FAtEnd = false;
    int FRow = 0, FCol = 0;
    uint8_t FGiven = 0, FFlags = 0;

    template <typename T> T Take()
    {
        // The records are packed without padding, so a value can start at any address; it is
        // copied out rather than read through a cast pointer.
        Need(sizeof(T));
        T value;
        std::memcpy(&value, FBuffer.data() + FAt, sizeof(T));
        FAt += sizeof(T);
        return value;
    }
    // At least `size` bytes in the buffer from FAt; false at the end of the extents.
    bool Need(size_t size)
    {
        // Unread bytes lie from FAt to FEnd. When too few are left they move to the front and the
        // next block goes behind them: with 3 left and 8 wanted, up to 65536 more are read at
        // position 3. The loop repeats because an extent may end before enough has come in.
        while (FEnd - FAt < size) {
            while (FExtent < FExtents.size() && FOffset == FExtents[FExtent].second) {
                ++FExtent;
                FOffset = 0;
            }
            if (FExtent == FExtents.size()) {
                // Running out with nothing left unread is the normal end, which Advance turns into
                // FAtEnd. Leftover bytes mean that a record was cut short.
                if (FAt == FEnd)
                    return false;
                throw ESheetError(
                    QStringLiteral("The workbook's rows kept in a temporary file are incomplete"));
            }
            if (FEnd > FAt)
                std::memmove(FBuffer.data(), FBuffer.data() + FAt, FEnd - FAt);
            FEnd -= FAt;
            FAt = 0;
            const size_t room = std::max<size_t>(size, 1 << 16);
            if (FBuffer.size() < FEnd + room)
                FBuffer.resize(FEnd + room);
            const size_t take = size_t(std::min<qint64>(FExtents[FExtent].second - FOffset, qint64(room)));
            FSpill->Read(FExtents[FExtent].first + FOffset, FBuffer.data() + FEnd, take);
            FOffset += qint64(take);
            FEnd += take;
        }
        return true;
    }
    void Advance()
    {
        // One byte is enough to tell a further record from the end; the Take calls below fetch the
        // rest of the header themselves.
        if (!Need(1)) {
            FAtEnd = true;
            return;
        }
        FRow = Take<int32_t>();
        FCol = Take<uint16_t>();
        FGiven = Take<uint8_t>();
        FFlags = Take<uint8_t>();
    }
};

class TWorkbookWriter {
public:
    TWorkbookWriter(lxw_workbook* workbook, const QString& fileName, TSheetSpill* spill)
        : FWorkbook(workbook)
        , FFileName(fileName)
        , FFormats(workbook)
        , FSpill(spill)
    {
    }

    void Write(const TWorkbook::TSheet& sheet, bool active)
    {
        // A sheet that moved rows out streams them: the library then holds one row at a time.
        FWorkbook->options.constant_memory = sheet.Spilled.empty() ? LXW_FALSE : LXW_TRUE;
        // The library takes the streaming option over into the sheet when the sheet is made, so
        // the option has to be set before this call. A null result means the sheet was refused,
        // for instance for its name.
        lxw_worksheet* ws = workbook_add_worksheet(FWorkbook, sheet.Name.toUtf8().constData());
        if (!ws)
            Fail(FFileName, LXW_ERROR_PARAMETER_VALIDATION);
        if (active)
            worksheet_activate(ws);
        PageSetUp(ws, sheet);
        for (auto it = sheet.ColumnWidths.begin(); it != sheet.ColumnWidths.end(); ++it)
            Check(worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()), it.value(), nullptr));
        WriteRows(ws, sheet);
        for (const TWorkbook::TPicture& p : sheet.Pictures) {
            lxw_image_options options {};
            // Pictures are anchored at the first cell with an offset in whole pixels: a Left of
            // 104.25 points becomes 139. A negative position becomes 0.
            options.x_offset = int32_t(std::lround(std::max(0.0, p.Rect.Left) / 0.75));
            options.y_offset = int32_t(std::lround(std::max(0.0, p.Rect.Top) / 0.75));
            // The scale is relative to the picture's own pixels: 300 points are 400 pixels, so a
            // picture 200 pixels wide gets a scale of 2.
            options.x_scale = p.Rect.Width / 0.75 / p.Pixels.width();
            options.y_scale = p.Rect.Height / 0.75 / p.Pixels.height();
            options.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
            Check(worksheet_insert_image_buffer_opt(ws, 0, 0,
                reinterpret_cast<const unsigned char*>(p.Png.constData()), size_t(p.Png.size()), &options));
        }
    }

private:
    lxw_workbook* FWorkbook;
    QString FFileName;
    TFormats FFormats;
    TSheetSpill* FSpill;

    // A cell of the row being written: stored (moved out, in memory, or both) or made by a range.
    struct TRowCell {
        int Col = 0;
        // False for a cell that only a border or a merge brings into the row; such a cell has no
        // settings or value of its own.
        bool Exists = false;
        TWorkbook::TCell Cell;
        bool IsNumber = false;
        double Number = 0;
        std::string Utf8;
    };
    // A merge that covers the row being written. Its format is filled in on its first row, once
    // the cells there are known, and serves the rows below.
    struct TActiveMerge {
        TCellRange Range;
        lxw_format* Format = nullptr;
    };

    void Check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            Fail(FFileName, error);
    }

    // Rows in order, as the library's streaming mode needs them: row height, merges that start
    // there, then the row's cells column by column.
    void WriteRows(lxw_worksheet* ws, const TWorkbook::TSheet& sheet)
    {
        constexpr qint64 None = std::numeric_limits<qint64>::max();
        TSpillReader spill(FSpill, sheet.Spilled);
        auto memory = sheet.Rows.begin();
        auto height = sheet.RowHeights.begin();
        std::vector<TCellRange> borders(sheet.Borders.begin(), sheet.Borders.end());
        std::vector<TCellRange> merges(sheet.Merges.begin(), sheet.Merges.end());
        // Sorted by first row, borders and merges can be consumed with an index that only moves
        // forward, like the other sources.
        const auto byTop = [](const TCellRange& a, const TCellRange& b) { return a.Top < b.Top; };
        std::stable_sort(borders.begin(), borders.end(), byTop);
        std::stable_sort(merges.begin(), merges.end(), byTop);
        size_t nextBorder = 0, nextMerge = 0;
        std::vector<TCellRange> activeBorders;
        std::vector<TActiveMerge> activeMerges;
        std::vector<TRowCell> cells;
        std::vector<int> columns;
        qint64 row = -1;
        // Each turn picks the smallest row that any source has next, so empty stretches are
        // skipped. Active borders or merges also ask for the row right after the last. Cells in
        // rows 0 and 500 with a border over rows 3-4 give turns for 0, 3, 4, 5 and 500; on 5 the
        // finished border is dropped.
        for (;;) {
            qint64 next = None;
            if (!spill.AtEnd())
                next = std::min<qint64>(next, spill.Row());
            if (memory != sheet.Rows.end())
                next = std::min<qint64>(next, memory->first);
            if (height != sheet.RowHeights.end())
                next = std::min<qint64>(next, height.key());
            if (nextBorder < borders.size())
                next = std::min<qint64>(next, borders[nextBorder].Top);
            if (nextMerge < merges.size())
                next = std::min<qint64>(next, merges[nextMerge].Top);
            if (!activeBorders.empty() || !activeMerges.empty())
                next = std::min<qint64>(next, row + 1);
            if (next == None)
                break;
            row = next;
            std::erase_if(activeBorders, [&](const TCellRange& r) { return r.Bottom < row; });
            std::erase_if(activeMerges, [&](const TActiveMerge& m) { return m.Range.Bottom < row; });
            for (; nextBorder < borders.size() && borders[nextBorder].Top == row; ++nextBorder)
                activeBorders.push_back(borders[nextBorder]);
            if (height != sheet.RowHeights.end() && height.key() == row) {
                Check(worksheet_set_row(ws, lxw_row_t(row), height.value(), nullptr));
                ++height;
            }
            const size_t firstNewMerge = activeMerges.size();
            for (; nextMerge < merges.size() && merges[nextMerge].Top == row; ++nextMerge) {
                const TCellRange& m = merges[nextMerge];
                // Registered without a format, the library writes none of its cells: this loop does.
                Check(worksheet_merge_range(ws, lxw_row_t(m.Top), lxw_col_t(m.Left), lxw_row_t(m.Bottom),
                    lxw_col_t(m.Right), "", nullptr));
                activeMerges.push_back({ m, nullptr });
            }

            // The row's stored cells: moved out ones with their later changes over them.
            cells.clear();
            TWorkbook::TCell scratch;
            while (!spill.AtEnd() && spill.Row() == row) {
                TRowCell c;
                // Taken before Read, which moves the reader on to the next record.
                c.Col = spill.Col();
                c.Exists = true;
                spill.Read(c.Cell, c.IsNumber, c.Number, c.Utf8);
                cells.push_back(std::move(c));
            }
            size_t matched = 0;
            // Both lists are in column order, so one pass matches them. With moved-out columns 0,
            // 1 and 2 and changes for 1 and 5, column 1 is patched in place and 5 is appended. The
            // matching stops at this count because appended cells lie behind it; the merge below
            // then restores column order.
            const size_t spilled = cells.size();
            if (memory != sheet.Rows.end() && memory->first == row) {
                for (const TWorkbook::TStoredCell& stored : memory->second) {
                    while (matched < spilled && cells[matched].Col < stored.Col)
                        ++matched;
                    if (matched < spilled && cells[matched].Col == stored.Col) {
                        Patch(cells[matched], stored.Cell);
                    } else {
                        TRowCell c;
                        c.Col = stored.Col;
                        c.Exists = true;
                        Patch(c, stored.Cell);
                        cells.push_back(std::move(c));
                    }
                }
                ++memory;
            }
            if (cells.size() > spilled)
                std::inplace_merge(cells.begin(), cells.begin() + qsizetype(spilled), cells.end(),
                    [](const TRowCell& a, const TRowCell& b) { return a.Col < b.Col; });

            // Cells that only a border or a merge makes.
            columns.clear();
            for (const TCellRange& r : activeBorders)
                for (int col = r.Left; col <= r.Right; ++col)
                    columns.push_back(col);
            for (const TActiveMerge& m : activeMerges)
                for (int col = m.Range.Left; col <= m.Range.Right; ++col)
                    columns.push_back(col);
            if (!columns.empty()) {
                // Borders may overlap each other and the merges, so repeated columns are removed;
                // otherwise a cell would be made and written twice.
                std::sort(columns.begin(), columns.end());
                columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
                const size_t stored = cells.size();
                size_t at = 0;
                for (int col : columns) {
                    while (at < stored && cells[at].Col < col)
                        ++at;
                    if (at < stored && cells[at].Col == col)
                        continue;
                    TRowCell c;
                    c.Col = col;
                    cells.push_back(std::move(c));
                }
                if (cells.size() > stored)
                    std::inplace_merge(cells.begin(), cells.begin() + qsizetype(stored), cells.end(),
                        [](const TRowCell& a, const TRowCell& b) { return a.Col < b.Col; });
            }

            // A merge takes the format of its top left cell, for every cell it covers.
            for (size_t i = firstNewMerge; i < activeMerges.size(); ++i) {
                TActiveMerge& m = activeMerges[i];
                // The merge's own columns were added above, so this finds its left column exactly
                // and never the end. This has to run before the cells are written, since they may
                // take the merge's format.
                const auto top = std::lower_bound(cells.begin(), cells.end(), m.Range.Left,
                    [](const TRowCell& c, int col) { return c.Col < col; });
                m.Format = FFormats.Get(KeyOf(sheet, int(row), m.Range.Left,
                    top->Exists ? &top->Cell : nullptr, InBorder(activeBorders, m.Range.Left)));
            }
            for (TRowCell& c : cells)
                WriteCell(ws, sheet, int(row), c, activeBorders, activeMerges);
        }
    }

    // Lays over the cell only what the change marks as given. Over an empty row cell it yields the
    // stored cell itself, so rows that were never moved out take the same path.
    static void Patch(TRowCell& c, const TWorkbook::TCell& change)
    {
        if (change.Given & TWorkbook::GivenText) {
            c.Cell.Text = change.Text;
            // A new text replaces a moved-out value of either kind: a number empties Utf8, and a
            // text clears IsNumber, after which Number is ignored. An empty text leaves neither,
            // so the cell is written without a value.
            c.IsNumber = TWorkbook::IsNumberText(change.Text, &c.Number);
            c.Utf8 = c.IsNumber ? std::string() : change.Text.toStdString();
        }
        if (change.Given & TWorkbook::GivenBold)
            c.Cell.Bold = change.Bold;
        if (change.Given & TWorkbook::GivenFontSize) {
            c.Cell.FontSize = change.FontSize;
            c.Cell.FontStamp = change.FontStamp;
        }
        if (change.Given & TWorkbook::GivenHorz)
            c.Cell.Horz = change.Horz;
        if (change.Given & TWorkbook::GivenVert)
            c.Cell.Vert = change.Vert;
        c.Cell.Given |= change.Given;
    }

    // Tests columns alone, because the list holds just the borders that cover the current row.
    static bool InBorder(const std::vector<TCellRange>& borders, int col)
    {
        for (const TCellRange& r : borders)
            if (col >= r.Left && col <= r.Right)
                return true;
        return false;
    }

    void WriteCell(lxw_worksheet* ws, const TWorkbook::TSheet& sheet, int row, const TRowCell& c,
        const std::vector<TCellRange>& borders, const std::vector<TActiveMerge>& merges)
    {
        const bool border = InBorder(borders, c.Col);
        const bool exists = c.Exists || border;
        // MergeRange keeps merges from overlapping, so at most one of them matches.
        const TActiveMerge* merge = nullptr;
        for (const TActiveMerge& m : merges)
            if (c.Col >= m.Range.Left && c.Col <= m.Range.Right)
                merge = &m;
        lxw_format* format
            = exists ? FFormats.Get(KeyOf(sheet, row, c.Col, c.Exists ? &c.Cell : nullptr, border)) : nullptr;
        // Covered means any cell of the merge but its top left one. A covered cell keeps a format
        // of its own, such as one with a border, and takes the merge's format when it has none.
        const bool covered = merge && (row != merge->Range.Top || c.Col != merge->Range.Left);
        if (merge && (covered || !exists))
            format = format ? format : merge->Format;
        const bool hasText
            = c.Exists && (c.Cell.Given & TWorkbook::GivenText) && (c.IsNumber || !c.Utf8.empty());
        // The value of a covered cell is dropped here, whatever was stored. A cell with neither a
        // value nor a format is not written at all.
        if (!hasText || covered) {
            if (format)
                Check(worksheet_write_blank(ws, lxw_row_t(row), lxw_col_t(c.Col), format));
        } else if (c.IsNumber) {
            Check(worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(c.Col), c.Number, format));
        } else {
            Check(worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(c.Col), c.Utf8.c_str(), format));
        }
    }

    static TFormatKey KeyOf(
        const TWorkbook::TSheet& sheet, int row, int col, const TWorkbook::TCell* cell, bool border)
    {
        TFormatKey key;
        uint32_t sizeStamp = 0;
        // The fonts are in the order of the calls, so the last range that holds the cell decides,
        // for name and size separately.
        for (const TWorkbook::TRangeFont& f : sheet.Fonts) {
            if (!f.Range.Contains(row, col))
                continue;
            if (!f.Name.isEmpty())
                key.FontName = f.Name;
            if (f.Size > 0) {
                key.FontSize = f.Size;
                sizeStamp = f.Stamp;
            }
        }
        if (cell) {
            // Stamps rise with each font call, so the larger one is the later. A range size of 12
            // at stamp 3 gives way to a cell size of 9 at stamp 4, and a range size of 14 at stamp
            // 5 replaces both. Without a range size the stamp stays 0 and the cell's size wins.
            if ((cell->Given & TWorkbook::GivenFontSize) && cell->FontStamp > sizeStamp)
                key.FontSize = cell->FontSize;
            key.Bold = cell->Bold;
            key.Horz = cell->Horz;
            key.Vert = cell->Vert;
        }
        key.Border = border;
        return key;
    }

    static void PageSetUp(lxw_worksheet* ws, const TWorkbook::TSheet& sheet)
    {
        if (sheet.Orientation == TPageOrientation::Landscape)
            worksheet_set_landscape(ws);
        if (sheet.PrintScale != 100)
            worksheet_set_print_scale(ws, uint16_t(sheet.PrintScale));
        if (sheet.CenterHorizontally)
            worksheet_center_horizontally(ws);
        if (sheet.CenterVertically)
            worksheet_center_vertically(ws);
        // Margins are kept in points, 72 to the inch: the default 50.4 becomes 0.7.
        const auto inches = [&](TSheetMargin m) { return sheet.Margins[size_t(m)] / 72; };
        worksheet_set_margins(ws, inches(TSheetMargin::Left), inches(TSheetMargin::Right),
            inches(TSheetMargin::Top), inches(TSheetMargin::Bottom));
        // Header and footer margins have no call of their own without a header text; 0 is a valid margin.
        ws->margin_header = inches(TSheetMargin::Header);
        ws->margin_footer = inches(TSheetMargin::Footer);
    }
};

void TWorkbook::SaveAs(const QString& fileName)
{
    const QFileInfo target(fileName);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw ESheetError(QStringLiteral("The workbook '%1' cannot be saved: the folder does not exist")
                              .arg(QDir::toNativeSeparators(fileName)));
    // The new file is written beside the target and takes its place only when complete.
    const QString partName = folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".")
        + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part");
    // The library opens files by a plain byte name, so the name is put into the system's file name
    // encoding. Messages name the target, not this temporary file.
    const QByteArray encodedPart = QFile::encodeName(partName);
    lxw_workbook* workbook = workbook_new(encodedPart.constData());
    if (!workbook) {
        QFile::remove(partName);
        Fail(fileName, LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    try {
        TWorkbookWriter writer(workbook, fileName, FSpill.get());
        for (int i = 0; i < FSheets.size(); ++i)
            writer.Write(FSheets[i], i == FActive);
    } catch (...) {
        // Closing is what frees the workbook, and it can still write the part file, so the removal
        // comes after it. The writer with its format pointers is already gone by this point.
        workbook_close(workbook);
        QFile::remove(partName);
        throw;
    }
    // The file is put together here, so a full disk may only show up now. The workbook is freed
    // even on an error and must not be closed again.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        QFile::remove(partName);
        Fail(fileName, error);
    }
    const QByteArray encodedTarget = QFile::encodeName(target.absoluteFilePath());
    // The C rename replaces an existing file on POSIX systems, which QFile::rename refuses to do.
    // Both names are in the same folder, so nothing has to be copied between file systems, and
    // after a failure the old file is still there.
    if (std::rename(encodedPart.constData(), encodedTarget.constData()) != 0) {
        QFile::remove(partName);
        throw ESheetError(
            QStringLiteral("The workbook '%1' cannot be saved: it cannot replace the file there")
                .arg(QDir::toNativeSeparators(fileName)));
    }
}

} // namespace Tarquil
