#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

namespace Tarquil {

class THtmlViewer;

// The printers the application can print on, the current one and its settings. Without a current
// printer (none installed) output goes to the PDF file PdfFileName.
class TPrinter {
public:
    // The installed printers; the system's default printer is current.
    TPrinter();
    // A given list (tests); `current` -1 for none.
    TPrinter(QStringList printers, int current);

    const QStringList& Printers() const { return FPrinters; }
    int PrinterIndex() const { return FIndex; }
    // -1 selects no printer; any other index outside Printers raises ERangeError.
    void SetPrinterIndex(int index);
    QString PrinterName() const;
    bool PrintsToPdf() const { return FIndex < 0; }
    // The last printer whose name contains `name`, letter case ignored; -1 when none does.
    int FindPrinter(const QString& name) const;
    // Returns the current printer to its default settings: its default paper, portrait.
    void SelectPrinter();

    int Copies() const { return FCopies; }
    // Kept within 1 to MaxCopies.
    void SetCopies(int copies);
    static constexpr int MaxCopies = 999;

    QPageLayout::Orientation Orientation() const { return FOrientation; }
    void SetOrientation(QPageLayout::Orientation orientation) { FOrientation = orientation; }
    const QPageSize& PaperSize() const { return FPaperSize; }
    // The paper and orientation, for laying pages out without a device (the print preview).
    QPageLayout PageLayout() const { return QPageLayout(FPaperSize, FOrientation, QMarginsF()); }

    // When empty, a new file "Tarquil-<yyyymmdd-hhnnss>.pdf" in the desktop's documents folder
    // (DocumentsFolder), "-2", "-3" ... added when that name is taken.
    QString PdfFileName;

    // A device for the current printer (or the PDF file) with these settings. Raises Exception
    // when no PDF file name is free.
    std::unique_ptr<QPrinter> CreatePrinter() const;

private:
    QStringList FPrinters;
    int FIndex = -1;
    int FCopies = 1;
    QPageLayout::Orientation FOrientation = QPageLayout::Portrait;
    QPageSize FPaperSize;
};

// The application's printer.
TPrinter& Printer();

// Prints pages `fromPage` to `toPage` of `viewer` on `printer` (THtmlViewer::Print); when that
// went into a PDF file, a message (Ui().ShowMessage) says which. False when the viewer's page
// event stopped the run. Raises what Print raises.
bool PrintPages(THtmlViewer& viewer, const TPrinter& printer, int fromPage, int toPage);

// The printer set-up of a print run, undone by Restore (or at destruction, so that a run left by
// an error leaves the printer as it found it).
class TPrinterSetup {
public:
    // `printerName` empty keeps the current printer; `copies` 0 when not given; `orientation`
    // "portrait" or "landscape" (any letter case), anything else keeps the current one.
    TPrinterSetup(TPrinter& printer, const QString& printerName, int copies, const QString& orientation);
    ~TPrinterSetup();
    TPrinterSetup(const TPrinterSetup&) = delete;
    TPrinterSetup& operator=(const TPrinterSetup&) = delete;

    // Whether a printer was chosen by name.
    bool Selected() const { return FSelected; }
    void Restore();

private:
    TPrinter& FPrinter;
    bool FSelected = false;
    bool FRestored = false;
    int FSavedIndex = -1;
    QPageLayout::Orientation FSavedOrientation = QPageLayout::Portrait;
};

} // namespace Tarquil
