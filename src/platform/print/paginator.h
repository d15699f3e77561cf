#pragma once

#include "reportdocument.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace Tarquil {

// One line of laid-out text: its page (from 0), its box on that page in HTML pixels, its text.
struct TPageTextLine {
    int Page = 0;
    QRectF Rect;
    QString Text;
};

// Lays a report document out in pages with the rules of QTextDocument's own layout (block
// margins collapsed between blocks, line heights rounded up, tables sized from the widths of their
// cells' contents, rows that do not start on a page moved to the next), so that a report prints
// alike whichever of the two lays it out; keeps each page as a list of what to paint.
class TPaginator {
public:
    using TImageRequest = std::function<QImage(const QString& source)>;
    // Called with each page number (from 1) once the page is laid out; false stops the layout.
    using TPageDone = std::function<bool(int page)>;

    // More pages than any report needs: the layout stops with an error (Exception).
    static constexpr int MaxPages = 100000;

    explicit TPaginator(std::unique_ptr<TReportDocument> document);
    ~TPaginator();
    TPaginator(const TPaginator&) = delete;
    TPaginator& operator=(const TPaginator&) = delete;

    // Lays the document out in pages of `pageSize` HTML pixels. Pictures are asked for once per
    // call. False when `pageDone` stopped it (the pages are then gone). Raises Exception past
    // MaxPages.
    bool Format(const QSizeF& pageSize, const TImageRequest& images, const TPageDone& pageDone);
    int PageCount() const;
    // Paints page `index` with the page's top left at (0, 0), in HTML pixels.
    void DrawPage(int index, QPainter& painter) const;
    QList<TPageTextLine> TextLines() const;

private:
    struct TPage;
    class TLayout;

    std::unique_ptr<TReportDocument> FDocument;
    std::vector<TPage> FPages;
};

} // namespace Tarquil
