/*
 * Reads an xlsx workbook by running the external unzip program once per part and walking the
 * part's XML as a stream. Read loads the workbook part, its relationships, the shared strings and
 * the styles before it turns to a sheet, because cells refer to strings and formats by position in
 * those lists. It then takes the sheets in workbook order and resolves the positions into plain
 * values on TReadCell. A missing workbook part or malformed sheet XML ends the reading with false
 * and a message, and the sheets appended up to then stay in Sheets.
 */
#include "xlsxreader.h"

#include <QDir>
#include <QProcess>
#include <QXmlStreamReader>

namespace Tarquil::Test {

namespace {

// The defaults are also what a font index outside the list gives: no name, size 0, not bold.
struct TFont {
    QString Name;
    double Size = 0;
    bool Bold = false;
};

// Font and Border are positions in the lists that Styles fills, so those lists must keep the order
// of the styles part.
struct TXf {
    int Font = 0;
    int Border = 0;
    QString Horizontal;
    QString Vertical;
};

QString Attr(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

// Gives one string per si element, so that a position in the list equals the index a cell stores.
// A string split into formatted runs is joined: runs "ab" and "c" in one si give "abc". Empty data
// gives an empty list.
QStringList SharedStrings(const QByteArray& data)
{
    QStringList strings;
    QXmlStreamReader xml(data);
    QString current;
    bool inSi = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") {
            inSi = true;
            current.clear();
        } else if (xml.isStartElement() && xml.name() == u"t" && inSi) {
            current += xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == u"si") {
            inSi = false;
            strings.append(current);
        }
    }
    return strings;
}

// Remembers the last container entered, because element names repeat: xf stands under both
// cellStyleXfs and cellXfs, and only the latter is what a cell's s attribute counts into. The
// section changes only when another of the four containers starts.
void Styles(const QByteArray& data, QList<TFont>& fonts, QList<bool>& thinBorders, QList<TXf>& xfs)
{
    QXmlStreamReader xml(data);
    QString section;
    int borderSides = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto n = xml.name();
            if (n == u"fonts" || n == u"borders" || n == u"cellXfs" || n == u"cellStyleXfs")
                section = n.toString();
            else if (section == u"fonts" && n == u"font")
                fonts.append(TFont());
            else if (section == u"fonts" && n == u"b")
                fonts.last().Bold = true;
            else if (section == u"fonts" && n == u"sz")
                fonts.last().Size = Attr(xml, "val").toDouble();
            else if (section == u"fonts" && n == u"name")
                fonts.last().Name = Attr(xml, "val");
            else if (section == u"borders" && n == u"border")
                borderSides = 0;
            else if (section == u"borders" && (n == u"left" || n == u"right" || n == u"top" || n == u"bottom")
                && Attr(xml, "style") == u"thin")
                ++borderSides;
            else if (section == u"cellXfs" && n == u"xf")
                xfs.append({ Attr(xml, "fontId").toInt(), Attr(xml, "borderId").toInt(), {}, {} });
            else if (section == u"cellXfs" && n == u"alignment") {
                // The alignment element is a child of its xf, so it belongs to the format appended
                // last.
                xfs.last().Horizontal = Attr(xml, "horizontal");
                xfs.last().Vertical = Attr(xml, "vertical");
            }
        } else if (xml.isEndElement() && xml.name() == u"border" && section == u"borders") {
            // Appended at the end tag, once the sides are counted, and for borders without sides
            // too, which keeps positions equal to borderId. Three thin sides give 3 and therefore
            // false.
            thinBorders.append(borderSides == 4);
        }
    }
}

// Target of the relationship `id` in a .rels part.
QString Target(const QByteArray& rels, const QString& id)
{
    // An empty id matches the first relationship met. Without a match the result is empty.
    QXmlStreamReader xml(rels);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"Relationship" && (id.isEmpty() || Attr(xml, "Id") == id))
            return Attr(xml, "Target");
    }
    return {};
}

} // namespace

// The -p option makes unzip write the entry to standard output, so nothing is extracted to disk. A
// program that does not start, runs past 30 seconds or exits with an error gives the same empty
// array as an empty entry.
QByteArray UnzipEntry(const QString& zipFile, const QString& entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-p"), zipFile, entry });
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

bool TReadWorkbook::Read(const QString& fileName, QString* error)
{
    const QByteArray workbook = UnzipEntry(fileName, QStringLiteral("xl/workbook.xml"));
    const QByteArray rels = UnzipEntry(fileName, QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (workbook.isEmpty() || rels.isEmpty()) {
        *error = QStringLiteral("no workbook part in ") + fileName;
        return false;
    }
    // A workbook without shared strings is no failure: the list is then empty, and value() gives
    // empty text for an index into it.
    const QStringList strings = SharedStrings(UnzipEntry(fileName, QStringLiteral("xl/sharedStrings.xml")));
    QList<TFont> fonts;
    QList<bool> borders;
    QList<TXf> xfs;
    Styles(UnzipEntry(fileName, QStringLiteral("xl/styles.xml")), fonts, borders, xfs);

    QList<QPair<QString, QString>> sheetParts;
    QXmlStreamReader wb(workbook);
    while (!wb.atEnd()) {
        wb.readNext();
        if (wb.isStartElement() && wb.name() == u"workbookView")
            ActiveSheet = Attr(wb, "activeTab").toInt();
        if (wb.isStartElement() && wb.name() == u"sheet")
            sheetParts.append({ Attr(wb, "name"), Target(rels, Attr(wb, "r:id")) });
    }
    for (const auto& [name, target] : sheetParts) {
        TReadSheet sheet;
        sheet.Name = name;
        // Targets are relative to xl/: "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
        const QString part = QStringLiteral("xl/") + target;
        QXmlStreamReader xml(UnzipEntry(fileName, part));
        // The loop sees a flat run of start tags, so ref carries the current cell from its c
        // element to the v, t and f elements inside it.
        QString ref;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const auto n = xml.name();
            if (n == u"c") {
                ref = Attr(xml, "r");
                TReadCell cell;
                const QString type = Attr(xml, "t");
                cell.Type = type == u"s" || type == u"inlineStr" ? QStringLiteral("s") : QString();
                // A cell without an s attribute converts to 0 and takes the first format.
                const TXf xf = xfs.value(Attr(xml, "s").toInt());
                const TFont font = fonts.value(xf.Font);
                cell.FontName = font.Name;
                cell.FontSize = font.Size;
                cell.Bold = font.Bold;
                cell.Horizontal = xf.Horizontal;
                cell.Vertical = xf.Vertical;
                cell.Border = borders.value(xf.Border);
                // Inserted before its content is read, so a cell that has only a format is kept,
                // with an empty Type.
                sheet.Cells.insert(ref, cell);
            } else if (n == u"v") {
                TReadCell& cell = sheet.Cells[ref];
                const QString v = xml.readElementText();
                if (cell.Type == u"s") {
                    // Here v holds a position, not text: 2 means the third shared string.
                    cell.Value = strings.value(v.toInt());
                } else {
                    cell.Type = QStringLiteral("n");
                    cell.Value = v;
                }
            } else if (n == u"t") { // the text of an inline string
                sheet.Cells[ref].Value += xml.readElementText();
            } else if (n == u"f") {
                sheet.Cells[ref].HasFormula = true;
            } else if (n == u"mergeCell") {
                sheet.Merges.append(Attr(xml, "ref"));
            } else if (n == u"pageSetup" || n == u"pageMargins" || n == u"printOptions") {
                QMap<QString, QString>& map = n == u"pageSetup" ? sheet.PageSetup
                    : n == u"pageMargins"                       ? sheet.Margins
                                                                : sheet.PrintOptions;
                for (const QXmlStreamAttribute& a : xml.attributes())
                    map.insert(a.qualifiedName().toString(), a.value().toString());
            } else if (n == u"col") {
                // One col element covers a range: min 2, max 4 and width 12 set columns 2, 3 and 4
                // to 12.
                for (int c = Attr(xml, "min").toInt(); c <= Attr(xml, "max").toInt(); ++c)
                    sheet.ColumnWidths.insert(c, Attr(xml, "width").toDouble());
            } else if (n == u"row" && !Attr(xml, "ht").isEmpty()) {
                sheet.RowHeights.insert(Attr(xml, "r").toInt(), Attr(xml, "ht").toDouble());
            } else if (n == u"drawing") {
                const QString sheetFile = target.section(u'/', -1);
                const QByteArray sheetRels = UnzipEntry(
                    fileName, QStringLiteral("xl/worksheets/_rels/") + sheetFile + QStringLiteral(".rels"));
                // The target is relative to the sheet's folder, and entry names hold no "..", so
                // the path is cleaned: "xl/worksheets/../drawings/drawing1.xml" becomes
                // "xl/drawings/drawing1.xml".
                const QString drawing = Target(sheetRels, Attr(xml, "r:id"));
                sheet.Drawing
                    = UnzipEntry(fileName, QDir::cleanPath(QStringLiteral("xl/worksheets/") + drawing));
            }
        }
        // The loop also ends on a parse error, so the error has to be told apart from the normal
        // end here. An empty sheet part counts as one.
        if (xml.hasError()) {
            *error = part + QStringLiteral(": ") + xml.errorString();
            return false;
        }
        Sheets.append(sheet);
    }
    return true;
}

} // namespace Tarquil::Test
