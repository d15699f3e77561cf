#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Tarquil::Test {

// What a cell of a written workbook holds, with its format resolved.
struct TReadCell {
    QString Type; // "n" number, "s" text (shared or inline), "" blank
    QString Value; // the number or the text
    bool HasFormula = false;
    QString FontName;
    double FontSize = 0;
    bool Bold = false;
    QString Horizontal;
    QString Vertical;
    bool Border = false; // thin on all four sides
};

struct TReadSheet {
    QString Name;
    QMap<QString, TReadCell> Cells; // by reference, "B3"
    QStringList Merges; // "A1:B1"
    QMap<QString, QString> PageSetup; // attributes of pageSetup
    QMap<QString, QString> Margins; // attributes of pageMargins
    QMap<QString, QString> PrintOptions;
    QMap<int, double> ColumnWidths; // 1-based column
    QMap<int, double> RowHeights; // 1-based row
    QByteArray Drawing; // the drawing part, when the sheet has pictures
};

// Reads a workbook file back with the system's unzip; sheets in workbook order.
struct TReadWorkbook {
    QList<TReadSheet> Sheets;
    int ActiveSheet = 0;
    bool Read(const QString& fileName, QString* error);
};

// One entry of a zip file; empty when missing.
QByteArray UnzipEntry(const QString& zipFile, const QString& entry);

} // namespace Tarquil::Test
