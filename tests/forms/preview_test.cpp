/*
 * Drives the print preview end to end without a user: HTML is formatted into pages by the viewer,
 * shown in the preview form, and printed to a PDF file in a temporary folder. The fixture installs
 * scripted UI services, so a test queues the answer to a dialog first, then clicks the button that
 * opens it, and afterwards reads what was shown. Page indexes in the form count from 0, while
 * labels, the page dialog and print ranges count from 1. Viewer and printer belong to the fixture
 * and are shared by the previews of one test.
 */
#include "forms/Gopage.h"
#include "forms/PreviewForm.h"
#include "forms/PrintStatusForm.h"
#include "platform/print/htmlviewer.h"
#include "platform/print/printer.h"
#include "platform/ui/scripteduiservices.h"
#include "printtestutil.h"
#include "qstringprint.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace Tarquil {
namespace {

const QString Break = QStringLiteral("<div style=\"page-break-after: always\"></div>\r\n");

// The break goes in front of every page but the first, so Pages(3) holds two breaks and formats to
// three pages, with no blank one at the end.
QString Pages(int count)
{
    QString html;
    for (int i = 1; i <= count; ++i)
        html += (i > 1 ? Break : QString()) + QStringLiteral("<h2>報表頁首 %1</h2><p>page %1</p>").arg(i);
    return html;
}

// A preview over a document of `pages` pages, printing into PDF files of a temporary folder.
class PreviewTest : public ::testing::Test {
protected:
    // With a file name set, print runs write to this PDF, whose pages the tests can count.
    PreviewTest()
        : FScope(FUi)
        , FPrinter(QStringList(), -1)
    {
        FPrinter.PdfFileName = FDir.filePath(QStringLiteral("preview.pdf"));
    }

    // Loads a document of the given length and returns its preview, already visible. The form
    // works on the fixture's viewer, so a test that needs a second preview lets the first one go
    // before loading another document.
    std::unique_ptr<TPreviewForm> Preview(int pages)
    {
        FViewer.LoadFromString(Pages(pages));
        // Starts as true so that the check below proves CreateIt clears it after formatting that
        // was not cancelled.
        bool abort = true;
        std::unique_ptr<TPreviewForm> form = TPreviewForm::CreateIt(nullptr, FViewer, FPrinter, abort);
        EXPECT_FALSE(abort);
        EXPECT_EQ(form->PageCount(), pages);
        // The window state is reset before resizing so that the size takes effect; the zoom and
        // fit tests measure against this fixed window. Pending events are then handled so that the
        // layout is settled when the form is returned.
        form->setWindowState(Qt::WindowNoState);
        form->resize(800, 600);
        form->show();
        QApplication::processEvents();
        return form;
    }

    // Sends a press and a release straight to the widget, at a point in its own coordinates. The
    // release reports no button as still held, as Qt does for a real click.
    static void Click(QWidget* widget, Qt::MouseButton button, const QPoint& at)
    {
        QMouseEvent press(
            QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    // True only if every listed widget has the given state; a single one that differs makes it
    // false.
    static bool Enabled(const std::initializer_list<QWidget*>& widgets, bool state)
    {
        for (QWidget* widget : widgets)
            if (widget->isEnabled() != state)
                return false;
        return true;
    }

    // The order of these members matters. The scope refers to the services and must be built after
    // them and end before them, and the folder with the PDF file is removed only after the printer
    // is gone.
    TScriptedUiServices FUi;
    TUiServicesScope FScope;
    QTemporaryDir FDir;
    TPrinter FPrinter;
    THtmlViewer FViewer;
};

TEST_F(PreviewTest, PageButtonsFollowTheCurrentPage)
{
    {
        const auto form = Preview(1);
        EXPECT_EQ(form->CurPageLabel->text(), QStringLiteral("Page 1 of 1"));
        EXPECT_TRUE(Enabled({ form->PrevPageBut, form->NextPageBut, form->FirstPageSpeed, form->PrevPageSpeed,
                                form->NextPageSpeed, form->LastPageSpeed, form->PageNumSpeed },
            false));
    }
    const auto form = Preview(3);
    EXPECT_TRUE(Enabled({ form->PrevPageBut, form->FirstPageSpeed, form->PrevPageSpeed }, false));
    EXPECT_TRUE(
        Enabled({ form->NextPageBut, form->NextPageSpeed, form->LastPageSpeed, form->PageNumSpeed }, true));
    // From the first page this leads to index 1, which the label shows as "Page 2 of 3". On a
    // middle page the buttons for both directions are enabled.
    form->NextPageSpeed->click();
    EXPECT_EQ(form->CurPage(), 1);
    EXPECT_EQ(form->CurPageLabel->text(), QStringLiteral("Page 2 of 3"));
    EXPECT_TRUE(
        Enabled({ form->PrevPageBut, form->NextPageBut, form->FirstPageSpeed, form->LastPageSpeed }, true));
    form->LastPageSpeed->click();
    EXPECT_EQ(form->CurPage(), 2);
    EXPECT_TRUE(Enabled({ form->NextPageBut, form->NextPageSpeed, form->LastPageSpeed }, false));
    form->PrevPageBut->click();
    EXPECT_EQ(form->CurPage(), 1);
    form->FirstPageSpeed->click();
    EXPECT_EQ(form->CurPage(), 0);
}

TEST_F(PreviewTest, TwoPagesSideBySideAndTheLastPageAlone)
{
    const auto form = Preview(3);
    EXPECT_EQ(form->ZoomBox->currentIndex(), TPreviewForm::ZoomFitWidth);
    EXPECT_TRUE(form->FitWidthBut->isChecked());
    form->TwoPageBut->click();
    EXPECT_TRUE(form->TwoPages());
    EXPECT_EQ(form->ZoomBox->currentIndex(), TPreviewForm::ZoomFitPage);
    EXPECT_TRUE(form->FitPageBut->isChecked());
    EXPECT_TRUE(form->PB2->isVisible());
    EXPECT_EQ(form->PB2->size(), form->PB1->size());
    // The two sheets stand 20 pixels apart.
    EXPECT_EQ(form->PB2->x(), form->PB1->x() + form->PB1->width() + 20);
    EXPECT_EQ(form->PB1->Page(), 0);
    EXPECT_EQ(form->PB2->Page(), 1);
    EXPECT_TRUE(PrintCheck::HasInk(form->PB2->grab().toImage()));

    // The jump goes to the last page itself, not to the last pair: index 2 moves to the left
    // sheet, and the right one gets -1, which draws an empty sheet.
    form->LastPageSpeed->click();
    EXPECT_EQ(form->PB1->Page(), 2);
    EXPECT_EQ(form->PB2->Page(), -1);
    EXPECT_FALSE(PrintCheck::HasInk(form->PB2->grab().toImage()));

    // Any other zoom goes back to one page.
    form->FitWidthBut->click();
    EXPECT_FALSE(form->TwoPages());
    EXPECT_TRUE(form->OnePageBut->isChecked());
    EXPECT_FALSE(form->PB2->isVisible());
}

TEST_F(PreviewTest, ZoomToolStepsWithinItsLimits)
{
    const auto form = Preview(1);
    form->ZoomBox->setCurrentIndex(6); // 100%
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
    // emits it itself to make the form apply the zoom.
    emit form->ZoomBox->activated(6);
    EXPECT_DOUBLE_EQ(form->Zoom(), 1.0);
    EXPECT_EQ(form->ZoomLabel->text(), QStringLiteral("100%"));
    const int width = form->PB1->width();
    // A4 is 8.27 inches wide: at 96 dots per inch the sheet is int(793.92) = 793 pixels.
    EXPECT_EQ(width, int(form->logicalDpiX() * 1.0 * 8.27)); // A4 at actual size

    form->ZoomCursorBut->click();
    Click(form->PB1, Qt::LeftButton, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(form->Zoom(), 1.5);
    EXPECT_EQ(form->ZoomBox->currentIndex(), TPreviewForm::ZoomCustom);
    EXPECT_EQ(form->ZoomLabel->text(), QStringLiteral("150%"));
    EXPECT_NEAR(form->PB1->width(), width * 1.5, 1);

    // Each click multiplies by 1.5 until the zoom has reached 20. The last step may overshoot, but
    // by less than one factor, hence the bound of 30: 17.09 still grows to 25.63, and there
    // further clicks change nothing.
    for (int i = 0; i < 20; ++i)
        Click(form->PB1, Qt::LeftButton, QPoint(10, 10));
    const double top = form->Zoom();
    EXPECT_GE(top, 20.0);
    EXPECT_LT(top, 30.0);
    Click(form->PB1, Qt::LeftButton, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(form->Zoom(), top);

    // The right button divides by 1.5 in the same way until the zoom is 0.1 or less. From 25.63
    // that takes 14 steps and ends near 0.088, so 40 clicks are more than enough.
    for (int i = 0; i < 40; ++i)
        Click(form->PB1, Qt::RightButton, QPoint(10, 10));
    const double bottom = form->Zoom();
    EXPECT_LE(bottom, 0.1);
    EXPECT_GT(bottom, 0.1 / 1.5);
    Click(form->PB1, Qt::RightButton, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(form->Zoom(), bottom);

    // The hand tool pans instead of zooming.
    form->HandCursorBut->click();
    Click(form->PB1, Qt::LeftButton, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(form->Zoom(), bottom);
}

TEST_F(PreviewTest, FitToPageAndWidthFillTheView)
{
    const auto form = Preview(2);
    const QSize view = form->ScrollBox->viewport()->size();
    form->FitPageBut->click();
    EXPECT_TRUE(form->FitPageBut->isChecked());
    EXPECT_FALSE(form->FitWidthBut->isChecked());
    // The viewport is measured again after the click, because scroll bars that come or go change
    // its size. The fitted sheet leaves 20 pixels of it free.
    EXPECT_NEAR(form->PB1->height(), form->ScrollBox->viewport()->height() - 20, 1);
    EXPECT_LE(form->PB1->width() + 20, view.width());
    form->FitWidthBut->click();
    EXPECT_NEAR(form->PB1->width(), form->ScrollBox->viewport()->width() - 20, 1);
    EXPECT_EQ(form->ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(PreviewTest, GridLinesByUnits)
{
    const auto form = Preview(1);
    const QColor grid(0xC0, 0xC0, 0xC0);
    // Pixels that have the grid colour before the grid is switched on are counted too, so that
    // only the added ones are compared.
    const int before = PrintCheck::CountPixels(form->PB1->grab().toImage(), grid);
    form->GridBut->click();
    const int inches = PrintCheck::CountPixels(form->PB1->grab().toImage(), grid);
    form->UnitsBox->setCurrentIndex(1);
    const int centimetres = PrintCheck::CountPixels(form->PB1->grab().toImage(), grid);
    // A sheet 8.27 inches wide has room for eight upright lines at whole inches, so more than
    // seven sheet heights of grid pixels must be added. Centimetre lines are 2.54 times as dense,
    // which gives more than twice the pixels.
    EXPECT_GT(inches, before + form->PB1->height() * 7);
    EXPECT_GT(centimetres, inches * 2);
}

TEST_F(PreviewTest, HintsReachTheHintLabel)
{
    const auto form = Preview(1);
    // The event goes to the control and not to the form: Qt passes a status tip on to the parents
    // until one takes it, and that is the way being tested.
    QStatusTipEvent tip(form->PrintBut->statusTip());
    QApplication::sendEvent(form->PrintBut, &tip);
    EXPECT_EQ(form->HintLabel->text(), QStringLiteral("Print the Current Document"));
    QStatusTipEvent page(form->PB1->statusTip());
    QApplication::sendEvent(form->PB1, &page);
    EXPECT_TRUE(form->HintLabel->text().startsWith(QStringLiteral("Page View.  With Zoom Tool")));
}

TEST_F(PreviewTest, GoToPageThroughTheDialog)
{
    const auto form = Preview(4);
    int maximum = 0, offered = 0;
    // The answer runs inside the click that opens the dialog, so the values it notes can be
    // checked once the click returns. The dialog offers 1 for index 0, and entering 3 leads to
    // index 2.
    FUi.AnswerDialog([&](QDialog& dialog) {
        auto* number = dialog.findChild<QSpinBox*>(QStringLiteral("PageNum"));
        ASSERT_NE(number, nullptr);
        maximum = number->maximum();
        offered = number->value();
        number->setValue(3);
        dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    form->PageNumSpeed->click();
    EXPECT_EQ(maximum, 4);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(form->CurPage(), 2);
    ASSERT_FALSE(FUi.Shown().isEmpty());
    EXPECT_EQ(FUi.Shown().last().Kind, QStringLiteral("dialog"));
    EXPECT_EQ(FUi.Shown().last().Caption, QStringLiteral("Go to Page Number"));

    // Cancel keeps the page.
    FUi.AnswerNo();
    form->PageNumSpeed->click();
    EXPECT_EQ(form->CurPage(), 2);
}

TEST(GoPageFormTest, EnterInTheNumberPressesOk)
{
    TGoPageForm form;
    EXPECT_EQ(form.PageNum->minimum(), 1);
    form.PageNum->setMaximum(9);
    form.show();
    // The text goes into the spin box's inner line edit, where typing would put it. Return is then
    // sent to the spin box, and the dialog must both take over the 7 and close as accepted.
    form.PageNum->findChild<QLineEdit*>()->setText(QStringLiteral("7"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.PageNum, &enter);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.PageNum->value(), 7);
}

TEST_F(PreviewTest, PrintingAllPagesPrintsTheWholeDocument)
{
    const auto form = Preview(4);
    // A range first, then all pages: the second run starts at page 1 again.
    FUi.AnswerPrint(2, 3);
    form->PrintBut->click();
    EXPECT_EQ(PrintCheck::PdfPageCount(FPrinter.PdfFileName), 2);
    ASSERT_FALSE(FUi.Shown().isEmpty());
    // The message naming the file is shown after the run, so the print dialog is the last entry
    // but one.
    const TUiShown& dialog = FUi.Shown()[FUi.Shown().size() - 2];
    EXPECT_EQ(dialog.Kind, QStringLiteral("print"));
    // The dialog's upper limit is a fixed 9999, not the four pages of the document.
    EXPECT_EQ(dialog.Print.MaxPage, 9999);
    EXPECT_EQ(FUi.Shown().last().Kind, QStringLiteral("message"));
    EXPECT_TRUE(FUi.Shown().last().Text.contains(QStringLiteral("preview.pdf")))
        << FUi.Shown().last().Text.toStdString();

    // An answer without a range prints everything. The count of 4 also shows that the new run
    // replaces the two-page file instead of adding to it.
    FUi.AnswerPrint();
    form->PrintBut->click();
    EXPECT_EQ(PrintCheck::PdfPageCount(FPrinter.PdfFileName), 4);

    // A cancelled print dialog prints nothing.
    QFile::remove(FPrinter.PdfFileName);
    // The file of the previous run has just been deleted, so one that exists after this click
    // could only come from the cancelled run.
    FUi.AnswerNo();
    form->PrintBut->click();
    EXPECT_FALSE(QFile::exists(FPrinter.PdfFileName));
}

TEST_F(PreviewTest, CancelWhileFormattingShowsNoPreview)
{
    FViewer.LoadFromString(Pages(30));
    // The status form's Cancel, pressed as soon as the formatting pumps the event queue.
    QTimer::singleShot(0, [] {
        // ShowPreview creates the status form itself, so the test has to look for it among the
        // top-level windows.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* status = qobject_cast<TPrnStatusForm*>(window))
                if (status->isVisible())
                    status->CancelButton->click();
    });
    EXPECT_FALSE(ShowPreview(FViewer, FPrinter));
    for (const TUiShown& shown : FUi.Shown())
        EXPECT_NE(shown.Kind, QStringLiteral("dialog"));
    // Cancelling drops the pages formatted so far but not the document: the second call below
    // formats the same text again, to all 30 pages.
    EXPECT_EQ(FViewer.PageCount(), 0);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TPrnStatusForm*>(window) && window->isVisible());

    // Not cancelled: the preview is shown, once.
    FUi.AnswerDialog([](QDialog& dialog) {
        auto* preview = qobject_cast<TPreviewForm*>(&dialog);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->PageCount(), 30);
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview Form"));
        preview->CloseBut->click();
    });
    EXPECT_TRUE(ShowPreview(FViewer, FPrinter));
    // The count covers both calls, so it also confirms that the cancelled one opened no dialog.
    int dialogs = 0;
    for (const TUiShown& shown : FUi.Shown())
        dialogs += shown.Kind == QStringLiteral("dialog");
    EXPECT_EQ(dialogs, 1);
}

TEST_F(PreviewTest, StatusFormNamesThePageOrTheFormatting)
{
    FViewer.LoadFromString(Pages(3));
    TPrnStatusForm status;
    EXPECT_EQ(status.windowTitle(), QStringLiteral("PrnStatusForm"));
    EXPECT_EQ(status.StatusLabel->text(), QStringLiteral("Status"));
    bool abort = true;
    status.DoPreview(FViewer, FPrinter.PageLayout(), abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(status.StatusLabel->text(), QStringLiteral("Page Number 3"));
    EXPECT_FALSE(status.isVisible());
    // The page handler must be taken off the viewer again, since the viewer outlives this local
    // status form.
    EXPECT_FALSE(FViewer.OnPageEvent);

    // Cancelled before the first page: the label still says what was being done.
    QTimer::singleShot(0, &status, [&status] { status.CancelButton->click(); });
    status.DoPreview(FViewer, FPrinter.PageLayout(), abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(status.StatusLabel->text(), QStringLiteral("Formating"));

    // Printing keeps the form with its Cancel as well.
    status.DoPrint(FViewer, FPrinter, 1, 3, abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(PrintCheck::PdfPageCount(FPrinter.PdfFileName), 3);
}

} // namespace
} // namespace Tarquil
