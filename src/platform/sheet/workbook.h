#pragma once

#include "cellrange.h"
#include "spreadsheet.h"

#include <QList>
#include <QMap>
#include <QSize>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace Tarquil {

class TSheetSpill;

// A workbook written as an .xlsx file by SaveAs. A new workbook holds one sheet, "Sheet1", active.
// Cell texts that read back exactly as numbers are stored as numbers, every other text as text;
// nothing is ever stored as a formula.
//
// Memory stays bounded for sheets written row by row: once a sheet holds SpillCells cells, the
// rows above the one being written move to a temporary file, and SaveAs streams them to the file
// row by row. A later call on such a row is kept as a change over it; ranges (fonts, borders,
// merges) apply at SaveAs, so nothing a call could do is lost.
class TWorkbook : public TSpreadsheet {
public:
    TWorkbook();

    int SheetCount() const override { return int(FSheets.size()); }
    void AddSheet() override;
    void DeleteSheet(int sheet) override;
    void SetSheetName(int sheet, const QString& name) override;
    void ActivateSheet(int sheet) override;

    void SetRangeFontName(const QString& range, const QString& name) override;
    void SetRangeFontSize(const QString& range, double size) override;
    void SetRangeRowHeight(const QString& range, double points) override;
    void SetOrientation(TPageOrientation orientation) override;
    void SetPrintScale(int percent) override;
    void SetCenterHorizontally(bool on) override;
    void SetCenterVertically(bool on) override;
    void SetMargin(TSheetMargin margin, double points) override;

    void SetCellValue(int row, int col, const QString& text) override;
    void SetCellBold(int row, int col, bool bold) override;
    void SetCellFontSize(int row, int col, double size) override;
    void SetCellHorizontalAlignment(int row, int col, THorzAlign align) override;
    void SetCellVerticalAlignment(int row, int col, TVertAlign align) override;
    void SetColumnWidth(int col, double width) override;
    void SetRowHeight(int row, double points) override;
    void MergeRange(const QString& range) override;
    void SetRangeBorder(const QString& range) override;

    int InsertPicture(const QByteArray& data) override;
    TSheetRect RangeRect(const QString& range) const override;
    void SetPictureRect(int picture, const TSheetRect& rect) override;

    void SaveAs(const QString& fileName) override;

    int ActiveSheet() const { return FActive; }
    QString SheetName(int sheet) const;

    // Whether a cell text is stored as a number, and which.
    static bool IsNumberText(const QString& text, double* value = nullptr);

    // Most cells a border may cover in one call.
    static constexpr qint64 MaxBorderCells = 1 << 20;
    // Sizes of a column of `width` characters and of the default row, in pixels.
    static int ColumnPixels(double width);
    static constexpr double DefaultColumnWidth = 8.43;
    static constexpr double DefaultRowHeight = 15;
    // Cells a sheet keeps in memory before it moves finished rows out.
    static constexpr size_t SpillCells = 1024;

    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;
    ~TWorkbook() override;
    // Cells held in memory over all sheets (rows moved out excluded).
    size_t HeldCells() const;

private:
    // A cell's settings; Given marks those set, so that a cell of a row already moved out holds
    // only its changes.
    enum : uint8_t { GivenText = 1, GivenBold = 2, GivenFontSize = 4, GivenHorz = 8, GivenVert = 16 };
    struct TCell {
        QString Text;
        double FontSize = 0;
        uint32_t FontStamp = 0; // when the size was given: a later range size replaces it
        bool Bold = false;
        THorzAlign Horz = THorzAlign::General;
        TVertAlign Vert = TVertAlign::Bottom;
        uint8_t Given = 0;
    };
    struct TRangeFont {
        TCellRange Range;
        QString Name; // empty: unchanged
        double Size = 0; // 0: unchanged
        uint32_t Stamp = 0;
    };
    struct TPicture {
        QByteArray Png; // re-encoded at 96 dpi, so its pixels are the sheet's pixels
        QSize Pixels;
        TSheetRect Rect;
    };
    struct TStoredCell {
        int Col = 0;
        TCell Cell;
    };
    // A row's cells in column order.
    using TRowCells = std::vector<TStoredCell>;
    struct TSheet {
        QString Name;
        // Rows by number. Rows from SpilledRows on are whole here; a cell of an earlier row holds
        // the changes over what was moved out. CellCount counts the cells of all rows.
        std::map<int, TRowCells> Rows;
        size_t CellCount = 0;
        int SpilledRows = 0;
        // Extents of the moved-out rows in the workbook's spill, in row order.
        std::vector<std::pair<qint64, qint64>> Spilled;
        QList<TRangeFont> Fonts;
        QList<TCellRange> Borders;
        QMap<int, double> RowHeights; // points
        QMap<int, double> ColumnWidths; // characters
        QList<TCellRange> Merges;
        QList<TPicture> Pictures;
        TPageOrientation Orientation = TPageOrientation::Portrait;
        int PrintScale = 100;
        bool CenterHorizontally = false;
        bool CenterVertically = false;
        // Points; the defaults of a new sheet (0.7, 0.7, 0.75, 0.75, 0.3, 0.3 inches).
        std::array<double, 6> Margins { 50.4, 50.4, 54, 54, 21.6, 21.6 };
    };

    QList<TSheet> FSheets;
    int FActive = 0;
    int FNextSheetNumber = 1;
    uint32_t FStamp = 0;
    std::unique_ptr<TSheetSpill> FSpill;

    TSheet& Active() { return FSheets[FActive]; }
    const TSheet& Active() const { return FSheets[FActive]; }
    void CheckSheet(int sheet) const;
    // The cell, made when missing; valid until the next cell of its row is made.
    TCell& Cell(int row, int col);
    // Moves the active sheet's whole rows above `row` out of memory once it holds enough.
    void SpillAbove(int row);
    friend class TWorkbookWriter;
    friend class TSpillReader;
};

} // namespace Tarquil
