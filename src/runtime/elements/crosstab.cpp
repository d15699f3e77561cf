#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QScopeGuard>

#include <algorithm>

// Cross-tabs (`cross`): while a report runs over its records, each `cross` element collects its
// column and row keys and records the value it adds; after the report's footers the keys are
// sorted, the records are replayed into the cell grid, and the grid is written as tables.

namespace Tarquil {

namespace {

// The element children of a node, in document order.
QList<TXmlNode*> Elements(const TXmlNode* node)
{
    QList<TXmlNode*> elements;
    for (TXmlNode* child : node->ChildNodes())
        if (child->IsElement())
            elements.append(child);
    return elements;
}

QString Decimal(int value)
{
    return Value(int32_t(value)).AsString();
}

} // namespace

void TCard::_cross(TXmlNode* node)
{
    TCrossTabState& cross = CrossTab;
    // Once the grid is made its cells come from the records; a `cross` met while the tables are
    // written (in a page header) adds nothing.
    if (cross.Level != 0)
        return;
    RunStatement(node, QLatin1StringView("cross"), [&] {
        ReadAttributes(node, { TAttribute::Int("row", cross.crRow), TAttribute::Int("col", cross.crCol) });
        cross.Line = FZib->CurrentLine();

        // An item's text is an expression; `name` adds the text (or, for a value, the value) of a
        // field of the report's record.
        auto itemText = [](TXmlNode* item) {
            TXmlNode* content = item->FirstChild();
            if (content == nullptr)
                throw Exception(QStringLiteral("<%1> without content").arg(item->NodeName()));
            return content->NodeValue();
        };
        auto field = [this](const QString& name) -> TField* {
            if (DataSet == nullptr)
                throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
            return DataSet->FieldByName(name);
        };
        auto evaluate = [this](const QString& text) {
            Value value;
            Expression(text, true, value);
            return value;
        };

        TCrossRecord record;
        bool hasValue = false;
        QString rowKey;
        QStringList levels;
        for (TXmlNode* child : Elements(node)) {
            const QString& part = child->NodeName();
            if (part == QLatin1String("x")) {
                for (TXmlNode* item : Elements(child)) {
                    QString name, width;
                    ReadAttributes(
                        item, { TAttribute::Text("name", name), TAttribute::Text("width", width) });
                    record.Column = ValueText(evaluate(itemText(item)));
                    cross.AddColumnKey(record.Column);
                    if (!name.isEmpty()) {
                        record.Column = field(name)->AsString();
                        cross.AddColumnKey(record.Column);
                    }
                    if (!width.isNull())
                        cross.xWidth = StrToInt(width);
                    record.HasColumn = true;
                }
            } else if (part == QLatin1String("y")) {
                // The level's title parts: each item's text, and its field's text after it.
                QStringList titles;
                for (TXmlNode* item : Elements(child)) {
                    QString name, width;
                    ReadAttributes(
                        item, { TAttribute::Text("name", name), TAttribute::Text("width", width) });
                    const int first = int(titles.size());
                    titles.append(ValueText(evaluate(itemText(item))));
                    if (!name.isEmpty())
                        titles.append(field(name)->AsString());
                    if (titles.size() > TCrossTabState::MaxTitleParts)
                        throw ERangeError(QStringLiteral("a row level has more than %1 title parts")
                                              .arg(Decimal(TCrossTabState::MaxTitleParts)));
                    if (!width.isNull())
                        cross.yWidth[size_t(first)] = StrToInt(width);
                }
                cross.yTitle = std::max(cross.yTitle, int(titles.size()));
                const QString level = titles.join(u';');
                if (!levels.isEmpty())
                    rowKey += u'#';
                rowKey += level;
                levels.append(level);
                cross.AddRowKey(rowKey, levels, titles);
                record.Rows.append(rowKey);
            } else if (part == QLatin1String("z")) {
                for (TXmlNode* item : Elements(child)) {
                    QString name, format;
                    bool hasFormat = false;
                    ReadAttributes(item,
                        { TAttribute::Text("name", name),
                            TAttribute::Call("format", [&](const QString& value) {
                                format = value;
                                hasFormat = true;
                            }) });
                    if (hasFormat)
                        cross.zFormat = format;
                    const QString text = itemText(item);
                    record.Amount = name.isEmpty() ? evaluate(text) : field(name)->Value();
                    hasValue = true;
                }
            }
        }
        if (hasValue)
            cross.Records.push_back(std::move(record));
    });
}

void TCard::CrossTables()
{
    TCrossTabState& cross = CrossTab;
    // Whatever happens below, the records are not needed again.
    const auto done = qScopeGuard([&cross] { cross.Records = {}; });
    if (cross.CX.Count() == 0 || RunState.IsExit)
        return;
    TZib* zib = FZib;
    auto refuse
        = [&](const QString& why) { ReportError(TZib::AtLine(QStringLiteral("cross: ") + why, cross.Line)); };
    if (!cross.SizesFit()) {
        refuse(QStringLiteral("row %1 must be above the %2 title rows and col %3 above the %4 title columns")
                   .arg(Decimal(cross.crRow), Decimal(cross.xTitle), Decimal(cross.crCol),
                       Decimal(cross.yTitle)));
        return;
    }
    if (cross.TooLarge()) {
        refuse(QStringLiteral("the tables would hold more than %1 cells")
                   .arg(Value(int64_t(TCrossTabState::MaxCells)).AsString()));
        return;
    }
    try {
        cross.CellText(Value(0.0));
    } catch (const EConvertError& error) {
        refuse(error.Message());
        return;
    }
    cross.Prepare();
    bool logged = false;
    cross.Replay([&](const QString& key) {
        if (!logged)
            zib->msg(TZib::AtLine(QStringLiteral("cross: a key that was not collected: ") + key, cross.Line));
        logged = true;
    });
    cross.WriteTables(zib->HTML, [this] { NewPage(); });
}

} // namespace Tarquil
