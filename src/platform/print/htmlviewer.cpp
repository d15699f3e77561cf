/*
 * Loads HTML text, lays it out in pages and paints those pages on a painter or a printer. Loading
 * tries the paginator first and falls back to a QTextDocument, so after a load one of FPaginator
 * and FDocument is set and later steps branch on which. Layout turns paper, margins and scale into
 * a page size in HTML pixels, and RenderPage and TextLines read the results it stores. Print lays
 * the pages out itself when the stored layout no longer fits, then draws page by page. Layout and
 * printing both report through the page event, whose stop flag ends the run.
 */
#include "htmlviewer.h"

#include "paginator.h"
#include "platform/rtl/exceptions.h"
#include "printfonts.h"
#include "reportdocument.h"
#include "reportmarkup.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarquil {
namespace {

// The layout resolves HTML pixels at this many per inch before PrintScale applies.
constexpr double HtmlPixelsPerInch = 96.0;
// Tables in tables that QTextDocument lays out in reasonable time (it doubles with each level).
constexpr int MaxTextDocumentTableNesting = 12;
// A page keeps at least this much printable width and height whatever the margins say.
constexpr double MinPrintableInches = 0.5;

// Empty page-break elements, which the HTML importer would attach to the wrong block (or drop
// next to a table), become blocks holding this mark; LoadFromString turns each into a break
// before whatever follows it. A break with nothing after it adds no empty page.
constexpr QChar BreakMark(0xE000);

// Matches a div with nothing but white space inside whose quoted style asks for a page break
// before or after it. The back reference makes the closing quote the same kind as the opening one.
// A div that holds text does not match and is left to the importer.
const QRegularExpression& EmptyBreakPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            "<div\\b[^>]*\\bstyle\\s*=\\s*([\"'])[^\"'<>]*page-break-(?:after|before)\\s*:\\s*always"
            "[^\"'<>]*\\1[^>]*>\\s*</div\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Copies the stretches between matches as they are and puts a block holding BreakMark in place of
// each match; `last` is where copying resumes. Without a match the input string is returned as it
// came.
QString MarkEmptyBreaks(const QString& html)
{
    QString result;
    qsizetype last = 0;
    auto it = EmptyBreakPattern().globalMatch(html);
    if (!it.hasNext())
        return html;
    result.reserve(html.size());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(html).mid(last, m.capturedStart() - last);
        result += QStringLiteral("<div>");
        result += BreakMark;
        result += QStringLiteral("</div>");
        last = m.capturedEnd();
    }
    result += QStringView(html).mid(last);
    return result;
}

// Starts a page at the block or table that follows `mark` in its frame.
void BreakBeforeNext(const QTextBlock& mark)
{
    const QTextBlock next = mark.next();
    if (!next.isValid())
        return;
    QTextFrame* const frame = QTextCursor(mark).currentFrame();
    if (qobject_cast<QTextTable*>(frame))
        return; // as in browsers, no breaks inside a table
    QTextCursor there(next);
    QTextFrame* inner = there.currentFrame();
    if (inner == frame) {
        QTextBlockFormat format = next.blockFormat();
        format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        there.setBlockFormat(format);
        return;
    }
    // The next block may lie several frames down, as when the first cell of a table starts with
    // another table. Climbing to the direct child of the mark's frame puts the break on the outer
    // table, not on the inner one.
    while (inner && inner->parentFrame() != frame)
        inner = inner->parentFrame();
    if (!inner)
        return; // the mark ends its frame
    QTextFrameFormat format = inner->frameFormat();
    format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    inner->setFrameFormat(format);
}

QImage NoPicture()
{
    static const QImage blank = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }();
    return blank;
}

double Valid(double value, double fallback, double low, double high)
{
    // NaN and the infinities take the fallback before the clamp, which would let NaN through. With
    // the limits used for the scale, 250 becomes 100 and NaN becomes 1.
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, low, high);
}

// Every font of the document as printed (printfonts.h): the families of each run and of each
// block's own format.
void UsePrintFonts(QTextDocument& document)
{
    const QFont base = document.defaultFont();
    auto mapped = [&](QTextCharFormat& format) {
        if (!format.hasProperty(QTextFormat::FontFamilies))
            return false;
        const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
        const QStringList printed = PrintFamilies(families, base);
        if (printed == families)
            return false;
        format.setFontFamilies(printed);
        return true;
    };
    struct TChange {
        int Start, End;
        QTextCharFormat Format;
    };
    // Changes are gathered first and applied after the walk, because setting a format may split or
    // join the fragments being walked. The positions stay valid meanwhile: formats change, the
    // text's length does not.
    std::vector<TChange> changes;
    std::vector<std::pair<int, QTextCharFormat>> blockFormats;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCharFormat own = block.charFormat();
        if (mapped(own))
            blockFormats.emplace_back(block.position(), own);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (mapped(format))
                changes.push_back({ fragment.position(), fragment.position() + fragment.length(), format });
        }
    }
    QTextCursor cursor(&document);
    for (const auto& [position, format] : blockFormats) {
        cursor.setPosition(position);
        cursor.setBlockCharFormat(format);
    }
    for (const TChange& change : changes) {
        cursor.setPosition(change.Start);
        cursor.setPosition(change.End, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.Format);
    }
}

// Whether a PDF file was written to its end: a writer that ran out of room leaves it without
// its trailer.
bool PdfComplete(const QString& fileName)
{
    // A PDF ends with the offset of its cross-reference data after startxref and then an
    // end-of-file mark, so the last 1024 bytes are enough to look at. A file under 64 bytes, or
    // one that cannot be opened, counts as incomplete.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 64)
        return false;
    file.seek(std::max<qint64>(0, size - 1024));
    const QByteArray tail = file.readAll();
    return tail.contains("startxref") && tail.contains("%%EOF");
}

} // namespace

// The document with pictures served by the viewer's callback only.
class THtmlViewer::TDocument : public QTextDocument {
public:
    explicit TDocument(const THtmlViewer& viewer)
        : FViewer(viewer)
    {
        setUndoRedoEnabled(false);
    }

    // Image sources exactly as written, by the URL the layout asks for.
    QHash<QUrl, QString> Sources;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // Other resource types, such as style sheets, get an empty value instead of the base
        // class's lookup, which could read local files.
        if (type != QTextDocument::ImageResource)
            return {};
        auto cached = FPictures.constFind(name);
        if (cached == FPictures.constEnd()) {
            QImage image;
            if (FViewer.OnImageRequest) {
                // QUrl may normalise what the markup wrote, so the callback gets the written
                // source where Sources knows the URL, and the URL's own text otherwise.
                const QString source = Sources.value(name, name.toString());
                // An exception must not travel through Qt's layout code; it becomes a null image,
                // which is cached like an answer.
                try {
                    image = FViewer.OnImageRequest(source);
                } catch (...) {
                    image = QImage();
                }
            }
            cached = FPictures.insert(name, image);
        }
        // Without a picture the layout would read the source as a local file or show a placeholder.
        if (cached->isNull())
            return NoPicture();
        return *cached;
    }

private:
    // The viewer owns this document, so the reference stays valid. OnImageRequest is looked up
    // through it at request time.
    const THtmlViewer& FViewer;
    // Each source is requested once per load, failures included.
    QHash<QUrl, QImage> FPictures;
};

THtmlViewer::THtmlViewer()
{
    Clear();
}

// Defined here because the unique_ptr members need the complete TDocument and TPaginator to delete
// them.
THtmlViewer::~THtmlViewer() = default;

// Drops the document and its layout results; margins, scale and callbacks stay for the next load.
void THtmlViewer::Clear()
{
    FDocument.reset();
    FPaginator.reset();
    FEngine = TEngine::None;
    FPageCount = 0;
    FFormatted = false;
}

void THtmlViewer::LoadFromString(const QString& text)
{
    LoadFromString(text, TEngine::None);
}

void THtmlViewer::LoadFromString(const QString& text, TEngine engine)
{
    // Clearing first means that a throw further down leaves the viewer empty, with engine None and
    // no pages, rather than holding the previous document.
    Clear();
    const QString html = PrepareReportMarkup(text);
    QString reason = QStringLiteral("(QTextDocument's layout chosen)");
    std::unique_ptr<TReportDocument> report;
    if (engine != TEngine::TextDocument)
        report = ReadReportDocument(html, QGuiApplication::font(), reason);
    if (report) {
        FPaginator = std::make_unique<TPaginator>(std::move(report));
        FEngine = TEngine::Paginator;
        if (OnLog)
            OnLog(QStringLiteral("The report is laid out by the paginator"));
        return;
    }
    const QString beyond = LengthBeyondLimits(html);
    if (!beyond.isEmpty())
        throw Exception(
            QStringLiteral("The report cannot be printed: its markup holds %1, beyond what a page holds")
                .arg(beyond));
    // QTextDocument lays each table's cells out twice for every table around them.
    const int nesting = TableNesting(html);
    if (nesting > MaxTextDocumentTableNesting)
        throw Exception(
            QStringLiteral("The report's tables stand %1 deep in each other; it cannot be printed with more "
                           "than %2 (its markup holds %3)")
                .arg(nesting)
                .arg(MaxTextDocumentTableNesting)
                .arg(reason));
    if (OnLog)
        OnLog(QStringLiteral("The report is laid out by QTextDocument: its markup holds ") + reason);
    FEngine = TEngine::TextDocument;
    FDocument = std::make_unique<TDocument>(*this);
    FDocument->setDocumentMargin(0);
    // The default font comes before UsePrintFonts, which reads it as its base; that mapping
    // follows the import, when the runs exist.
    FDocument->setDefaultFont(PrintFont(QGuiApplication::font()));
    FDocument->setHtml(MarkEmptyBreaks(html));
    UsePrintFonts(*FDocument);

    std::vector<int> marks;
    for (QTextBlock block = FDocument->begin(); block.isValid(); block = block.next()) {
        // The importer joins what follows the marker to its block when that is bare text (or white
        // space): such text moves to a block of its own, after the marker's.
        const QString text = block.text();
        const qsizetype mark = text.indexOf(BreakMark);
        if (mark >= 0 && text.left(mark).trimmed().isEmpty()) {
            if (!text.mid(mark + 1).trimmed().isEmpty()) {
                // With the text "Total" right behind the mark, the new block starts after the
                // mark's one character: the mark keeps its block, and the loop comes to "Total" as
                // the next one.
                QTextCursor split(block);
                split.setPosition(block.position() + int(mark) + 1);
                split.insertBlock();
            }
            marks.push_back(block.position());
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QString name = format.toImageFormat().name();
                FDocument->Sources.insert(QUrl(name), name);
            }
        }
    }
    // From the last to the first, so that the positions still to come stay valid.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        const QTextBlock block = FDocument->findBlock(*it);
        BreakBeforeNext(block);
        QTextCursor cursor(block);
        // A block's length counts its separator, hence the minus one: selecting that too would
        // join the mark's block to the next.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        QTextBlockFormat format = cursor.blockFormat();
        format.setTopMargin(0);
        format.setBottomMargin(0);
        // With margins and line height at zero the emptied block takes no room on the page.
        format.setLineHeight(0, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(format);
    }
    FDocument->documentLayout(); // created now, so that layouts below start from a complete document
}

// Without a handler the run goes on. True means continue, the reverse of the handler's `stop`.
bool THtmlViewer::Notify(int page)
{
    if (!OnPageEvent)
        return true;
    bool stop = false;
    OnPageEvent(page, stop);
    return !stop;
}

bool THtmlViewer::Formatted(const QPageLayout& layout) const
{
    // The margins are compared as set, the scale after the clamp, just as Layout stores them; the
    // rectangle is merely a holder for four numbers. Changing PrintScale from 1 to 0.5 thus makes
    // the next Print lay out again.
    return FFormatted && FLayout.fullRectPoints() == layout.fullRectPoints()
        && FFormattedScale == Valid(PrintScale, 1.0, 0.01, 100.0)
        && FFormattedMargins
        == QRectF(QPointF(PrintMarginLeft, PrintMarginTop), QPointF(PrintMarginRight, PrintMarginBottom));
}

bool THtmlViewer::Layout(const QPageLayout& layout)
{
    const QRectF paper = layout.fullRect(QPageLayout::Inch);
    const double scale = Valid(PrintScale, 1.0, 0.01, 100.0);
    const double left = Valid(PrintMarginLeft, 0, 0, 1000) / 2.54;
    const double top = Valid(PrintMarginTop, 0, 0, 1000) / 2.54;
    const double right = Valid(PrintMarginRight, 0, 0, 1000) / 2.54;
    const double bottom = Valid(PrintMarginBottom, 0, 0, 1000) / 2.54;
    // Paper 8 inches wide with margins of 1 inch leaves 6 inches: 576 HTML pixels at scale 1, 1152
    // at scale 0.5. Margins of 5 inches would leave minus 2, which becomes the minimum.
    const double width = std::max(paper.width() - left - right, MinPrintableInches);
    const double height = std::max(paper.height() - top - bottom, MinPrintableInches);
    // Set again at the very end, so that Print does not take a layout that was stopped or threw
    // for a finished one.
    FFormatted = false;
    if (!Notify(0))
        return false;
    FLayout = layout;
    FOrigin = QPointF(left, top);
    FScale = scale;
    // In whole 64ths of a pixel, as both layouts count: pages then start where they place them.
    FPageSize = QSizeF(std::trunc(width * HtmlPixelsPerInch / scale * 64) / 64,
        std::trunc(height * HtmlPixelsPerInch / scale * 64) / 64);
    if (FPaginator) {
        // The paginator reports pages while it lays out, so a stop cuts the work short.
        if (!FPaginator->Format(FPageSize, OnImageRequest, [this](int page) { return Notify(page); })) {
            FPageCount = 0;
            return false;
        }
        FPageCount = std::max(FPaginator->PageCount(), 1);
    } else if (FDocument) {
        // Setting the page size lays the whole document out again, even when it does not change.
        if (FDocument->pageSize() != FPageSize)
            FDocument->setPageSize(FPageSize);
        FPageCount = std::max(FDocument->pageCount(), 1);
        if (FPageCount > TPaginator::MaxPages) {
            FPageCount = 0;
            throw Exception(
                QStringLiteral("The report runs to more than %1 pages").arg(TPaginator::MaxPages));
        }
        // QTextDocument has laid out the whole text by now; the pages are reported afterwards, and
        // a stop discards the count.
        for (int page = 1; page <= FPageCount; ++page)
            if (!Notify(page)) {
                FPageCount = 0;
                return false;
            }
    } else {
        FPageCount = 1;
        Notify(1);
    }
    FFormatted = true;
    FFormattedScale = scale;
    FFormattedMargins
        = QRectF(QPointF(PrintMarginLeft, PrintMarginTop), QPointF(PrintMarginRight, PrintMarginBottom));
    return true;
}

bool THtmlViewer::FormatPages(const QPageLayout& layout)
{
    return Layout(layout);
}

QList<TPageTextLine> THtmlViewer::TextLines() const
{
    if (FPaginator)
        return FPaginator->TextLines();
    QList<TPageTextLine> lines;
    if (!FDocument || FPageCount == 0)
        return lines;
    QAbstractTextDocumentLayout* layout = FDocument->documentLayout();
    const double pageHeight = FPageSize.height();
    for (QTextBlock block = FDocument->begin(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout* text = block.layout();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            const double top = box.top() + line.y();
            // The document runs on as one tall column: with pages 1000 high, a line at 2040 is on
            // page 2 (counted from 0) at 40. The small addend keeps a line that starts a page from
            // falling to the one before through rounding.
            const int page = std::max(0, int(std::floor((top + 1e-6) / pageHeight)));
            lines.append({ page,
                QRectF(box.left() + line.naturalTextRect().x(), top - page * pageHeight,
                    line.naturalTextWidth(), line.height()),
                block.text().mid(line.textStart(), line.textLength()).remove(QChar(QChar::LineSeparator)) });
        }
    }
    return lines;
}

void THtmlViewer::RenderPage(int index, QPainter& painter, const QRectF& paper) const
{
    if (index < 0 || index >= FPageCount)
        return;
    const QRectF full = FLayout.fullRect(QPageLayout::Inch);
    if (full.width() <= 0 || full.height() <= 0)
        return;
    // Device units per inch of paper, so the same code serves a printer and a preview. At 600
    // units to the inch and scale 1, one HTML pixel becomes 600 / 96 = 6.25 units.
    const double perInchX = paper.width() / full.width();
    const double perInchY = paper.height() / full.height();
    const QRectF view(0, index * FPageSize.height(), FPageSize.width(), FPageSize.height());

    painter.save();
    // The translation comes before the scaling because FOrigin is in inches of paper and must not
    // shrink or grow with PrintScale.
    painter.translate(paper.left() + FOrigin.x() * perInchX, paper.top() + FOrigin.y() * perInchY);
    painter.scale(perInchX * FScale / HtmlPixelsPerInch, perInchY * FScale / HtmlPixelsPerInch);
    painter.setClipRect(QRectF(QPointF(0, 0), FPageSize), Qt::IntersectClip);
    if (FPaginator) {
        FPaginator->DrawPage(index, painter);
        painter.restore();
        return;
    }
    if (!FDocument) {
        painter.restore();
        return;
    }
    // QTextDocument draws in coordinates of the whole document, so the page is moved up to the
    // origin; DrawPage above works in coordinates of the page itself.
    painter.translate(0, -view.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // Text without a colour of its own prints black whatever palette the application runs with.
    context.palette.setColor(QPalette::Text, Qt::black);
    FDocument->documentLayout()->draw(&painter, context);
    painter.restore();
}

bool THtmlViewer::Print(QPrinter& printer, int fromPage, int toPage)
{
    printer.setFullPage(true);
    if (!Formatted(printer.pageLayout()) && !Layout(printer.pageLayout()))
        return false;
    const int first = std::max(fromPage, 1);
    // An empty range, such as 5 to 9 of a document of three pages, succeeds without opening the
    // printer.
    const int last = std::min(toPage, FPageCount);
    if (first > last)
        return true;
    // A printer that makes its copies itself gets the pages once; otherwise the loop below repeats
    // the whole range, so the copies come out collated.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(printer.copyCount(), 1);
    const bool toPdf = printer.outputFormat() == QPrinter::PdfFormat;

    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(
            QStringLiteral("Cannot print to ") + (toPdf ? printer.outputFileName() : printer.printerName()));
    const QRectF paper(QPointF(0, 0), printer.paperRect(QPrinter::DevicePixel).size());
    // A run that does not finish leaves no output behind.
    auto abandon = [&] {
        // Abort precedes the painter's end, which would otherwise finish the job; the file goes
        // last, when it is no longer being written.
        printer.abort();
        painter.end();
        if (toPdf && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
    };
    bool started = false;
    try {
        for (int copy = 0; copy < copies; ++copy) {
            for (int page = first; page <= last; ++page) {
                if (!Notify(page)) {
                    abandon();
                    return false;
                }
                // The painter starts on a first page already, so a new one is asked for before the
                // others, the first page of a second copy included.
                if (started)
                    printer.newPage();
                started = true;
                RenderPage(page - 1, painter, paper);
            }
        }
    } catch (...) {
        abandon();
        throw;
    }
    const bool ended = painter.end();
    // A failed write may not show until the file is closed, so the file's tail is checked as well
    // as the painter's result.
    if (toPdf && (!ended || !PdfComplete(printer.outputFileName()))) {
        QFile::remove(printer.outputFileName());
        throw Exception(QStringLiteral("The PDF file '%1' could not be written whole (is the disk full?)")
                            .arg(QDir::toNativeSeparators(printer.outputFileName())));
    }
    return true;
}

} // namespace Tarquil
