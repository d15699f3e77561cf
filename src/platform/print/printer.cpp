/*
 * Keeps the list of printers with the paper, orientation and copies in force, and turns these
 * settings into a QPrinter at the moment a device is needed. TPrinterSetup changes the settings of
 * a TPrinter in place for one run and puts the printer choice back afterwards; PrintPages builds
 * the device from the settings and hands it to the viewer. An index of -1 stands for no printer
 * and switches the output to a PDF file.
 */
#include "printer.h"

#include "htmlviewer.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/documentsfolder.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/uiservices.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace Tarquil {
namespace {

// Falls back to A4 when no printer is named or the printer reports no valid default size.
QPageSize DefaultPaper(const QString& printer)
{
    if (!printer.isEmpty()) {
        const QPageSize size = QPrinterInfo::printerInfo(printer).defaultPageSize();
        if (size.isValid())
            return size;
    }
    return QPageSize(QPageSize::A4);
}

QString DefaultPdfFileName()
{
    const QString folder = DocumentsFolder();
    if (folder.isEmpty())
        throw Exception(QStringLiteral("The report cannot be saved: the documents folder cannot be created"));
    const QString name = QStringLiteral("Tarquil-") + FormatDateTime(QStringLiteral("yyyymmdd-hhnnss"), Now())
        + QStringLiteral(".pdf");
    const QString path = FreeFileName(folder, name);
    if (path.isEmpty())
        throw Exception(QStringLiteral("The report cannot be saved: too many files named '%1'").arg(name));
    return path;
}

} // namespace

TPrinter::TPrinter()
{
    FPrinters = QPrinterInfo::availablePrinterNames();
    FIndex = FPrinters.indexOf(QPrinterInfo::defaultPrinterName());
    // indexOf gives -1 when the default printer is not in the list; the first printer then stands
    // in, and an empty list leaves -1.
    if (FIndex < 0 && !FPrinters.isEmpty())
        FIndex = 0;
    FPaperSize = DefaultPaper(PrinterName());
}

TPrinter::TPrinter(QStringList printers, int current)
    : FPrinters(std::move(printers))
{
    // Goes through the range check, so a bad index raises before the object exists.
    SetPrinterIndex(current);
    FPaperSize = QPageSize(QPageSize::A4);
}

void TPrinter::SetPrinterIndex(int index)
{
    if (index < -1 || index >= FPrinters.size())
        throw ERangeError(QStringLiteral("Printer index out of range"));
    FIndex = index;
}

QString TPrinter::PrinterName() const
{
    return FIndex < 0 ? QString() : FPrinters.at(FIndex);
}

int TPrinter::FindPrinter(const QString& name) const
{
    // Runs backwards so that the last match wins: with "Office" and "Office 2" in the list,
    // "office" gives 1. An empty name would match the last printer, so TPrinterSetup tests for it
    // first.
    for (int i = int(FPrinters.size()) - 1; i >= 0; --i)
        if (FPrinters.at(i).contains(name, Qt::CaseInsensitive))
            return i;
    return -1;
}

void TPrinter::SelectPrinter()
{
    FOrientation = QPageLayout::Portrait;
    FPaperSize = DefaultPaper(PrinterName());
}

void TPrinter::SetCopies(int copies)
{
    FCopies = std::clamp(copies, 1, MaxCopies);
}

std::unique_ptr<QPrinter> TPrinter::CreatePrinter() const
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (PrintsToPdf()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        // The name is settled anew for each device, so its time stamp is that of the device.
        printer->setOutputFileName(PdfFileName.isEmpty() ? DefaultPdfFileName() : PdfFileName);
    } else {
        printer->setPrinterName(PrinterName());
    }
    printer->setPageSize(FPaperSize);
    printer->setPageOrientation(FOrientation);
    printer->setCopyCount(FCopies);
    return printer;
}

bool PrintPages(THtmlViewer& viewer, const TPrinter& printer, int fromPage, int toPage)
{
    const std::unique_ptr<QPrinter> device = printer.CreatePrinter();
    if (!viewer.Print(*device, fromPage, toPage))
        return false;
    // The name is read back from the device because CreatePrinter may have made it up.
    if (device->outputFormat() == QPrinter::PdfFormat && QFileInfo::exists(device->outputFileName()))
        Ui().ShowMessage(QStringLiteral("The report was saved as '%1'")
                             .arg(QDir::toNativeSeparators(device->outputFileName())));
    return true;
}

TPrinter& Printer()
{
    static TPrinter printer;
    return printer;
}

TPrinterSetup::TPrinterSetup(
    TPrinter& printer, const QString& printerName, int copies, const QString& orientation)
    : FPrinter(printer)
{
    if (!printerName.isEmpty()) {
        const int found = printer.FindPrinter(printerName);
        // A name that matches nothing keeps the current printer and leaves Selected false.
        if (found >= 0) {
            FSavedIndex = printer.PrinterIndex();
            FSelected = true;
            printer.SetPrinterIndex(found);
            printer.SelectPrinter();
        }
    }
    printer.SetCopies(copies > 0 ? copies : 1);
    FSavedOrientation = printer.Orientation();
    const QString lower = orientation.toLower();
    if (lower == QLatin1String("portrait"))
        printer.SetOrientation(QPageLayout::Portrait);
    else if (lower == QLatin1String("landscape"))
        printer.SetOrientation(QPageLayout::Landscape);
}

TPrinterSetup::~TPrinterSetup()
{
    Restore();
}

void TPrinterSetup::Restore()
{
    // After an explicit Restore the destructor does nothing, so settings changed in between stay.
    if (FRestored)
        return;
    FRestored = true;
    if (FPrinter.Orientation() != FSavedOrientation)
        FPrinter.SetOrientation(FSavedOrientation);
    if (FSelected) {
        // SelectPrinter reads the paper of the current printer, so the index has to be back first.
        FPrinter.SetPrinterIndex(FSavedIndex);
        FPrinter.SelectPrinter();
    }
}

} // namespace Tarquil
