/*
 * Converts between 0-based cell positions and the names users read, such as "B3" for row 2, column
 * 1. ParseRange reads one or two names through ReadCell, which moves a shared position forward,
 * and throws through BadRange when a step fails. The corners are sorted at the end, so the counts
 * of a parsed TCellRange are at least 1.
 */
#include "cellrange.h"

#include "platform/rtl/floattext.h"
#include "spreadsheet.h"

#include <algorithm>

namespace Tarquil {

namespace {

[[noreturn]] void BadRange(const QString& text)
{
    throw ESheetError(QStringLiteral("Invalid cell range '%1'").arg(text));
}

// Reads one cell name at `pos`; false when there is none or it lies past the limits.
bool ReadCell(const QString& text, qsizetype& pos, int& row, int& col)
{
    qint64 c = 0;
    qsizetype start = pos;
    // Four letters already exceed SheetMaxColumns, so stopping there refuses longer runs without
    // overflow. "AA" gives 1 * 26 + 1 = 27, stored as column 26.
    while (pos < text.size() && pos - start < 4) {
        const char16_t ch = QChar(text.at(pos)).toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            break;
        c = c * 26 + (ch - u'A' + 1);
        ++pos;
    }
    if (pos == start || c > SheetMaxColumns)
        return false;
    qint64 r = 0;
    start = pos;
    while (pos < text.size() && pos - start < 8 && text.at(pos) >= u'0' && text.at(pos) <= u'9') {
        r = r * 10 + (text.at(pos).unicode() - u'0');
        ++pos;
    }
    // Refusing a leading zero rules out row 0 as well as forms like "A01".
    if (pos == start || text.at(start) == u'0' || r > SheetMaxRows)
        return false;
    row = int(r - 1);
    col = int(c - 1);
    return true;
}

} // namespace

QString ColumnName(int col)
{
    QString name;
    // Column names have no zero digit, hence the n - 1: column 26 starts at n = 27, gives "A",
    // continues with n = 1 and gives "A" again, so "AA".
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString CellName(int row, int col)
{
    return ColumnName(col) + FloatToStr(double(row) + 1);
}

QString RangeText(int top, int left, int bottom, int right)
{
    return CellName(top, left) + QStringLiteral("..") + CellName(bottom, right);
}

TCellRange ParseRange(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype pos = 0;
    int r1 = 0, c1 = 0;
    if (!ReadCell(t, pos, r1, c1))
        BadRange(text);
    int r2 = r1, c2 = c1;
    if (pos < t.size()) {
        if (t.mid(pos, 2) == QStringLiteral(".."))
            pos += 2;
        else if (t.at(pos) == u':')
            pos += 1;
        else
            BadRange(text);
        if (!ReadCell(t, pos, r2, c2))
            BadRange(text);
    }
    // Text left after the last name, as in "A1:B2x", makes the whole range invalid.
    if (pos != t.size())
        BadRange(text);
    return TCellRange { std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2) };
}

} // namespace Tarquil
