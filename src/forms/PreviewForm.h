#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace Tarquil {

class THtmlViewer;
class TPrinter;
class TPreviewForm;

// One page panel of the preview (PB1, PB2): the paper with the page drawn on it, and the grid.
class TPageBox : public QWidget {
    Q_OBJECT
public:
    TPageBox(TPreviewForm& form, int offset, QWidget* parent);
    // The page shown (from 0); -1 when the panel stays empty (past the last page, or hidden).
    int Page() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TPreviewForm& FForm;
    int FOffset; // from the current page
};

// The print preview: the pages of a viewer's document as the printer prints them, one or two at a
// time, with zoom, a measuring grid, page navigation and printing. A maximised dialog, run
// through Ui().ExecModal. It draws the pages the viewer formatted when the form was made and
// does not own the viewer, which must outlive it.
class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    // Makes the form and formats `viewer`'s document for `printer`'s paper under a TPrnStatusForm;
    // `abort` is set when that form's Cancel stopped the formatting (nothing is to be shown then).
    static std::unique_ptr<TPreviewForm> CreateIt(
        QWidget* owner, THtmlViewer& viewer, TPrinter& printer, bool& abort);
    ~TPreviewForm() override;

    int CurPage() const { return FCurPage; }
    // Shows page `page` (from 0) and sets the buttons' states.
    void SetCurPage(int page);
    double Zoom() const { return FZoom; }
    int PageCount() const;
    bool TwoPages() const;

    // The form resource's parts, by their names.
    QToolButton *PrintBut, *PrevPageBut, *NextPageBut, *FitPageBut, *FitWidthBut, *GridBut, *ZoomCursorBut,
        *HandCursorBut, *OnePageBut, *TwoPageBut, *CloseBut;
    QComboBox *ZoomBox, *UnitsBox;
    QToolButton *FirstPageSpeed, *PrevPageSpeed, *NextPageSpeed, *LastPageSpeed, *PageNumSpeed;
    QLabel *CurPageLabel, *ZoomLabel, *HintLabel;
    QScrollArea* ScrollBox;
    TPageBox *PB1, *PB2;

    // ZoomBox indexes.
    static constexpr int ZoomFitPage = 0;
    static constexpr int ZoomFitWidth = 1;
    static constexpr int ZoomCustom = 2;

    // The zoom tool on the first page: `in` as the left button, otherwise the right one; `at` in
    // the page's pixels.
    void ZoomAt(const QPoint& at, bool in);
    void GoToPage(); // the page-number dialog
    void PrintPages(); // the print dialog, then the chosen pages

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TPreviewForm(QWidget* owner, THtmlViewer& viewer, TPrinter& printer);

    void Layout();
    void LayoutOnce();
    void UpdateButtons();
    void ZoomBoxChanged(int index);
    void SetZoomIndex(int index);

    THtmlViewer& FViewer;
    TPrinter& FPrinter;
    QWidget* FContainer;
    int FCurPage = 0;
    double FZoom = 1.0;
    bool FInLayout = false;
    bool FPendingLayout = false;
    QPoint FDown; // hand tool: where the drag is
    bool FMoving = false;

    friend class TPageBox;
};

// The "PRV" device's showing of a report: the preview is made (formatting its pages under the
// status form) and, unless that was cancelled, shown modally through Ui().ExecModal. False when
// cancelled.
bool ShowPreview(THtmlViewer& viewer, TPrinter& printer, QWidget* owner = nullptr);

} // namespace Tarquil
