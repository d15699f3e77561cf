#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringView>
#include <QTextLength>

#include <memory>
#include <vector>

class QTextLayout;

namespace Tarquil {

// The HTML of reports read into the structure QTextDocument would build from it: flows of blocks
// and tables, a table's cells holding flows of their own. Only the markup the runtime and its
// templates write is read (ReadReportDocument says which construct is outside it); within it,
// blocks, their texts, styles and margins come out as QTextDocument's HTML importer makes them, so
// that both lay the document out alike.

// The printed look of a run of text: its font (families as printed) and colour (invalid: the
// page's text colour, black).
struct TReportStyle {
    QFont Font;
    QColor Color;
};

// Characters [Start, Start + Length) of a block's text in one style.
struct TReportRun {
    int Start = 0;
    int Length = 0;
    int Style = 0;
};

// A picture of a block that holds pictures only. -1: the picture's own size.
struct TReportImage {
    QString Source;
    int Width = -1;
    int Height = -1;
    bool BlankAfter = false; // a blank follows it on its line
};

// Where a block's lines were laid out (set by the paginator).
struct TReportBlockLayout;

// One paragraph. Its text holds U+2028 where a line breaks.
struct TReportBlock {
    QString Text;
    std::vector<TReportRun> Runs; // cover the text in order
    int Style = 0; // of an empty block's line
    std::vector<TReportImage> Images;
    double TopMargin = 0;
    double BottomMargin = 0;
    Qt::Alignment Align = Qt::AlignLeft;
    bool BreakBefore = false;
    bool BreakAfter = false;
    // A page-break marker: no height, and the next item of its flow starts a page.
    bool Marker = false;

    bool IsEmpty() const { return Text.isEmpty() && Images.empty(); }

    std::shared_ptr<TReportBlockLayout> Layout; // the paginator's
    std::shared_ptr<QTextLayout> TextLayout; // kept from measuring to placing a table's cells
};

struct TReportTable;

// A block or a table.
struct TReportItem {
    std::unique_ptr<TReportBlock> Block;
    std::unique_ptr<TReportTable> Table;
};

struct TReportFlow {
    std::vector<TReportItem> Items; // never empty once read
};

enum class TCellAlign { Top, Middle, Bottom };

struct TReportCell {
    int Row = 0;
    int Column = 0;
    int RowSpan = 1;
    int ColumnSpan = 1;
    TReportFlow Flow;
    QColor Background; // invalid: none
    TCellAlign VAlign = TCellAlign::Top;
};

struct TReportTable {
    int Rows = 0;
    int Columns = 0;
    std::vector<TReportCell> Cells;
    std::vector<int> Grid; // Rows x Columns: the index of the cell covering each position
    std::vector<QTextLength> ColumnWidths; // Columns
    double Border = 0;
    double Spacing = 2;
    double Padding = 0;
    QTextLength Width;
    Qt::Alignment Align = Qt::AlignLeft;
    QColor Background;
    QColor BorderColor = QColor(Qt::darkGray);
    bool Collapse = false;
    bool BreakBefore = false;

    const TReportCell& CellAt(int row, int column) const
    {
        return Cells[size_t(Grid[size_t(row * Columns + column)])];
    }
};

struct TReportDocument {
    TReportFlow Root;
    std::vector<TReportStyle> Styles;
    QFont DefaultFont; // as printed
    QStringList Pictures; // the picture sources, each once
};

// Reads `html` with `defaultFont` as the document's font. Null when the markup goes beyond what
// the runtime and its templates write; `reason` then names the first construct outside it.
std::unique_ptr<TReportDocument> ReadReportDocument(
    QStringView html, const QFont& defaultFont, QString& reason);

// Colour attribute values as the print path reads them: a name, "#rgb", "#rrggbb", and a bare
// "rrggbb" (which the runtime writes). Invalid when none of these.
QColor ReadHtmlColor(const QString& value);

} // namespace Tarquil
