#pragma once

#include <QPageLayout>
#include <QString>

class QPrinter;
class QTextDocument;

namespace Tarquil::Bench {

// References for the print engine's figures: the same HTML on the same pages, done the shortest way
// QTextDocument allows.

// The paper and the margins the engine prints with, measured from the paper's edges.
struct TReferencePage {
    QPageLayout Layout { QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF() };
    double MarginLeftCm = 0.7;
    double MarginTopCm = 0.7;
    double MarginRightCm = 0.7;
    double MarginBottomCm = 0.7;
};

// The runtime's page breaks (an empty <div style="page-break-after: always"></div> before a table)
// as the table's own page-break-before, the form QTextDocument's importer keeps.
QString NativePageBreaks(const QString& html);

// Lays `html` (with its page breaks made native) out once in pages of the printable part, at 96 HTML
// pixels to the inch; returns the page count.
int LayoutReference(QTextDocument& document, const QString& html, const TReferencePage& page);

// Lays `html` out once and paints it page by page on `printer` (switched to full-page mode, its
// layout taken for the paper); returns the pages painted.
int PrintReference(const QString& html, QPrinter& printer, TReferencePage page);

} // namespace Tarquil::Bench
