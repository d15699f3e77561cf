/*
 * Builds a workbook through a TSpreadsheet, saves it and hands it over for viewing. Open cuts the
 * workbook down to one sheet and NewSheet adds further ones; both end in the same page set-up.
 * Cell, range and picture calls go straight to the spreadsheet, column widths after a change of
 * unit. Finish ends the run: it finds a folder and a free name, saves, then passes the path to the
 * opener.
 */
#include "sheetoutput.h"

#include "platform/rtl/datetimetext.h"
#include "platform/rtl/documentsfolder.h"
#include "platform/rtl/floattext.h"
#include "workbook.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Tarquil {

namespace {

// Centimetres to points, by the factor documents were laid out with.
double CentimetresToPoints(double cm)
{
    // 2.1 cm becomes 60 points. Another factor would shift the margins of every sheet set up here.
    return cm / 0.035;
}

} // namespace

TSheetOutput::TSheetOutput()
    : TSheetOutput(std::make_unique<TWorkbook>(), &TSheetOutput::OpenWithDesktop)
{
}

// The sheet must not be null, as the methods dereference it untested. An empty opener is allowed:
// Finish then saves and raises ESheetOpenError.
TSheetOutput::TSheetOutput(std::unique_ptr<TSpreadsheet> sheet, TFileOpener opener)
    : FSheet(std::move(sheet))
    , FOpener(std::move(opener))
{
}

void TSheetOutput::Open(const TSheetSetup& setup)
{
    // Counts down so that the last sheet goes each time and lower indexes stay valid: of three
    // sheets, 2 and 1 go and 0 stays.
    for (int i = FSheet->SheetCount(); i >= 2; --i)
        FSheet->DeleteSheet(i - 1);
    FSheet->SetSheetName(0, QStringLiteral("Sheet") + FloatToStr(FSheet->SheetCount()));
    FSheet->ActivateSheet(0);
    SetUpSheet(setup);
}

void TSheetOutput::SetUpSheet(const TSheetSetup& setup)
{
    // An empty name, or a size or height of zero or less, leaves the sheet's present setting
    // alone.
    if (!setup.FontName.isEmpty())
        FSheet->SetRangeFontName(setup.Range, setup.FontName);
    if (setup.FontSize > 0)
        FSheet->SetRangeFontSize(setup.Range, setup.FontSize);
    if (setup.RowHeight > 0)
        FSheet->SetRangeRowHeight(setup.Range, setup.RowHeight);
    if (setup.Orientation.toLower() == QStringLiteral("landscape"))
        FSheet->SetOrientation(TPageOrientation::Landscape);
    if (setup.Zoom != 100)
        FSheet->SetPrintScale(setup.Zoom);
    FSheet->SetCenterHorizontally(true);
    FSheet->SetCenterVertically(true);
    static constexpr TSheetMargin order[] = { TSheetMargin::Left, TSheetMargin::Right, TSheetMargin::Top,
        TSheetMargin::Bottom, TSheetMargin::Header, TSheetMargin::Footer };
    // The order above must match that of TSheetSetup::Margins, since the two are paired by index.
    // A margin of zero is written too, unlike a zero font size.
    for (size_t i = 0; i < setup.Margins.size(); ++i)
        FSheet->SetMargin(order[i], CentimetresToPoints(setup.Margins[i]));
}

void TSheetOutput::NewSheet(const TSheetSetup& setup)
{
    FSheet->AddSheet();
    const int last = FSheet->SheetCount() - 1;
    // The count already includes the added sheet, so the second sheet has index 1 and the name
    // "Sheet2".
    FSheet->SetSheetName(last, QStringLiteral("Sheet") + FloatToStr(FSheet->SheetCount()));
    FSheet->ActivateSheet(last);
    SetUpSheet(setup);
}

void TSheetOutput::SetText(int row, int col, const QString& text)
{
    FSheet->SetCellValue(row, col, text);
}

void TSheetOutput::SetBold(int row, int col)
{
    FSheet->SetCellBold(row, col, true);
}

void TSheetOutput::SetFontSize(int row, int col, int size)
{
    FSheet->SetCellFontSize(row, col, size);
}

void TSheetOutput::SetHorizontalAlignment(int row, int col, THorzAlign align)
{
    FSheet->SetCellHorizontalAlignment(row, col, align);
}

void TSheetOutput::SetVerticalAlignment(int row, int col, TVertAlign align)
{
    FSheet->SetCellVerticalAlignment(row, col, align);
}

void TSheetOutput::SetColumnWidth(int col, double width)
{
    // 70 units make a width of 10 characters.
    FSheet->SetColumnWidth(col, width / 7);
}

void TSheetOutput::SetRowHeight(int row, double points)
{
    FSheet->SetRowHeight(row, points);
}

void TSheetOutput::Merge(const QString& range)
{
    FSheet->MergeRange(range);
}

void TSheetOutput::SetBorder(const QString& range)
{
    FSheet->SetRangeBorder(range);
}

int TSheetOutput::InsertPicture(const QByteArray& data)
{
    return FSheet->InsertPicture(data);
}

TSheetRect TSheetOutput::RangeRect(const QString& range) const
{
    return FSheet->RangeRect(range);
}

void TSheetOutput::SetPictureRect(int picture, const TSheetRect& rect)
{
    FSheet->SetPictureRect(picture, rect);
}

QString TSheetOutput::DocumentsFolder()
{
    // The qualifier selects the namespace's function; without it this method would call itself.
    return Tarquil::DocumentsFolder();
}

QString TSheetOutput::WorkbookFileName(const QString& cardId, double now)
{
    static const QString unsafe = QStringLiteral("/\\:*?\"<>|");
    // Short enough for the longest file name with its scratch name beside it.
    QString id = cardId.left(50);
    // The cut counts UTF-16 units and can split a surrogate pair, so a first half left at the end
    // is dropped.
    if (!id.isEmpty() && id.back().isHighSurrogate())
        id.chop(1);
    for (QChar& c : id)
        if (c.unicode() < 32 || c.unicode() == 127 || unsafe.contains(c))
            c = u'_';
    // Tested after the cut, as dropping a lone surrogate can also empty the id.
    if (id.isEmpty())
        id = QStringLiteral("Tarquil");
    return id + u'-' + FormatDateTime(QStringLiteral("yyyymmdd-hhnnss"), now) + QStringLiteral(".xlsx");
}

bool TSheetOutput::OpenWithDesktop(const QString& fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

QString TSheetOutput::Finish(const QString& cardId, double now)
{
    const QString folder = DocumentsFolder();
    if (folder.isEmpty())
        throw ESheetError(
            QStringLiteral("The workbook cannot be saved: the documents folder cannot be created"));
    const QString name = WorkbookFileName(cardId, now);
    const QString path = FreeFileName(folder, name);
    if (path.isEmpty())
        throw ESheetError(
            QStringLiteral("The workbook cannot be saved: too many files named '%1'").arg(name));
    FSheet->SaveAs(path);
    // The file is already on disk here, so ESheetOpenError must not be taken for a failed save.
    // Testing FOpener first avoids calling an empty std::function, which would throw
    // std::bad_function_call.
    if (!FOpener || !FOpener(path))
        throw ESheetOpenError(
            QStringLiteral("The workbook was saved as '%1', but no program could be started to show it")
                .arg(QDir::toNativeSeparators(path)));
    return path;
}

} // namespace Tarquil
