/*
 * Checks how a printer is chosen, set up for one run and put back afterwards. TPrinter holds the
 * current index, copies and orientation; TPrinterSetup changes them when it is constructed and
 * returns the index and orientation to what it found, on Restore or at the end of its scope. The
 * last test follows the settings through CreatePrinter into a PDF, so there the setup object must
 * stay alive until the device has been made.
 */
#include "platform/print/htmlviewer.h"
#include "platform/print/printer.h"
#include "platform/rtl/exceptions.h"
#include "printtestutil.h"

#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace Tarquil {
namespace {

// The tests refer to these by position. Two names contain "laserjet" in different case, at 0 and
// 2, which the search for the last match depends on.
const QStringList Installed = { "HP LaserJet 1", "Canon Office", "hp laserjet 2", "PDF Writer" };

TEST(PrinterTest, SetUpChoosesByNameAndRestoreUndoesIt)
{
    struct Case {
        const char* Name;
        QString Printer;
        int Copies;
        QString Orientation;
        int Chosen;
        int CopiesSet;
        QPageLayout::Orientation OrientationSet;
    };
    // A copy count of 0 or below becomes 1, and 100000 is cut to MaxCopies. An orientation that is
    // not recognised gives portrait.
    const std::vector<Case> cases = {
        { "last match wins, any case", "LASERJET", 0, "landscape", 2, 1, QPageLayout::Landscape },
        { "part of a name", "canon", 3, "Portrait", 1, 3, QPageLayout::Portrait },
        { "no match keeps the printer", "Epson", 2, "LANDSCAPE", 0, 2, QPageLayout::Landscape },
        { "no name keeps the printer", "", 0, "sideways", 0, 1, QPageLayout::Portrait },
        { "copies kept in range", "", 100000, "", 0, TPrinter::MaxCopies, QPageLayout::Portrait },
        { "negative copies", "", -4, "", 0, 1, QPageLayout::Portrait },
    };
    for (const Case& c : cases) {
        TPrinter printer(Installed, 0);
        // Starting from 7, a value no case expects, shows that the setup really writes the copies
        // even when it is given 0.
        printer.SetCopies(7);
        {
            TPrinterSetup setup(printer, c.Printer, c.Copies, c.Orientation);
            EXPECT_EQ(printer.PrinterIndex(), c.Chosen) << c.Name;
            // This works because no row expects a match at index 0; a new row that selects the
            // first printer would need its own column for Selected.
            EXPECT_EQ(setup.Selected(), c.Chosen != 0) << c.Name;
            EXPECT_EQ(printer.Copies(), c.CopiesSet) << c.Name;
            EXPECT_EQ(printer.Orientation(), c.OrientationSet) << c.Name;
        }
        // Left without an explicit Restore (a run ended by an error) the printer is restored too.
        EXPECT_EQ(printer.PrinterIndex(), 0) << c.Name;
        EXPECT_EQ(printer.Orientation(), QPageLayout::Portrait) << c.Name;
    }
}

TEST(PrinterTest, RestoreKeepsTheOrientationFoundAndRunsOnce)
{
    TPrinter printer(Installed, 3);
    printer.SetOrientation(QPageLayout::Landscape);
    TPrinterSetup setup(printer, QString(), 0, QStringLiteral("portrait"));
    EXPECT_EQ(printer.Orientation(), QPageLayout::Portrait);
    setup.Restore();
    EXPECT_EQ(printer.Orientation(), QPageLayout::Landscape);
    // Changed by hand after the first Restore, so a second one that still acted would bring
    // landscape back.
    printer.SetOrientation(QPageLayout::Portrait);
    setup.Restore();
    EXPECT_EQ(printer.Orientation(), QPageLayout::Portrait);
    EXPECT_EQ(printer.PrinterIndex(), 3);
}

TEST(PrinterTest, IndexOutsideTheListIsRefused)
{
    // The index -1 is valid and means PDF output. With four names the accepted range is -1 to 3,
    // so 4 and -2 are the nearest values outside it; in an empty list even 0 is refused.
    TPrinter printer(Installed, -1);
    EXPECT_TRUE(printer.PrintsToPdf());
    EXPECT_THROW(printer.SetPrinterIndex(4), ERangeError);
    EXPECT_THROW(printer.SetPrinterIndex(-2), ERangeError);
    EXPECT_THROW(TPrinter(QStringList(), 0), ERangeError);
    printer.SetPrinterIndex(1);
    EXPECT_EQ(printer.PrinterName(), QStringLiteral("Canon Office"));
}

TEST(PrinterTest, WithoutPrintersTheRunGoesToPdfWithItsSettings)
{
    QTemporaryDir dir;
    TPrinter printer(QStringList(), -1);
    printer.PdfFileName = dir.filePath(QStringLiteral("report.pdf"));
    TPrinterSetup setup(printer, QStringLiteral("anything"), 2, QStringLiteral("landscape"));
    EXPECT_FALSE(setup.Selected());

    const std::unique_ptr<QPrinter> device = printer.CreatePrinter();
    EXPECT_EQ(device->outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(device->outputFileName(), printer.PdfFileName);

    THtmlViewer viewer;
    viewer.LoadFromString(QStringLiteral("<p>a</p><div style=\"page-break-after: always\"></div><p>b</p>"));
    ASSERT_TRUE(viewer.Print(*device, 0, 99999));
    // Two pages in two copies make 4. The device still exists here, so the file has to be complete
    // when Print returns and not just when the device is destroyed.
    EXPECT_EQ(PrintCheck::PdfPageCount(printer.PdfFileName), 4);
    const QSizeF size = PrintCheck::PdfFirstPageSize(printer.PdfFileName);
    EXPECT_GT(size.width(), size.height());
}

} // namespace
} // namespace Tarquil
