/*
 * Lays HTML out with a plain QTextDocument and paints it on a printer, as a yardstick for another
 * print path. PrintReference takes the paper from the printer, and LayoutReference turns the page
 * breaks into a form the document understands and lays the text out in 96-per-inch pixels. The
 * result is one tall strip of equal pages, and each printed page is a window on that strip, scaled
 * to device pixels. Layout and painting must use the same page size, or the windows would drift
 * from the page breaks.
 */
#include "printreference.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>

namespace Tarquil::Bench {
namespace {

constexpr double HtmlPixelsPerInch = 96.0;

QSizeF PrintablePixels(const TReferencePage& page)
{
    const QRectF paper = page.Layout.fullRect(QPageLayout::Inch);
    const double width = paper.width() - (page.MarginLeftCm + page.MarginRightCm) / 2.54;
    const double height = paper.height() - (page.MarginTopCm + page.MarginBottomCm) / 2.54;
    return QSizeF(width * HtmlPixelsPerInch, height * HtmlPixelsPerInch);
}

} // namespace

QString NativePageBreaks(const QString& html)
{
    static const QString mark = QStringLiteral("<div style=\"page-break-after: always\"></div>");
    static const QString table = QStringLiteral("<table");
    QString result;
    result.reserve(html.size());
    qsizetype last = 0;
    for (qsizetype at = html.indexOf(mark); at >= 0; at = html.indexOf(mark, last)) {
        qsizetype next = at + mark.size();
        while (next < html.size() && html[next].isSpace())
            ++next;
        // A break not followed by a table is copied through unchanged, with the white space after
        // it.
        if (!QStringView(html).mid(next).startsWith(table)) {
            result += QStringView(html).mid(last, next - last);
            last = next;
            continue;
        }
        result += QStringView(html).mid(last, at - last);
        result += QStringLiteral("<table style=\"page-break-before: always\"");
        // Resumes after "<table", so the tag's own attributes follow the inserted style.
        last = next + table.size();
    }
    result += QStringView(html).mid(last);
    return result;
}

int LayoutReference(QTextDocument& document, const QString& html, const TReferencePage& page)
{
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    document.setPageSize(PrintablePixels(page));
    document.setHtml(NativePageBreaks(html));
    return document.pageCount();
}

int PrintReference(const QString& html, QPrinter& printer, TReferencePage page)
{
    // In full-page mode the origin is the paper's corner, so the margins come only from the
    // translate below.
    printer.setFullPage(true);
    page.Layout = printer.pageLayout();
    QTextDocument document;
    const int pages = LayoutReference(document, html, page);
    const QSizeF pageSize = PrintablePixels(page);
    const QRectF full = page.Layout.fullRect(QPageLayout::Inch);
    QPainter painter(&printer);
    const QRectF paper(QPointF(0, 0), printer.paperRect(QPrinter::DevicePixel).size());
    const double perInchX = paper.width() / full.width();
    const double perInchY = paper.height() / full.height();
    for (int index = 0; index < pages; ++index) {
        if (index > 0)
            printer.newPage();
        const QRectF view(0, index * pageSize.height(), pageSize.width(), pageSize.height());
        painter.save();
        painter.translate(page.MarginLeftCm / 2.54 * perInchX, page.MarginTopCm / 2.54 * perInchY);
        painter.scale(perInchX / HtmlPixelsPerInch, perInchY / HtmlPixelsPerInch);
        painter.setClipRect(QRectF(QPointF(0, 0), pageSize), Qt::IntersectClip);
        // Moves the strip up: page 2 (index 2) starts two page heights down, and lands at the
        // origin. The clip was set before this, so it stays on the page.
        painter.translate(0, -view.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return pages;
}

} // namespace Tarquil::Bench
