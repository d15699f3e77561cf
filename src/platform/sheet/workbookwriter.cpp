/*
 * Writes the sheets that a TWorkbook holds in memory to an .xlsx file through libxlsxwriter.
 * SaveAs opens a library workbook on a temporary file, and TWorkbookWriter copies the sheets into
 * it one by one: page setup, sizes, merges, cells, then pictures. The look of a cell is first
 * gathered into a TFormatKey, which TFormats turns into a shared library format. An error code
 * passed to Check becomes an ESheetError; SaveAs then closes the workbook, removes the temporary
 * file and lets the exception go on.
 */
#include "workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <xlsxwriter.h>

namespace Tarquil {

namespace {

// The defaults stand for a cell without any format, so they must match what the library gives such
// a cell. A new property must be added here and applied in TFormats::Get: looks that differ only
// in something the key lacks would share one format.
struct TFormatKey {
    QString FontName;
    double FontSize = 0;
    bool Bold = false;
    THorzAlign Horz = THorzAlign::General;
    TVertAlign Vert = TVertAlign::Bottom;
    bool Border = false;
    bool operator==(const TFormatKey&) const = default;
};

// QHash finds this by argument-dependent lookup. It may use only fields that operator== compares,
// so that equal keys have equal hashes.
size_t qHash(const TFormatKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.FontName, k.FontSize, k.Bold, int(k.Horz), int(k.Vert), k.Border);
}

[[noreturn]] void Fail(const QString& fileName, lxw_error error)
{
    throw ESheetError(QStringLiteral("The workbook '%1' cannot be saved: %2")
                          .arg(QDir::toNativeSeparators(fileName), QString::fromUtf8(lxw_strerror(error))));
}

class TFormats {
public:
    explicit TFormats(lxw_workbook* workbook)
        : FWorkbook(workbook)
    {
    }

    lxw_format* Get(const TFormatKey& key)
    {
        // A null format is the library's default look; Write also relies on it to tell that an
        // empty cell needs no record.
        if (key == TFormatKey())
            return nullptr;
        auto it = FFormats.constFind(key);
        if (it != FFormats.constEnd())
            return *it;
        // Made once per distinct key: two hundred cells that are only bold share one format. The
        // workbook owns it and frees it in workbook_close, so it is not deleted here.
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
        // format_set_align serves both directions and the constant decides which is set, so this
        // call leaves the horizontal alignment from above in place.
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

class TWorkbookWriter {
public:
    TWorkbookWriter(lxw_workbook* workbook, const QString& fileName)
        : FWorkbook(workbook)
        , FFileName(fileName)
        , FFormats(workbook)
    {
    }

    void Write(const TWorkbook::TSheet& sheet, bool active)
    {
        lxw_worksheet* ws = workbook_add_worksheet(FWorkbook, sheet.Name.toUtf8().constData());
        // The library returns null without an error code, for instance for a name that is too long
        // or already used, so a parameter error is reported.
        if (!ws)
            Fail(FFileName, LXW_ERROR_PARAMETER_VALIDATION);
        if (active)
            worksheet_activate(ws);
        PageSetUp(ws, sheet);
        for (auto it = sheet.ColumnWidths.begin(); it != sheet.ColumnWidths.end(); ++it)
            Check(worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()), it.value(), nullptr));
        for (auto it = sheet.RowHeights.begin(); it != sheet.RowHeights.end(); ++it)
            Check(worksheet_set_row(ws, lxw_row_t(it.key()), it.value(), nullptr));
        // Merges first: they fill their cells with blanks that the cells' own formats then replace.
        for (const TCellRange& m : sheet.Merges) {
            const auto top = sheet.Cells.constFind(TWorkbook::Key(m.Top, m.Left));
            // The whole merged area takes the look of its top left cell. When that cell is not
            // stored, the range fonts alone decide.
            lxw_format* format
                = FFormats.Get(KeyOf(sheet, m.Top, m.Left, top == sheet.Cells.constEnd() ? nullptr : &*top));
            Check(worksheet_merge_range(ws, lxw_row_t(m.Top), lxw_col_t(m.Left), lxw_row_t(m.Bottom),
                lxw_col_t(m.Right), "", format));
        }
        // A merged area shows the value of its top left cell only.
        QSet<qint64> covered;
        // The keys of one row are consecutive, so each row of a merge is one run in the sorted
        // map. With N columns per sheet, rows 1-2 and columns 1-2 give N+1 to N+2 and 2N+1 to
        // 2N+2; N+1 is the top left cell and stays out of the set.
        for (const TCellRange& m : sheet.Merges)
            for (int row = m.Top; row <= m.Bottom && !sheet.Cells.isEmpty(); ++row)
                for (auto it = sheet.Cells.lowerBound(TWorkbook::Key(row, m.Left));
                     it != sheet.Cells.end() && it.key() <= TWorkbook::Key(row, m.Right); ++it)
                    if (it.key() != TWorkbook::Key(m.Top, m.Left))
                        covered.insert(it.key());
        for (auto it = sheet.Cells.begin(); it != sheet.Cells.end(); ++it) {
            // Undoes TWorkbook::Key: with N columns per sheet, key 2N+3 is row 2, column 3, both
            // counted from 0.
            const int row = int(it.key() / SheetMaxColumns);
            const int col = int(it.key() % SheetMaxColumns);
            lxw_format* format = FFormats.Get(KeyOf(sheet, row, col, &*it));
            double number = 0;
            // A covered cell loses its text but keeps its own format, for instance a border.
            // Without a format nothing is written, and the blank from the merge remains.
            if (it->Text.isEmpty() || covered.contains(it.key())) {
                if (format)
                    Check(worksheet_write_blank(ws, lxw_row_t(row), lxw_col_t(col), format));
            } else if (TWorkbook::IsNumberText(it->Text, &number)) {
                Check(worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), number, format));
            } else {
                Check(worksheet_write_string(
                    ws, lxw_row_t(row), lxw_col_t(col), it->Text.toUtf8().constData(), format));
            }
        }
        for (const TWorkbook::TPicture& p : sheet.Pictures) {
            lxw_image_options options {};
            // Pictures are anchored at the first cell and moved by pixel offsets. Rect is in
            // points and a pixel at 96 dpi is 0.75 point, so a Left of 75 gives 100 pixels;
            // negative positions become 0.
            options.x_offset = int32_t(std::lround(std::max(0.0, p.Rect.Left) / 0.75));
            options.y_offset = int32_t(std::lround(std::max(0.0, p.Rect.Top) / 0.75));
            // The scale is the wanted size over the picture's own pixels: 150 points are 200
            // pixels, so a picture 100 pixels wide gets scale 2.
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

    void Check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            Fail(FFileName, error);
    }

    static TFormatKey KeyOf(const TWorkbook::TSheet& sheet, int row, int col, const TWorkbook::TCell* cell)
    {
        TFormatKey key;
        // Later ranges win, separately for name and size: Arial 10 on a block followed by size 14
        // on its first row makes that row Arial 14.
        for (const TWorkbook::TRangeFont& f : sheet.Fonts) {
            if (!f.Range.Contains(row, col))
                continue;
            if (!f.Name.isEmpty())
                key.FontName = f.Name;
            if (f.Size > 0)
                key.FontSize = f.Size;
        }
        if (cell) {
            // The cell's own size is applied after the ranges and so overrides them; 0 leaves
            // theirs in force.
            if (cell->FontSize > 0)
                key.FontSize = cell->FontSize;
            key.Bold = cell->Bold;
            key.Horz = cell->Horz;
            key.Vert = cell->Vert;
            key.Border = cell->Border;
        }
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
        // Margins are indexed by the enum value, so the order of TSheetMargin and of the array
        // must agree. 72 points make an inch: 50.4 becomes 0.7.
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
    const QByteArray encodedPart = QFile::encodeName(partName);
    lxw_workbook* workbook = workbook_new(encodedPart.constData());
    if (!workbook) {
        QFile::remove(partName);
        Fail(fileName, LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    // The writer lives only inside this block because its cached formats belong to the workbook,
    // which workbook_close frees.
    try {
        TWorkbookWriter writer(workbook, fileName);
        for (int i = 0; i < FSheets.size(); ++i)
            writer.Write(FSheets[i], i == FActive);
    } catch (...) {
        // Closing frees the workbook but also writes the file, so the removal has to come after
        // it. The result is ignored in favour of the exception already under way.
        workbook_close(workbook);
        QFile::remove(partName);
        throw;
    }
    // The library assembles and writes the file here, so disk errors show up only now.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        QFile::remove(partName);
        Fail(fileName, error);
    }
    const QByteArray encodedTarget = QFile::encodeName(target.absoluteFilePath());
    // Both names are in one folder, so this is a rename within a directory and not a copy.
    if (std::rename(encodedPart.constData(), encodedTarget.constData()) != 0) {
        QFile::remove(partName);
        throw ESheetError(
            QStringLiteral("The workbook '%1' cannot be saved: it cannot replace the file there")
                .arg(QDir::toNativeSeparators(fileName)));
    }
}

} // namespace Tarquil
