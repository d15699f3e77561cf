#pragma once

#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace Tarquil {

class TPaginator;
struct TPageTextLine;

// Lays out HTML text in pages and prints or draws them. One HTML pixel prints as PrintScale / 96
// inch; the margins are measured from the paper's edges. Pictures come only from OnImageRequest
// (nothing is read from files or the network by the engine itself).
//
// A document that keeps to the markup the runtime and its templates write is laid out by the
// report paginator (reportdocument.h, paginator.h); any other by QTextDocument. Both give the same
// pages for the same markup, print their text in fonts whose PDF text reads back exactly
// (printfonts.h), and read the markup with the mends of PrepareReportMarkup.
class THtmlViewer {
public:
    // The picture named by an img source; a null image shows none. Must not throw (a throw counts
    // as no picture).
    using TImageRequest = std::function<QImage(const QString& source)>;
    // Called with 0 before a layout, with each page number (from 1) as it is formatted, and again
    // with each page number as it is printed; setting `stop` ends the run.
    using TPageEvent = std::function<void(int page, bool& stop)>;
    // A line for the runtime's log.
    using TLog = std::function<void(const QString& line)>;

    enum class TEngine { None, Paginator, TextDocument };

    THtmlViewer();
    ~THtmlViewer();
    THtmlViewer(const THtmlViewer&) = delete;
    THtmlViewer& operator=(const THtmlViewer&) = delete;

    // In centimetres.
    double PrintMarginLeft = 0.7;
    double PrintMarginTop = 0.7;
    double PrintMarginRight = 0.7;
    double PrintMarginBottom = 0.7;
    double PrintScale = 1.0;
    TImageRequest OnImageRequest;
    TPageEvent OnPageEvent;
    // Told which layout a loaded document gets, and why QTextDocument's.
    TLog OnLog;

    void Clear();
    // Raises Exception for markup that cannot be laid out in reasonable time (tables nested too
    // deep for QTextDocument).
    void LoadFromString(const QString& html);
    // The same with QTextDocument's layout whatever the markup (`engine` TextDocument).
    void LoadFromString(const QString& html, TEngine engine);
    TEngine Engine() const { return FEngine; }

    // Lays the document out in pages of `layout`'s paper and orientation (its own margins are not
    // used), reporting each page to OnPageEvent. False when the event stopped it. Raises Exception
    // for a document of more than TPaginator::MaxPages pages.
    bool FormatPages(const QPageLayout& layout);
    // Pages of the last layout (at least 1 once formatted; 0 before).
    int PageCount() const { return FPageCount; }
    const QPageLayout& FormattedLayout() const { return FLayout; }
    // Draws page `index` (from 0) of the last layout so that the paper fills `paper` in the
    // painter's coordinates. Pages outside the layout draw nothing.
    void RenderPage(int index, QPainter& painter, const QRectF& paper) const;
    // The text lines of the last layout, page by page, in HTML pixels from each page's top left.
    QList<TPageTextLine> TextLines() const;

    // Prints pages `fromPage` to `toPage` (numbered from 1, clamped to the document) on `printer`
    // (switched to full-page mode: the margins above are measured from the paper's edges),
    // every copy in turn when the printer cannot make copies itself; the pages are formatted
    // first unless they already are for the printer's paper. False when OnPageEvent stopped
    // the run: the job is abandoned and a PDF file being written is removed. Raises Exception when
    // the printer cannot be opened, and when a PDF file cannot be written whole (a full disk):
    // the half-written file is removed.
    bool Print(QPrinter& printer, int fromPage, int toPage);

private:
    class TDocument;

    bool Layout(const QPageLayout& layout);
    bool Notify(int page);
    bool Formatted(const QPageLayout& layout) const;

    std::unique_ptr<TDocument> FDocument;
    std::unique_ptr<TPaginator> FPaginator;
    TEngine FEngine = TEngine::None;
    bool FFormatted = false;
    double FFormattedScale = 0;
    QRectF FFormattedMargins;
    QPageLayout FLayout;
    QSizeF FPageSize; // of one page's printable part, in HTML pixels
    QPointF FOrigin; // top left of the printable part on the paper, in inches
    double FScale = 1.0;
    int FPageCount = 0;
};

} // namespace Tarquil
