/*
 * Records what each call sets on a list of sheets, so that SaveAs can turn it into a file later.
 * The setters check their arguments and then act on the active sheet. Fonts, borders and merges
 * are kept as lists of ranges, while cell settings go through Cell, which finds or makes the
 * stored cell. When a sheet holds enough cells, Cell has SpillAbove pack its earlier rows into one
 * spill shared by all sheets. The rising FStamp orders the font sizes given to ranges and cells,
 * so that the later call wins.
 */
#include "workbook.h"

#include "platform/rtl/floattext.h"
#include "sheetspill.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace Tarquil {

namespace {

constexpr int MaxTextLength = 32767;

QString Number(double value)
{
    return FloatToStr(value);
}

// The indexes are 0-based but the message counts from 1. They become doubles before the 1 is
// added, so the largest int does not overflow on its way into the text.
void CheckCell(int row, int col)
{
    if (row < 0 || row >= SheetMaxRows || col < 0 || col >= SheetMaxColumns)
        throw ESheetError(QStringLiteral("Cell row %1, column %2 is outside the sheet")
                              .arg(Number(double(row) + 1), Number(double(col) + 1)));
}

// Both bounds are allowed values. The finite test is needed because a NaN compares false with
// `low` and `high` alike and would otherwise pass.
void CheckValue(double value, double low, double high, const char* what)
{
    if (!std::isfinite(value) || value < low || value > high)
        throw ESheetError(QStringLiteral("%1 %2 is outside %3 to %4")
                              .arg(QString::fromLatin1(what), Number(value), Number(low), Number(high)));
}

void CheckFontSize(double size)
{
    CheckValue(size, 1, 409, "Font size");
}

// The spreadsheet program's rules for sheet names.
void CheckSheetName(const QString& name)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    bool bad = name.isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\'');
    for (const QChar c : name)
        bad = bad || forbidden.contains(c);
    if (bad)
        throw ESheetError(QStringLiteral("'%1' is not a valid sheet name").arg(name));
}

} // namespace

// Active() indexes FSheets without a check, so there must be a sheet from the start; DeleteSheet
// refuses to remove the last one.
TWorkbook::TWorkbook()
{
    AddSheet();
}

TWorkbook::~TWorkbook() = default;

size_t TWorkbook::HeldCells() const
{
    size_t cells = 0;
    for (const TSheet& sheet : FSheets)
        cells += sheet.CellCount;
    return cells;
}

// The two formulas meet at width 1, where both give 12 pixels. A width of 8.43 gives int(59.51) +
// 5 = 64, and 0.5 gives int(6.5) = 6.
int TWorkbook::ColumnPixels(double width)
{
    if (width < 1)
        return int(width * 12 + 0.5);
    return int(width * 7 + 0.5) + 5;
}

namespace {

// True when `text` is FloatToStr's plain form of a number of at most 15 significant digits: "-"
// or nothing, the integer digits without a leading zero (at most 15), then the decimal separator
// and digits without a trailing zero, at least 0.0001 away from zero. Every such number reads to
// a double that FloatToStr writes back as the same text, so no text need be made to check it.
bool IsPlainNumberText(QStringView text, QChar separator)
{
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype n = text.size();
    qsizetype i = n > 0 && text[0] == u'-' ? 1 : 0;
    const qsizetype integerStart = i;
    while (i < n && digit(text[i]))
        ++i;
    const qsizetype integerDigits = i - integerStart;
    if (integerDigits == 0 || integerDigits > 15 || (integerDigits > 1 && text[integerStart] == u'0'))
        return false;
    const bool zero = text[integerStart] == u'0';
    if (i == n)
        return !(zero && integerStart > 0); // "-0" is left to the full check
    // Refuses a text like "1.50", which would be written back as "1.5". That the last digit is not
    // zero also ends the loop over leading zeros below within the text.
    if (text[i] != separator || text[n - 1] == u'0')
        return false;
    const qsizetype fractionStart = ++i;
    while (i < n && digit(text[i]))
        ++i;
    const qsizetype fractionDigits = i - fractionStart;
    if (i != n || fractionDigits == 0)
        return false;
    if (!zero)
        return integerDigits + fractionDigits <= 15;
    // Zeros right after the separator are not significant digits. With a point as separator,
    // "0.00012" has three and passes, while "0.00001" has four and is left to the full check.
    qsizetype leadingZeros = 0;
    while (text[fractionStart + leadingZeros] == u'0')
        ++leadingZeros;
    return leadingZeros <= 3 && fractionDigits - leadingZeros <= 15;
}

} // namespace

// A text counts as a number only when writing the number back gives the same text, so "1.50" stays
// text and keeps its last zero. The shape test spares common numbers that second conversion. On
// false, `value` keeps what it held.
bool TWorkbook::IsNumberText(const QString& text, double* value)
{
    double v = 0;
    if (text.isEmpty() || !TryStrToFloat(text, v) || !std::isfinite(v))
        return false;
    if (!IsPlainNumberText(text, FormatSettings().DecimalSeparator) && FloatToStr(v) != text)
        return false;
    if (value)
        *value = v;
    return true;
}

QString TWorkbook::SheetName(int sheet) const
{
    CheckSheet(sheet);
    return FSheets[sheet].Name;
}

void TWorkbook::CheckSheet(int sheet) const
{
    if (sheet < 0 || sheet >= FSheets.size())
        throw ESheetError(QStringLiteral("There is no sheet %1").arg(Number(double(sheet) + 1)));
}

void TWorkbook::AddSheet()
{
    // A fresh name that no sheet uses, as the spreadsheet program gives one.
    QString name;
    // The counter only moves forward, so the number of a deleted sheet is not given out again.
    // Case is ignored: a lone "Sheet1" renamed to "sheet2" makes the next new one "Sheet3".
    for (;;) {
        name = QStringLiteral("Sheet") + Number(FNextSheetNumber++);
        bool used = false;
        for (const TSheet& s : FSheets)
            used = used || s.Name.compare(name, Qt::CaseInsensitive) == 0;
        if (!used)
            break;
    }
    TSheet sheet;
    sheet.Name = name;
    FSheets.append(std::move(sheet));
    FActive = int(FSheets.size()) - 1;
}

void TWorkbook::DeleteSheet(int sheet)
{
    CheckSheet(sheet);
    if (FSheets.size() == 1)
        throw ESheetError(QStringLiteral("A workbook must keep at least one sheet"));
    FSheets.removeAt(sheet);
    // Keeps the same sheet active when one before it goes: active 2 becomes 1 when sheet 0 is
    // deleted. Deleting the active sheet activates its left neighbour, or the new first sheet when
    // it stood at index 0.
    if (FActive >= sheet && FActive > 0)
        --FActive;
}

void TWorkbook::SetSheetName(int sheet, const QString& name)
{
    CheckSheet(sheet);
    CheckSheetName(name);
    for (int i = 0; i < FSheets.size(); ++i)
        if (i != sheet && FSheets[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            throw ESheetError(QStringLiteral("A sheet named '%1' already exists").arg(name));
    FSheets[sheet].Name = name;
}

void TWorkbook::ActivateSheet(int sheet)
{
    CheckSheet(sheet);
    FActive = sheet;
}

void TWorkbook::SetRangeFontName(const QString& range, const QString& name)
{
    if (name.isEmpty() || name.size() > 128)
        throw ESheetError(QStringLiteral("'%1' is not a valid font name").arg(name));
    // Size 0 leaves sizes alone. The order of the list matters: KeyOf walks it from the front and
    // lets later entries win.
    Active().Fonts.append({ ParseRange(range), name, 0, ++FStamp });
}

void TWorkbook::SetRangeFontSize(const QString& range, double size)
{
    const TCellRange r = ParseRange(range);
    CheckFontSize(size);
    // A size given to a cell before stays below the range's newer one (by their stamps).
    Active().Fonts.append({ r, QString(), size, ++FStamp });
}

void TWorkbook::SetRangeRowHeight(const QString& range, double points)
{
    const TCellRange r = ParseRange(range);
    CheckValue(points, 0, 409, "Row height");
    for (int row = r.Top; row <= r.Bottom; ++row)
        Active().RowHeights[row] = points;
}

void TWorkbook::SetOrientation(TPageOrientation orientation)
{
    Active().Orientation = orientation;
}

void TWorkbook::SetPrintScale(int percent)
{
    CheckValue(percent, 10, 400, "Print scale");
    Active().PrintScale = percent;
}

void TWorkbook::SetCenterHorizontally(bool on)
{
    Active().CenterHorizontally = on;
}

void TWorkbook::SetCenterVertically(bool on)
{
    Active().CenterVertically = on;
}

void TWorkbook::SetMargin(TSheetMargin margin, double points)
{
    // The file format keeps margins in inches; the program takes up to 49 inches.
    CheckValue(points, 0, 49 * 72, "Margin");
    Active().Margins[size_t(margin)] = points;
}

// Finds the cell or inserts it in column order. An insert can shift or reallocate the row's
// vector, and a later call for a row further down can move this row out, so callers fill the cell
// at once and keep no reference.
TWorkbook::TCell& TWorkbook::Cell(int row, int col)
{
    CheckCell(row, col);
    TSheet& sheet = Active();
    // With ten values a row written left to right, rows 0 to 101 and four cells of row 102 make
    // 1024. The next cell of row 102 then moves rows 0 to 101 out and leaves 4 in memory. Cells of
    // rows before SpilledRows are changes and trigger nothing.
    if (sheet.CellCount >= SpillCells && row > sheet.SpilledRows)
        SpillAbove(row);
    // Rows and cells mostly come in order: the last row, the end of a row.
    TRowCells* cells = nullptr;
    if (!sheet.Rows.empty() && sheet.Rows.rbegin()->first == row) {
        cells = &sheet.Rows.rbegin()->second;
    } else {
        const size_t width = sheet.Rows.empty() ? 0 : sheet.Rows.rbegin()->second.size();
        const auto [at, made] = sheet.Rows.try_emplace(row);
        cells = &at->second;
        if (made)
            cells->reserve(width);
    }
    auto at = cells->end();
    if (!cells->empty() && cells->back().Col >= col) {
        // The last stored column is at or beyond `col`, so the search stops on a real element and
        // `at` can be read without an end test.
        at = std::lower_bound(cells->begin(), cells->end(), col,
            [](const TStoredCell& c, int column) { return c.Col < column; });
        if (at->Col == col)
            return at->Cell;
    }
    ++sheet.CellCount;
    return cells->insert(at, TStoredCell { col, {} })->Cell;
}

// Packs the rows from SpilledRows up to but not including `row` into one block. Changes to rows
// moved out earlier lie before `first` and stay in memory until SaveAs lays them over the records.
void TWorkbook::SpillAbove(int row)
{
    TSheet& sheet = Active();
    auto first = sheet.Rows.lower_bound(sheet.SpilledRows);
    const auto last = sheet.Rows.lower_bound(row);
    // Set even when there is nothing to move: from here on a cell above `row` is kept as a change,
    // and further cells of `row` itself no longer lead here.
    sheet.SpilledRows = row;
    if (first == last)
        return;
    if (!FSpill)
        FSpill = std::make_unique<TSheetSpill>();
    // Record: row, column, what is given, bold and alignments, then the size with its stamp and
    // the value (a number, or UTF-8 text ended by a NUL) when given.
    std::string records;
    TSpillWriter out(records);
    for (auto r = first; r != last; ++r) {
        for (const TStoredCell& stored : r->second) {
            const TCell& cell = stored.Cell;
            out.Put(int32_t(r->first));
            out.Put(uint16_t(stored.Col));
            out.Put(cell.Given);
            double number = 0;
            const bool isNumber = (cell.Given & GivenText) && IsNumberText(cell.Text, &number);
            // Bit 0 is bold, bits 1-2 hold the horizontal and bits 3-4 the vertical alignment, and
            // bit 5 marks a number. Bold, Right, Top and a number give 1 + 6 + 8 + 32 = 47.
            out.Put(uint8_t(
                (cell.Bold ? 1 : 0) | int(cell.Horz) << 1 | int(cell.Vert) << 3 | (isNumber ? 32 : 0)));
            if (cell.Given & GivenFontSize) {
                out.Put(cell.FontSize);
                out.Put(cell.FontStamp);
            }
            if (cell.Given & GivenText) {
                if (isNumber) {
                    out.Put(number);
                } else {
                    out.PutText(cell.Text);
                }
            }
        }
        sheet.CellCount -= r->second.size();
    }
    sheet.Rows.erase(first, last);
    const qint64 at = FSpill->Size();
    FSpill->Append(records.data(), records.size());
    // Blocks that follow one another in the spill become one extent: (0, 5000) and then 4000 bytes
    // at 5000 give (0, 9000). If another sheet wrote in between, a new extent starts.
    if (!sheet.Spilled.empty() && sheet.Spilled.back().first + sheet.Spilled.back().second == at)
        sheet.Spilled.back().second += qint64(records.size());
    else
        sheet.Spilled.emplace_back(at, qint64(records.size()));
}

void TWorkbook::SetCellValue(int row, int col, const QString& text)
{
    if (text.size() > MaxTextLength)
        throw ESheetError(QStringLiteral("The text for cell %1 is longer than %2 characters")
                              .arg(CellName(row, col), Number(MaxTextLength)));
    TCell& cell = Cell(row, col);
    cell.Text = text;
    // Marked as given even for an empty text, so that it can blank a value already moved out.
    cell.Given |= GivenText;
}

void TWorkbook::SetCellBold(int row, int col, bool bold)
{
    TCell& cell = Cell(row, col);
    cell.Bold = bold;
    cell.Given |= GivenBold;
}

void TWorkbook::SetCellFontSize(int row, int col, double size)
{
    CheckFontSize(size);
    TCell& cell = Cell(row, col);
    cell.FontSize = size;
    cell.FontStamp = ++FStamp;
    cell.Given |= GivenFontSize;
}

void TWorkbook::SetCellHorizontalAlignment(int row, int col, THorzAlign align)
{
    TCell& cell = Cell(row, col);
    cell.Horz = align;
    cell.Given |= GivenHorz;
}

void TWorkbook::SetCellVerticalAlignment(int row, int col, TVertAlign align)
{
    TCell& cell = Cell(row, col);
    cell.Vert = align;
    cell.Given |= GivenVert;
}

void TWorkbook::SetColumnWidth(int col, double width)
{
    CheckCell(0, col);
    CheckValue(width, 0, 255, "Column width");
    Active().ColumnWidths[col] = width;
}

void TWorkbook::SetRowHeight(int row, double points)
{
    CheckCell(row, 0);
    CheckValue(points, 0, 409, "Row height");
    Active().RowHeights[row] = points;
}

void TWorkbook::MergeRange(const QString& range)
{
    TCellRange merged = ParseRange(range);
    if (merged.CellCount() == 1)
        return;
    // A range that meets merged areas takes them in, as the spreadsheet program does.
    QList<TCellRange>& merges = Active().Merges;
    // The search starts over after each growth because the larger area can reach merges passed
    // before. With rows and columns 0-1 and 2-3 merged, a new 1-2 first becomes 0-2 and then 0-3.
    // No two stored merges overlap, and WriteCell relies on that.
    for (bool grown = true; grown;) {
        grown = false;
        for (qsizetype i = 0; i < merges.size(); ++i) {
            if (!merges[i].Intersects(merged))
                continue;
            const TCellRange& m = merges[i];
            merged = { std::min(m.Top, merged.Top), std::min(m.Left, merged.Left),
                std::max(m.Bottom, merged.Bottom), std::max(m.Right, merged.Right) };
            merges.removeAt(i);
            grown = true;
            break;
        }
    }
    // Only the top left cell keeps its value: the others are written blank.
    merges.append(merged);
}

void TWorkbook::SetRangeBorder(const QString& range)
{
    const TCellRange r = ParseRange(range);
    // The writer makes a cell for each position a border covers, so this limit of 1048576 bounds
    // that work for one call.
    if (r.CellCount() > MaxBorderCells)
        throw ESheetError(QStringLiteral("The range '%1' is too large for a border").arg(range));
    Active().Borders.append(r);
}

int TWorkbook::InsertPicture(const QByteArray& data)
{
    QImage image;
    if (data.isEmpty() || !image.loadFromData(data) || image.isNull())
        throw ESheetError(QStringLiteral("The picture cannot be read"));
    constexpr int DotsPerMeter96 = 3780; // 96 dpi
    // At 96 dpi a pixel is 0.75 points, the factor used here, in RangeRect and in the writer. A
    // picture of 200 by 100 pixels starts as 150 by 75 points, whatever resolution its data
    // states.
    image.setDotsPerMeterX(DotsPerMeter96);
    image.setDotsPerMeterY(DotsPerMeter96);
    TPicture picture;
    QBuffer buffer(&picture.Png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw ESheetError(QStringLiteral("The picture cannot be read"));
    picture.Pixels = image.size();
    picture.Rect = { 0, 0, image.width() * 0.75, image.height() * 0.75 };
    Active().Pictures.append(std::move(picture));
    // The handle is an index into this sheet's pictures, so it means this picture only while the
    // same sheet is active.
    return int(Active().Pictures.size()) - 1;
}

TSheetRect TWorkbook::RangeRect(const QString& range) const
{
    const TCellRange r = ParseRange(range);
    const TSheet& sheet = Active();
    // Columns are laid out in whole pixels, rows in points.
    const auto columnsPixels = [&](int from, int to) { // [from, to)
        // All columns first count at the default width, then each width set in the span adds its
        // difference. Columns 0 and 1, with column 1 set to 10 characters, give 2 * 64 + (75 - 64)
        // = 139 pixels, or 104.25 points.
        qint64 px = qint64(to - from) * ColumnPixels(DefaultColumnWidth);
        for (auto it = sheet.ColumnWidths.lowerBound(from); it != sheet.ColumnWidths.end() && it.key() < to;
             ++it)
            px += ColumnPixels(it.value()) - ColumnPixels(DefaultColumnWidth);
        return double(px);
    };
    const auto rowsPoints = [&](int from, int to) {
        double pt = (to - from) * DefaultRowHeight;
        for (auto it = sheet.RowHeights.lowerBound(from); it != sheet.RowHeights.end() && it.key() < to; ++it)
            pt += it.value() - DefaultRowHeight;
        return pt;
    };
    return { columnsPixels(0, r.Left) * 0.75, rowsPoints(0, r.Top), columnsPixels(r.Left, r.Right + 1) * 0.75,
        rowsPoints(r.Top, r.Bottom + 1) };
}

void TWorkbook::SetPictureRect(int picture, const TSheetRect& rect)
{
    QList<TPicture>& pictures = Active().Pictures;
    if (picture < 0 || picture >= pictures.size())
        throw ESheetError(
            QStringLiteral("There is no picture %1 on this sheet").arg(Number(double(picture) + 1)));
    // A position a little left of or above the sheet is drawn at its edge.
    const double limit = 1e7;
    // The limit keeps the writer's pixel offsets within an int32_t: 1e7 points are about 13.3
    // million pixels.
    for (double v : { rect.Left, rect.Top, rect.Width, rect.Height })
        if (!std::isfinite(v) || v < -limit || v > limit)
            throw ESheetError(
                QStringLiteral("The picture's position or size %1 is out of range").arg(Number(v)));
    for (double v : { rect.Width, rect.Height })
        if (v < 0)
            throw ESheetError(
                QStringLiteral("The picture's position or size %1 is out of range").arg(Number(v)));
    pictures[picture].Rect = rect;
}

} // namespace Tarquil
