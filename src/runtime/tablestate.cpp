#include "tablestate.h"

namespace Tarquil {

void THtmlTableState::StartTable(int row)
{
    MaCol = 0;
    TableBorder.clear();
    TableRow = row;
    TableAlign.clear();
    TableColumns = 0;
}

void THtmlTableState::EndTable()
{
    TableAlign.clear();
    TableColumns = 0;
}

void THtmlTableState::StartRow(const QString& bgcolor, const QString& odd, const QString& even)
{
    trcolor = bgcolor;
    oddcolor = odd;
    evncolor = even;
    if (!oddcolor.isEmpty() || !evncolor.isEmpty())
        oddevn += 1;
    TableCol = 0;
}

QString THtmlTableState::CellColor(const QString& bgcolor) const
{
    if (!bgcolor.isEmpty())
        return bgcolor;
    if (!oddcolor.isEmpty() && oddevn % 2 != 0)
        return oddcolor;
    if (!evncolor.isEmpty() && oddevn % 2 == 0)
        return evncolor;
    return trcolor;
}

QString THtmlTableState::CellAlign(bool header)
{
    if (header || TableAlign.isEmpty())
        return QString();
    TableCol += 1;
    if (TableAlign.size() < TableCol)
        return QString();
    const QChar letter = TableAlign[TableCol - 1];
    if (letter == QLatin1Char('C'))
        return QStringLiteral("center");
    if (letter == QLatin1Char('R'))
        return QStringLiteral("right");
    return QString();
}

} // namespace Tarquil
