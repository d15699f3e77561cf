#pragma once

#include <QDialog>
#include <QPageLayout>

class QLabel;
class QPushButton;

namespace Tarquil {

class THtmlViewer;
class TPrinter;

// The small window shown while a viewer formats its pages for the preview or prints them: it
// names the page being done and has a Cancel button, which stops the run at the next page. It
// keeps the rest of the application from input while it is shown, so that nothing can start
// another run on the same viewer meanwhile; the event queue is pumped at each page.
class TPrnStatusForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrnStatusForm(QWidget* parent = nullptr);

    QLabel* StatusLabel;
    QPushButton* CancelButton;
    bool Canceled = false;

    // Formats `viewer`'s document in pages of `layout`'s paper; `abort` := Canceled.
    void DoPreview(THtmlViewer& viewer, const QPageLayout& layout, bool& abort);
    // Prints pages `fromPage` to `toPage` on `printer` (PrintPages); `abort` := Canceled.
    // Errors of the printer or the PDF file reach the caller.
    void DoPrint(THtmlViewer& viewer, const TPrinter& printer, int fromPage, int toPage, bool& abort);

    // Escape counts as Cancel; the window stays until the run ends.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    template <typename Work> void Run(THtmlViewer& viewer, Work work, bool& abort);
};

} // namespace Tarquil
