#pragma once

#include "spreadsheet.h"

#include <array>
#include <functional>
#include <memory>

namespace Tarquil {

// The runtime's page set-up of spreadsheet output, as the card's attributes left it.
struct TSheetSetup {
    QString Range = QStringLiteral("A1..Z256");
    QString FontName;
    int FontSize = 0;
    int RowHeight = 0;
    QString Orientation;
    int Zoom = 100;
    // The card's six margin values in centimetres, in the order given: left, right, top, bottom,
    // header, footer.
    std::array<double, 6> Margins {};
};

// Hands a saved file to the program that shows it; false when none could be started.
using TFileOpener = std::function<bool(const QString& fileName)>;

// Spreadsheet output of a card run: the operations the card's elements call, each made of the
// spreadsheet calls in their fixed order. Rows and columns are the card's 0-based cell cursor.
// The card resets its cursor to the first cell after Open and NewSheet.
class TSheetOutput {
public:
    // A new workbook, shown by the desktop's default application.
    TSheetOutput();
    TSheetOutput(std::unique_ptr<TSpreadsheet> sheet, TFileOpener opener);

    TSpreadsheet& Sheet() { return *FSheet; }

    // Leaves one sheet, "Sheet1", active and set up.
    void Open(const TSheetSetup& setup);
    void SetUpSheet(const TSheetSetup& setup);
    // Appends a sheet named "Sheet" + the sheet count after the others, activates and sets it up.
    void NewSheet(const TSheetSetup& setup);

    void SetText(int row, int col, const QString& text);
    void SetBold(int row, int col);
    void SetFontSize(int row, int col, int size);
    void SetHorizontalAlignment(int row, int col, THorzAlign align);
    void SetVerticalAlignment(int row, int col, TVertAlign align);
    // `width` in the table's units, seven to a character.
    void SetColumnWidth(int col, double width);
    void SetRowHeight(int row, double points);
    void Merge(const QString& range);
    void SetBorder(const QString& range);

    int InsertPicture(const QByteArray& data);
    TSheetRect RangeRect(const QString& range) const;
    void SetPictureRect(int picture, const TSheetRect& rect);

    // Saves the workbook in DocumentsFolder() under WorkbookFileName(cardId, now) (with "-2",
    // "-3" ... before the extension when that file exists) and opens it. Returns the file's path.
    // ESheetError when it cannot be saved; ESheetOpenError when it was saved but cannot be shown.
    QString Finish(const QString& cardId, double now);

    // The desktop's documents folder (Tarquil::DocumentsFolder); empty when it cannot be created.
    static QString DocumentsFolder();
    // "<card id or Tarquil>-<yyyymmdd-hhnnss>.xlsx"; characters a file name cannot hold become "_".
    static QString WorkbookFileName(const QString& cardId, double now);
    static bool OpenWithDesktop(const QString& fileName);

private:
    std::unique_ptr<TSpreadsheet> FSheet;
    TFileOpener FOpener;
};

} // namespace Tarquil
