/*
 * Shows the pages of an HTML viewer in a window with zoom, grid, one or two pages side by side,
 * paging and printing. ShowPreview has CreateIt build the form and run DoPreview, then runs the
 * form modally unless that was aborted. Page changes go through SetCurPage, and zoom and size
 * changes end in Layout, which sizes and places the two page boxes. The boxes store no page: when
 * painting they work it out from the form's FCurPage and their own offset. FZoom holds the zoom
 * last laid out, from which the zoom tool takes its next step.
 */
#include "PreviewForm.h"

#include "Gopage.h"
#include "PrintStatusForm.h"
#include "platform/print/htmlviewer.h"
#include "platform/print/printer.h"
#include "platform/rtl/format.h"
#include "platform/ui/guarded.h"
#include "platform/ui/uiservices.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace Tarquil {
namespace {

const QColor GridColor(0xC0, 0xC0, 0xC0);

// The tools' cursors, drawn here: a magnifier with a plus, and an open hand.
QCursor ZoomCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wide white pass lies under the narrow black one and leaves a light rim, so the cursor
    // shows on dark ground as well.
    for (const auto& [color, width] :
        { std::pair { QColor(Qt::white), 5.0 }, std::pair { QColor(Qt::black), 2.0 } }) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(3, 3, 16, 16));
        painter.drawLine(QPointF(17, 17), QPointF(27, 27));
        painter.drawLine(QPointF(7, 11), QPointF(15, 11));
        painter.drawLine(QPointF(11, 7), QPointF(11, 15));
    }
    painter.end();
    // The hot spot is the centre of the lens, where the strokes of the plus cross.
    return QCursor(pixmap, 11, 11);
}

QCursor HandCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(8, 13, 15, 14), 5, 5); // the palm
    // The two inner fingers start 3 pixels higher than the outer ones, and all four reach down
    // into the palm.
    for (int i = 0; i < 4; ++i)
        hand.addRoundedRect(QRectF(8 + i * 4, 4 + (i == 0 || i == 3 ? 3 : 0), 3.5, 13), 1.75, 1.75);
    hand.addRoundedRect(QRectF(3, 14, 8, 3.5), 1.75, 1.75); // the thumb
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::white);
    // Without simplified() the outlines of fingers and thumb would be drawn across the palm where
    // the shapes overlap.
    painter.drawPath(hand.simplified());
    painter.end();
    return QCursor(pixmap, 15, 15);
}

// The hint is set as status tip too, which is what brings it into HintLabel through
// TPreviewForm::event.
QToolButton* Button(
    QWidget* parent, const char* name, const QString& text, const QString& hint, bool checkable = false)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QLabel* StatusLabel(QWidget* parent, const char* name, const QString& hint)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setToolTip(hint);
    label->setStatusTip(hint);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMargin(2);
    return label;
}

} // namespace

// With WA_OpaquePaintEvent Qt doesn't clear the background, so paintEvent has to cover the whole
// box itself, even when there is no page to show.
TPageBox::TPageBox(TPreviewForm& form, int offset, QWidget* parent)
    : QWidget(parent)
    , FForm(form)
    , FOffset(offset)
{
    // The form resource writes "&&" for the "&" its label shows.
    const QString hint = QStringLiteral("Page View.  With Zoom Tool, left or right click to zoom in/out.  "
                                        "Click && drag with Hand Tool to pan.")
                             .replace(QStringLiteral("&&"), QStringLiteral("&"));
    setToolTip(hint);
    setStatusTip(hint);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Returns the 0-based page this box shows, or -1 for a blank one: the second box in one-page mode,
// or a place past the end. With 5 pages and FCurPage 4, the second box gets 5 and stays blank.
int TPageBox::Page() const
{
    if (FOffset > 0 && !FForm.TwoPages())
        return -1;
    const int page = FForm.FCurPage + FOffset;
    return page < FForm.PageCount() ? page : -1;
}

void TPageBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int page = Page();
    if (page < 0)
        return;
    const QRectF paper(rect());
    FForm.FViewer.RenderPage(page, painter, paper);
    if (!FForm.GridBut->isChecked())
        return;
    // The size is checked before it is used as a divisor. The grid is drawn after the page so that
    // it lies on top of it.
    const QRectF inches = FForm.FViewer.FormattedLayout().fullRect(QPageLayout::Inch);
    if (inches.width() <= 0 || inches.height() <= 0)
        return;
    // perUnit is the number of grid units in an inch. For paper 8.5 inches wide drawn 816 pixels
    // wide, perInchX is 96; in centimeters the first line falls at 96 / 2.54, rounded to 38. The
    // column count is rounded as well, so the last line may lie outside the box, where it is
    // clipped.
    const double perUnit = FForm.UnitsBox->currentIndex() == 1 ? 2.54 : 1.0;
    const double perInchX = paper.width() / inches.width();
    const double perInchY = paper.height() / inches.height();
    painter.setPen(GridColor);
    const int columns = int(std::lround(inches.width() * perUnit));
    for (int i = 1; i <= columns; ++i) {
        const double x = std::round(perInchX * i / perUnit);
        painter.drawLine(QPointF(x, 0), QPointF(x, paper.height()));
    }
    const int rows = int(std::lround(inches.height() * perUnit));
    for (int i = 1; i <= rows; ++i) {
        const double y = std::round(perInchY * i / perUnit);
        painter.drawLine(QPointF(0, y), QPointF(paper.width(), y));
    }
}

// Only the first box reacts to presses. The zoom tool acts at once, left in and right out; the
// hand tool just notes where the drag starts.
void TPageBox::mousePressEvent(QMouseEvent* event)
{
    if (FOffset != 0)
        return;
    guarded([&] {
        if (FForm.ZoomCursorBut->isChecked()) {
            if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
                FForm.ZoomAt(event->position().toPoint(), event->button() == Qt::LeftButton);
        } else if (event->button() == Qt::LeftButton) {
            // Global coordinates are needed because the box moves under the pointer while it
            // scrolls, which would distort positions relative to the box.
            FForm.FDown = event->globalPosition().toPoint();
            FForm.FMoving = true;
        }
    });
}

void TPageBox::mouseMoveEvent(QMouseEvent* event)
{
    if (FOffset != 0 || !FForm.FMoving)
        return;
    const QPoint now = event->globalPosition().toPoint();
    // The difference is old minus new, so the paper follows the pointer: a move from x 300 to 280
    // adds 20 to the scroll value. FDown then moves along, which makes the next delta count from
    // here.
    const QPoint delta = FForm.FDown - now;
    QScrollBar* horizontal = FForm.ScrollBox->horizontalScrollBar();
    QScrollBar* vertical = FForm.ScrollBox->verticalScrollBar();
    horizontal->setValue(horizontal->value() + delta.x());
    vertical->setValue(vertical->value() + delta.y());
    FForm.FDown = now;
}

void TPageBox::mouseReleaseEvent(QMouseEvent*)
{
    FForm.FMoving = false;
}

// Builds the controls, puts them in their initial state and only then connects the signals, so
// that setting the state runs no handler. The closing SetCurPage gives the page label and the
// buttons their first state.
TPreviewForm::TPreviewForm(QWidget* owner, THtmlViewer& viewer, TPrinter& printer)
    : QDialog(owner, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , FViewer(viewer)
    , FPrinter(printer)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Preview Form"));
    resize(734, 518);
    setWindowState(Qt::WindowMaximized);
    QFont face(QStringLiteral("Tahoma"));
    face.setPixelSize(11);
    setFont(face);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("ToolBar"));
    toolbar->setFixedHeight(35);
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(4, 2, 4, 2);
    tools->setSpacing(2);
    PrintBut
        = Button(toolbar, "PrintBut", QStringLiteral("Print"), QStringLiteral("Print the Current Document"));
    PrevPageBut = Button(toolbar, "PrevPageBut", QStringLiteral("◀ Prev"),
        QStringLiteral("Move to Previous Page in Document"));
    NextPageBut = Button(
        toolbar, "NextPageBut", QStringLiteral("Next ▶"), QStringLiteral("Advance to Next Page in Document"));
    ZoomBox = new QComboBox(toolbar);
    ZoomBox->setObjectName(QStringLiteral("ZoomBox"));
    // The order matters: LayoutOnce treats the entries by index and takes the factors of the
    // percentages, which start at index 3, from a table in the same order.
    ZoomBox->addItems({ QStringLiteral("Fit To Page"), QStringLiteral("Fit To Width"),
        QStringLiteral("Custom"), QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"),
        QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"), QStringLiteral("200%"),
        QStringLiteral("300%"), QStringLiteral("400%") });
    FitPageBut
        = Button(toolbar, "FitPageBut", QStringLiteral("Fit Page"), QStringLiteral("Fit to Page"), true);
    FitWidthBut
        = Button(toolbar, "FitWidthBut", QStringLiteral("Fit Width"), QStringLiteral("Fit to Width"), true);
    GridBut = Button(toolbar, "GridBut", QStringLiteral("Grid"), QStringLiteral("Show/Hide Grid"), true);
    UnitsBox = new QComboBox(toolbar);
    UnitsBox->setObjectName(QStringLiteral("UnitsBox"));
    // paintEvent tests for index 1 to draw the grid in centimeters.
    UnitsBox->addItems({ QStringLiteral("Inches"), QStringLiteral("Centimeters") });
    ZoomCursorBut = Button(toolbar, "ZoomCursorBut", QStringLiteral("Zoom"),
        QStringLiteral("Selects the Zoom Tool to zoom in or out"), true);
    HandCursorBut = Button(toolbar, "HandCursorBut", QStringLiteral("Hand"),
        QStringLiteral("Selects the Hand Tool to pan across the Page"), true);
    OnePageBut = Button(toolbar, "OnePageBut", QStringLiteral("One Page"),
        QStringLiteral("Display One page at a time"), true);
    TwoPageBut = Button(toolbar, "TwoPageBut", QStringLiteral("Two Pages"),
        QStringLiteral("Display Two pages side by side"), true);
    CloseBut = Button(
        toolbar, "CloseBut", QStringLiteral("Close"), QStringLiteral("Close the Print Preview window"));
    for (QWidget* widget :
        std::initializer_list<QWidget*> { PrintBut, PrevPageBut, NextPageBut, ZoomBox, FitPageBut,
            FitWidthBut, GridBut, UnitsBox, ZoomCursorBut, HandCursorBut, OnePageBut, TwoPageBut, CloseBut })
        tools->addWidget(widget);
    tools->addStretch();
    // A button group is exclusive by default, so checking one button releases the other. Both then
    // emit toggled, which is why the handlers below act only when `on` is true.
    auto* toolGroup = new QButtonGroup(this);
    toolGroup->addButton(ZoomCursorBut);
    toolGroup->addButton(HandCursorBut);
    auto* pagesGroup = new QButtonGroup(this);
    pagesGroup->addButton(OnePageBut);
    pagesGroup->addButton(TwoPageBut);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // LayoutOnce sizes the container itself; a resizable widget would be stretched by the scroll
    // area instead.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setBackgroundRole(QPalette::Dark);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    FContainer = new QWidget;
    FContainer->setObjectName(QStringLiteral("ContainPanel"));
    ScrollBox->setWidget(FContainer);
    PB1 = new TPageBox(*this, 0, FContainer);
    PB1->setObjectName(QStringLiteral("PB1"));
    PB2 = new TPageBox(*this, 1, FContainer);
    PB2->setObjectName(QStringLiteral("PB2"));
    // The size that matters for fitting is the viewport's, which also changes when scroll bars
    // come and go, so its resizes are watched rather than the form's.
    ScrollBox->viewport()->installEventFilter(this);

    auto* statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setFixedHeight(27);
    QFont statusFace(QStringLiteral("Arial"));
    statusFace.setPixelSize(11);
    statusBar->setFont(statusFace);
    auto* status = new QHBoxLayout(statusBar);
    status->setContentsMargins(2, 1, 2, 1);
    status->setSpacing(2);
    FirstPageSpeed = Button(
        statusBar, "FirstPageSpeed", QStringLiteral("|◀"), QStringLiteral("Go to First Page in Document"));
    PrevPageSpeed = Button(
        statusBar, "PrevPageSpeed", QStringLiteral("◀"), QStringLiteral("Move to Previous Page in Document"));
    NextPageSpeed = Button(
        statusBar, "NextPageSpeed", QStringLiteral("▶"), QStringLiteral("Advance to Next Page in Document"));
    LastPageSpeed = Button(
        statusBar, "LastPageSpeed", QStringLiteral("▶|"), QStringLiteral("Go to Last Page in Document"));
    PageNumSpeed = Button(
        statusBar, "PageNumSpeed", QStringLiteral("Go to..."), QStringLiteral("Go to Page by Page Number"));
    CurPageLabel
        = StatusLabel(statusBar, "CurPageLabel", QStringLiteral("Displays the Current Page of the Document"));
    ZoomLabel = StatusLabel(
        statusBar, "ZoomLabel", QStringLiteral("Displays the Current Zoom Level (100% = normal)"));
    HintLabel = StatusLabel(
        statusBar, "HintLabel", QStringLiteral("Displays Help for the object beneath the mouse"));
    for (QWidget* widget : std::initializer_list<QWidget*> { FirstPageSpeed, PrevPageSpeed, NextPageSpeed,
             LastPageSpeed, PageNumSpeed, CurPageLabel, ZoomLabel })
        status->addWidget(widget);
    status->addWidget(HintLabel, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar);
    column->addWidget(ScrollBox, 1);
    column->addWidget(statusBar);

    ZoomBox->setCurrentIndex(ZoomFitWidth);
    UnitsBox->setCurrentIndex(0);
    HandCursorBut->setChecked(true);
    OnePageBut->setChecked(true);
    PB1->setCursor(HandCursor());

    // `activated` comes only from a choice by the user, so the index changes made by SetZoomIndex
    // and LayoutOnce don't lead back here.
    connect(
        ZoomBox, &QComboBox::activated, this, [this](int index) { guarded([&] { ZoomBoxChanged(index); }); });
    // `clicked` is used because LayoutOnce checks and unchecks these two buttons, which would fire
    // `toggled`. A click on a button already checked releases it, and the layout that follows
    // checks it again.
    connect(FitPageBut, &QToolButton::clicked, this, [this] { guarded([&] { SetZoomIndex(ZoomFitPage); }); });
    connect(
        FitWidthBut, &QToolButton::clicked, this, [this] { guarded([&] { SetZoomIndex(ZoomFitWidth); }); });
    connect(GridBut, &QToolButton::toggled, this, [this] {
        PB1->update();
        PB2->update();
    });
    connect(UnitsBox, &QComboBox::currentIndexChanged, this, [this] {
        if (GridBut->isChecked()) {
            PB1->update();
            PB2->update();
        }
    });
    connect(ZoomCursorBut, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            PB1->setCursor(ZoomCursor());
    });
    connect(HandCursorBut, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            PB1->setCursor(HandCursor());
    });
    // Two pages are shown only at Fit To Page, since LayoutOnce goes back to one page at any other
    // zoom; the zoom is therefore switched along with the mode.
    connect(TwoPageBut, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            guarded([&] { SetZoomIndex(ZoomFitPage); });
    });
    connect(OnePageBut, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            guarded([&] { Layout(); });
    });
    // The target is a function so that FCurPage and the page count are read at the click, not when
    // connecting. It may return a page out of range, as SetCurPage limits it.
    auto page = [this](QToolButton* button, auto target) {
        connect(
            button, &QToolButton::clicked, this, [this, target] { guarded([&] { SetCurPage(target()); }); });
    };
    page(FirstPageSpeed, [] { return 0; });
    page(PrevPageSpeed, [this] { return FCurPage - 1; });
    page(PrevPageBut, [this] { return FCurPage - 1; });
    page(NextPageSpeed, [this] { return FCurPage + 1; });
    page(NextPageBut, [this] { return FCurPage + 1; });
    page(LastPageSpeed, [this] { return PageCount() - 1; });
    connect(PageNumSpeed, &QToolButton::clicked, this, [this] { guarded([&] { GoToPage(); }); });
    connect(PrintBut, &QToolButton::clicked, this, [this] { guarded([&] { PrintPages(); }); });
    connect(CloseBut, &QToolButton::clicked, this, &QDialog::accept);

    SetCurPage(0);
}

TPreviewForm::~TPreviewForm() = default;

// `abort` is handed to DoPreview and left for the caller to test; the form is returned either way.
std::unique_ptr<TPreviewForm> TPreviewForm::CreateIt(
    QWidget* owner, THtmlViewer& viewer, TPrinter& printer, bool& abort)
{
    std::unique_ptr<TPreviewForm> form(new TPreviewForm(owner, viewer, printer));
    {
        // Centred on the desktop, not over the preview that is not shown yet.
        TPrnStatusForm status;
        status.DoPreview(viewer, printer.PageLayout(), abort);
    }
    // The constructor took the page count before DoPreview ran, so the page, its label, the
    // buttons and the layout are set again from the viewer's present state.
    form->SetCurPage(0);
    form->Layout();
    return form;
}

int TPreviewForm::PageCount() const
{
    return FViewer.PageCount();
}

bool TPreviewForm::TwoPages() const
{
    return TwoPageBut->isChecked();
}

void TPreviewForm::SetCurPage(int page)
{
    // The inner max keeps the upper bound from falling to -1 for an empty document, since
    // std::clamp needs low <= high. With 5 pages, a request for page 5 gives 4, and -1 gives 0.
    FCurPage = std::clamp(page, 0, std::max(0, PageCount() - 1));
    CurPageLabel->setText(Format(
        QStringLiteral("Page %d of %d"), { Value(int32_t(FCurPage + 1)), Value(int32_t(PageCount())) }));
    PB1->update();
    PB2->update();
    UpdateButtons();
}

// Paging goes by single pages in two-page mode too: "next" stays enabled until the last page
// stands in the first box. With one page or none, all of these buttons are disabled.
void TPreviewForm::UpdateButtons()
{
    const int count = PageCount();
    const bool next = FCurPage + 1 < count;
    const bool previous = FCurPage >= 1;
    NextPageBut->setEnabled(next);
    NextPageSpeed->setEnabled(next);
    LastPageSpeed->setEnabled(next);
    PrevPageBut->setEnabled(previous);
    PrevPageSpeed->setEnabled(previous);
    FirstPageSpeed->setEnabled(previous);
    PageNumSpeed->setEnabled(count > 1);
}

// The index isn't needed, as LayoutOnce reads ZoomBox. The second call starts from the viewport
// size that the first one left after switching the scroll bars.
void TPreviewForm::ZoomBoxChanged(int)
{
    Layout();
    Layout();
}

// Lays out even when the index stays the same, which ZoomAt relies on: a further step within
// Custom changes only FZoom.
void TPreviewForm::SetZoomIndex(int index)
{
    const QSignalBlocker block(ZoomBox);
    ZoomBox->setCurrentIndex(index);
    Layout();
}

void TPreviewForm::Layout()
{
    if (FInLayout) {
        // The scroll bars shown or hidden resize the view: lay out again once this pass ends.
        FPendingLayout = true;
        return;
    }
    // Switching the scroll bars inside LayoutOnce can resize the viewport, and eventFilter then
    // calls Layout again. That nested call only sets FPendingLayout, and the loop repeats the
    // pass. Three passes are the limit, so a layout that keeps changing the view cannot go on
    // forever. The guard clears FInLayout on an exception too; otherwise later calls would return
    // without doing anything.
    FInLayout = true;
    const auto done = qScopeGuard([this] { FInLayout = false; });
    for (int pass = 0; pass < 3; ++pass) {
        FPendingLayout = false;
        LayoutOnce();
        if (!FPendingLayout)
            break;
    }
}

// Runs in a fixed order: zoom from the selected entry, one or two pages, box sizes, container,
// positions, scroll bars. Call it through Layout, which deals with the resizes it causes.
void TPreviewForm::LayoutOnce()
{
    int index = ZoomBox->currentIndex();
    // A combo box without a selection has index -1, which falls back to Fit To Page.
    if (index < 0) {
        index = ZoomFitPage;
        const QSignalBlocker block(ZoomBox);
        ZoomBox->setCurrentIndex(index);
    }
    FitPageBut->setChecked(index == ZoomFitPage);
    FitWidthBut->setChecked(index == ZoomFitWidth);

    const QRectF paper = FViewer.FormattedLayout().fullRect(QPageLayout::Inch);
    // The fallback sizes keep the divisions for the fit zooms from dividing by zero when the
    // viewer's layout has no size.
    const double paperWidth = paper.width() > 0 ? paper.width() : 8.27;
    const double paperHeight = paper.height() > 0 ? paper.height() : 11.69;
    const double dpiX = logicalDpiX();
    const double dpiY = logicalDpiY();
    const QSize client = ScrollBox->viewport()->size();
    static const double fixedZooms[] = { 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0 };
    // Fit To Page goes by the height alone and Fit To Width by the width alone, each less 10
    // pixels of margin per side. With a view 1076 pixels high, 96 dpi and paper 11 inches high,
    // (1056 / 96) / 11 gives 1.0. Custom takes FZoom, so picking it keeps the zoom in use unless
    // ZoomAt has just changed it.
    double zoom = 1.0;
    if (index == ZoomFitPage)
        zoom = ((client.height() - 20) / dpiY) / paperHeight;
    else if (index == ZoomFitWidth)
        zoom = ((client.width() - 20) / dpiX) / paperWidth;
    else if (index == ZoomCustom)
        zoom = FZoom;
    else if (index >= 3 && index <= 11)
        zoom = fixedZooms[index - 3];
    // A view smaller than the margins would give a zero or negative zoom, and with it page sizes
    // of no use.
    zoom = std::max(zoom, 0.01);
    // This has to come before TwoPages() is read below. The blocker keeps OnePageBut from calling
    // Layout again; the exclusive group still releases TwoPageBut.
    if (index != ZoomFitPage) {
        const QSignalBlocker block(OnePageBut);
        OnePageBut->setChecked(true);
    }
    const bool two = TwoPages();

    const int pageHeight = int(dpiY * zoom * paperHeight);
    const int pageWidth = int(dpiX * zoom * paperWidth);
    PB1->resize(pageWidth, pageHeight);
    PB2->resize(pageWidth, pageHeight);
    PB2->setVisible(two);
    // Each page brings 20 pixels: 10 at the outer left, 20 between two pages and 10 at the right
    // add up to 40 for two.
    const int contentWidth = pageWidth + 20 + (two ? pageWidth + 20 : 0);
    const int contentHeight = pageHeight + 20;
    const QSize container(
        std::max(contentWidth, client.width() - 1), std::max(contentHeight, client.height() - 1));
    FContainer->resize(container);
    // Spare room is split evenly, otherwise the margin is 10. In a container 1000 wide, two pages
    // of 400 make contentWidth 840 and left = 500 - 410 = 90; the second page then ends at 910,
    // again 90 from the edge.
    const int top = container.height() > pageHeight + 20 ? container.height() / 2 - pageHeight / 2 : 10;
    const int left = contentWidth < container.width() ? container.width() / 2 - (contentWidth - 20) / 2 : 10;
    PB1->move(left, top);
    PB2->move(left + pageWidth + 20, top);
    // The comparison uses the outer size of ScrollBox, which doesn't shrink when bars appear, so
    // the choice doesn't flip because of its own effect. Both bars are switched together.
    const bool bars = pageWidth + 20 > ScrollBox->width() || pageHeight + 20 > ScrollBox->height();
    ScrollBox->setHorizontalScrollBarPolicy(bars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(bars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);

    // Stored for the fit and fixed zooms too, so the zoom tool continues from what is on screen.
    FZoom = zoom;
    ZoomLabel->setText(Format(QStringLiteral("%1.0n"), { Value(zoom * 100) }) + QLatin1Char('%'));
    PB1->update();
    PB2->update();
}

// Zooms by a factor of 1.5 and brings the clicked point to the middle of the view. The point is
// kept as a fraction of the page, taken before the layout resizes PB1. A click at 200 on a page
// 800 wide gives 0.25; at 1200 wide the point lies at 300, and a ScrollBox 400 wide scrolls to
// 100. The scroll bars limit values outside their range.
void TPreviewForm::ZoomAt(const QPoint& at, bool in)
{
    const double fx = PB1->width() > 0 ? double(at.x()) / PB1->width() : 0;
    const double fy = PB1->height() > 0 ? double(at.y()) / PB1->height() : 0;
    if (in) {
        // The limit is tested before the step, so the zoom can end above 20, though below 30. In
        // the same way the last step out can end below 0.1.
        if (FZoom < 20)
            FZoom *= 1.5;
    } else if (FZoom > 0.1) {
        FZoom /= 1.5;
    }
    SetZoomIndex(ZoomCustom);
    ScrollBox->horizontalScrollBar()->setValue(int(PB1->width() * fx) - ScrollBox->width() / 2);
    ScrollBox->verticalScrollBar()->setValue(int(PB1->height() * fy) - ScrollBox->height() / 2);
}

void TPreviewForm::GoToPage()
{
    TGoPageForm form(this);
    // The maximum comes before the value, since a spin box cuts a value to its current range. It
    // stays at least 1, the box's minimum, for an empty document. The dialog counts pages from 1,
    // FCurPage from 0.
    form.PageNum->setMaximum(std::max(1, PageCount()));
    form.PageNum->setValue(FCurPage + 1);
    if (Ui().ExecModal(form) == QDialog::Accepted)
        SetCurPage(form.PageNum->value() - 1);
}

// Fills the print dialog from the printer's present settings and the whole page range. The printer
// is changed only after the dialog was confirmed, so cancelling leaves it as it was.
void TPreviewForm::PrintPages()
{
    TPrintRequest request;
    request.PrinterName = FPrinter.PrinterName();
    request.AllPages = true;
    request.MinPage = 1;
    request.MaxPage = 9999;
    request.FromPage = 1;
    request.ToPage = std::max(1, PageCount());
    request.Copies = FPrinter.Copies();
    if (!Ui().PrintDialog(request))
        return;
    if (!request.PrinterName.isEmpty()) {
        // A name missing from the list gives -1 and keeps the current printer; the same printer
        // isn't selected again.
        const int index = FPrinter.Printers().indexOf(request.PrinterName);
        if (index >= 0 && index != FPrinter.PrinterIndex()) {
            FPrinter.SetPrinterIndex(index);
            FPrinter.SelectPrinter();
        }
    }
    FPrinter.SetCopies(request.Copies);
    // All pages are the whole document, whatever range was chosen before.
    const int from = request.AllPages ? 1 : request.FromPage;
    // With 7 pages, "all" prints 1 to 7 even if the request still holds 2 to 4; otherwise exactly
    // 2 to 4 is passed on, counted from 1.
    const int to = request.AllPages ? PageCount() : request.ToPage;
    bool abort = false;
    TPrnStatusForm status(this);
    status.DoPrint(FViewer, FPrinter, from, to, abort);
}

// Qt passes a status tip event from the widget under the mouse up through its parents, so the tips
// of all the form's controls arrive here. Returning true ends its way.
bool TPreviewForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        HintLabel->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

// The event is still passed on, so the scroll area handles its resize as usual after the layout.
bool TPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrollBox->viewport() && event->type() == QEvent::Resize)
        guarded([&] { Layout(); });
    return QDialog::eventFilter(watched, event);
}

// The fit zooms depend on the viewport's size, which is settled only when the window is shown, so
// the layout made in CreateIt is repeated here. Each showing starts at the first page.
void TPreviewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SetCurPage(0);
    Layout();
}

// Returns false when DoPreview was aborted, in which case the window never appears; otherwise
// true, however the user closes it. The form is freed on both paths.
bool ShowPreview(THtmlViewer& viewer, TPrinter& printer, QWidget* owner)
{
    bool abort = false;
    const std::unique_ptr<TPreviewForm> preview = TPreviewForm::CreateIt(owner, viewer, printer, abort);
    if (abort)
        return false;
    Ui().ExecModal(*preview);
    return true;
}

} // namespace Tarquil
