/*
 * Keeps a small window up while a viewer formats or prints its pages, and lets the user stop the
 * run. DoPreview and DoPrint both hand their work to Run, which hooks the viewer's page event;
 * each page then updates the label, pumps the event queue and passes Canceled back as the stop
 * flag. The button, Escape and the close box do nothing but set that flag, so a run ends at a page
 * event and not in the middle of a page.
 */
#include "PrintStatusForm.h"

#include "platform/print/htmlviewer.h"
#include "platform/print/printer.h"
#include "platform/rtl/floattext.h"
#include "platform/ui/eventpump.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

namespace Tarquil {

TPrnStatusForm::TPrnStatusForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , StatusLabel(new QLabel(QStringLiteral("Status"), this))
    , CancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("PrnStatusForm"));
    setWindowTitle(QStringLiteral("PrnStatusForm"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(247, 96);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setAlignment(Qt::AlignCenter);
    StatusLabel->setGeometry(8, 14, 231, 20);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(86, 54, 75, 25);
    CancelButton->setAutoDefault(false);
    connect(CancelButton, &QPushButton::clicked, this, [this] { Canceled = true; });
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TPrnStatusForm::reject()
{
    // The base reject is not called, because it would hide the window while the work is still
    // running.
    Canceled = true;
}

void TPrnStatusForm::closeEvent(QCloseEvent* event)
{
    Canceled = true;
    event->ignore();
}

template <typename Work> void TPrnStatusForm::Run(THtmlViewer& viewer, Work work, bool& abort)
{
    Canceled = false;
    const THtmlViewer::TPageEvent previous = viewer.OnPageEvent;
    TEventPump pump;
    // Pumping comes before stop is read, so a click handled during this page's pump already stops
    // the run here. Page 0 stands for the formatting stage.
    viewer.OnPageEvent = [this, &pump](int page, bool& stop) {
        if (!Canceled)
            StatusLabel->setText(
                page == 0 ? QStringLiteral("Formating") : QStringLiteral("Page Number ") + FloatToStr(page));
        pump.Pump();
        stop = Canceled;
    };
    // The viewer's own page event and this window come back whatever the run's end.
    const auto restore = qScopeGuard([&] {
        viewer.OnPageEvent = previous;
        hide();
        // Set in the guard, so the caller's flag is filled in even when the work throws.
        abort = Canceled;
    });
    show();
    work();
}

void TPrnStatusForm::DoPreview(THtmlViewer& viewer, const QPageLayout& layout, bool& abort)
{
    Run(
        viewer, [&] { viewer.FormatPages(layout); }, abort);
}

void TPrnStatusForm::DoPrint(
    THtmlViewer& viewer, const TPrinter& printer, int fromPage, int toPage, bool& abort)
{
    Run(
        viewer, [&] { PrintPages(viewer, printer, fromPage, toPage); }, abort);
}

} // namespace Tarquil
