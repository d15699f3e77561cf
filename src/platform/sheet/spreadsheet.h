#pragma once

#include "platform/rtl/exceptions.h"

#include <QByteArray>
#include <QString>

namespace Tarquil {

// A spreadsheet call that fails: a bad range or value, a workbook that cannot be written.
class ESheetError : public Exception {
public:
    using Exception::Exception;
};

// The saved workbook could not be handed to the desktop's spreadsheet program; the message names
// the saved file.
class ESheetOpenError : public ESheetError {
public:
    using ESheetError::ESheetError;
};

enum class THorzAlign { General, Left, Center, Right };
enum class TVertAlign { Bottom, Top, Center };
enum class TPageOrientation { Portrait, Landscape };
enum class TSheetMargin { Left, Right, Top, Bottom, Header, Footer };

// A rectangle on the sheet in points, from the sheet's top left corner.
struct TSheetRect {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    bool operator==(const TSheetRect&) const = default;
};

// The calls of spreadsheet output, one per property or method of the spreadsheet object the card
// run drives. Sheets are 0-based indexes; rows and columns are 0-based; ranges are range texts
// (see ParseRange). Every call raises ESheetError for a value the sheet cannot take.
class TSpreadsheet {
public:
    virtual ~TSpreadsheet() = default;

    virtual int SheetCount() const = 0;
    // Appends a sheet after the last one.
    virtual void AddSheet() = 0;
    virtual void DeleteSheet(int sheet) = 0;
    virtual void SetSheetName(int sheet, const QString& name) = 0;
    virtual void ActivateSheet(int sheet) = 0;

    // Calls below act on the active sheet.
    virtual void SetRangeFontName(const QString& range, const QString& name) = 0;
    virtual void SetRangeFontSize(const QString& range, double size) = 0;
    virtual void SetRangeRowHeight(const QString& range, double points) = 0;
    virtual void SetOrientation(TPageOrientation orientation) = 0;
    virtual void SetPrintScale(int percent) = 0;
    virtual void SetCenterHorizontally(bool on) = 0;
    virtual void SetCenterVertically(bool on) = 0;
    virtual void SetMargin(TSheetMargin margin, double points) = 0;

    virtual void SetCellValue(int row, int col, const QString& text) = 0;
    virtual void SetCellBold(int row, int col, bool bold) = 0;
    virtual void SetCellFontSize(int row, int col, double size) = 0;
    virtual void SetCellHorizontalAlignment(int row, int col, THorzAlign align) = 0;
    virtual void SetCellVerticalAlignment(int row, int col, TVertAlign align) = 0;
    // Width in characters of the default font's digits.
    virtual void SetColumnWidth(int col, double width) = 0;
    virtual void SetRowHeight(int row, double points) = 0;
    virtual void MergeRange(const QString& range) = 0;
    // A thin continuous line around every cell of the range.
    virtual void SetRangeBorder(const QString& range) = 0;

    // Adds a picture (any format the image readers know) at its natural size; returns its handle.
    virtual int InsertPicture(const QByteArray& data) = 0;
    virtual TSheetRect RangeRect(const QString& range) const = 0;
    virtual void SetPictureRect(int picture, const TSheetRect& rect) = 0;

    // Writes the workbook file, replacing `fileName` only once the new file is complete.
    virtual void SaveAs(const QString& fileName) = 0;
};

} // namespace Tarquil
