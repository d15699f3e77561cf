#include "expr/myexp.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/trim.h"
#include "platform/sheet/cellrange.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "platform/ui/color.h"
#include "runtime/myzib.h"

#include <QLabel>
#include <QScopeGuard>

#include <algorithm>

// Text, style, paragraph, field set and table elements in the card's three output modes: labels
// and layout entries on a form, cells of a worksheet (with their HTML as well), HTML text.

namespace Tarquil {

namespace {

const QString CRLF = QStringLiteral("\r\n");

void AddFontSize(QFont& font, int delta)
{
    if (font.pointSize() > 0)
        font.setPointSize(std::max(1, font.pointSize() + delta));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() + delta));
}

int FontSize(const QFont& font)
{
    return font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
}

// An attribute written into a tag: a blank, the name, "=" and the quoted value.
void AddAttribute(QString& tag, const QString& name, const QString& value)
{
    tag += QLatin1Char(' ') + name + QStringLiteral("=\"") + value + QLatin1Char('"');
}

void SetLine(TParser* evaluator, int line)
{
    evaluator->SetVar(QStringLiteral("LINE"), Value(int32_t(line)));
}

// The text of a numeric attribute; a missing one reads as `fallback`.
int IntAttribute(TCard& card, TXmlNode* node, const QString& name, int fallback = 0)
{
    const QString value = node->GetAttribute(name);
    return value.isNull() ? fallback : StrToInt(card.EV(value));
}

} // namespace

void TCard::_label(TXmlNode* node)
{
    const QString value = node->NodeValue();
    if (value.isNull())
        return;
    ReadLine(node);
    QString text = EV(value);
    QString name;
    if (node->IsElement()) {
        name = node->GetAttribute(QStringLiteral("id"));
        const QString other = node->GetAttribute(QStringLiteral("name"));
        if (!other.isNull())
            name = other;
        if (!name.isNull())
            name = EV(name);
    }
    if (FormMode()) {
        if (RecordPanel.isNull())
            return;
        text = TrimLeft(text);
        auto* label = new QLabel(RecordPanel);
        if (!name.isEmpty())
            label->setObjectName(name);
        label->setFont(FLabelFont);
        if (FLabelColor.isValid()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, FLabelColor);
            label->setPalette(palette);
        }
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMargin(0);
        label->setIndent(0);
        label->setText(text);
        label->resize(TextWidth(FLabelFont, text), TextHeight(FLabelFont, text));
        label->show();
        LayoutInline(QStringLiteral("LABEL"), label);
        return;
    }
    if (SheetMode()) {
        // Texts inside one table cell are joined in that cell.
        TZib::TSheetCell& cell = FZib->SheetCell;
        QString cellText = text;
        if (cell.Open && cell.Row == Row && cell.Col == Col) {
            cell.Text += text;
            cellText = cell.Text;
        } else if (cell.Open) {
            cell.Row = Row;
            cell.Col = Col;
            cell.Text = text;
        }
        if (FZib->Excelid)
            FZib->Excelid->SetText(Row, Col, cellText);
    }
    FZib->HTML += text;
}

void TCard::_text(TXmlNode* node)
{
    const QString& name = node->NodeName();
    const bool bold
        = name == QLatin1String("b") || name == QLatin1String("em") || name == QLatin1String("strong");
    const int delta = name == QLatin1String("big") ? 1 : name == QLatin1String("small") ? -1 : 0;
    if (FormMode()) {
        auto style = [&](bool on) {
            if (bold)
                FLabelFont.setBold(on);
            else if (name == QLatin1String("i"))
                FLabelFont.setItalic(on);
            else if (name == QLatin1String("u"))
                FLabelFont.setUnderline(on);
            else if (name == QLatin1String("s"))
                FLabelFont.setStrikeOut(on);
            else if (delta != 0)
                AddFontSize(FLabelFont, on ? delta : -delta);
        };
        style(true);
        // Undone however the children end.
        const auto undo = qScopeGuard([&] { style(false); });
        ParseBlock(node);
        return;
    }
    if (SheetMode()) {
        if (name == QLatin1String("b") && FZib->Excelid)
            FZib->Excelid->SetBold(Row, Col);
        if (delta != 0) {
            AddFontSize(FLabelFont, delta);
            if (FZib->Excelid)
                FZib->Excelid->SetFontSize(Row, Col, FontSize(FLabelFont));
        }
        const auto undo = qScopeGuard([&] {
            if (delta != 0)
                AddFontSize(FLabelFont, -delta);
        });
        ParseBlock(node);
        return;
    }
    ParseHTML(node);
}

void TCard::_font(TXmlNode* node)
{
    if (FormMode()) {
        for (const TXmlAttribute& attribute : node->Attributes()) {
            if (attribute.Name == QLatin1String("name")) {
                FLabelFont.setFamily(EV(attribute.Value));
            } else if (attribute.Name == QLatin1String("size")) {
                const int size = StrToInt(EV(attribute.Value));
                if (size > 0)
                    FLabelFont.setPointSize(size);
            } else if (attribute.Name == QLatin1String("color")) {
                FLabelColor = HexToColor(EV(attribute.Value));
            } else if (attribute.Name == QLatin1String("yy")) {
                ReadLine(node);
            }
        }
        // Back to the card's base font, not to the font before this element.
        const auto undo = qScopeGuard([this] {
            FLabelFont = FFont;
            FLabelColor = QColor();
        });
        ParseBlock(node);
        return;
    }
    if (SheetMode()) {
        ParseBlock(node);
        return;
    }
    ParseHTML(node);
}

void TCard::_br(TXmlNode* node)
{
    if (FormMode()) {
        ParseBR();
        return;
    }
    ParseHTML(node);
    if (SheetMode()) {
        Row += 1;
        Col = 0;
    }
}

void TCard::_p(TXmlNode* node)
{
    if (!FormMode()) {
        ParseHTML(node);
        return;
    }
    ReadLine(node);
    const QString align = node->GetAttribute(QStringLiteral("align"));
    LayoutParagraph(align.isNull() ? QStringLiteral("left") : EV(align), [this, node] { ParseBlock(node); });
}

void TCard::_fieldset(TXmlNode* node)
{
    if (!FormMode()) {
        ParseHTML(node);
        return;
    }
    ReadLine(node);
    LayoutFieldset([this, node] { ParseBlock(node); });
}

void TCard::_table(TXmlNode* node)
{
    TZib* zib = FZib;
    TParser* evaluator = zib->Evaluator();
    if (FormMode()) {
        if (!Enable) {
            ParseBlock(node);
            return;
        }
        ReadLine(node);
        const QString alignText = node->GetAttribute(QStringLiteral("align"));
        const QString align = alignText.isNull() ? QString() : EV(alignText);
        const int columns = IntAttribute(*this, node, QStringLiteral("columns"));
        const int width = IntAttribute(*this, node, QStringLiteral("width"));
        const int height = IntAttribute(*this, node, QStringLiteral("height"));
        if (node->HasAttribute(QStringLiteral("rows")))
            zib->TableRowsPerPage = IntAttribute(*this, node, QStringLiteral("rows"));
        zib->TableRowCount = 0;
        SetLine(evaluator, zib->RowCount);
        LayoutTable(align, columns, width, height, [this, node] { ParseBlock(node); });
        return;
    }

    const bool sheet = SheetMode();
    const QString& name = node->NodeName();
    if (Enable) {
        zib->MaCol = 0;
        zib->TableBorder.clear();
        zib->TableRowsPerPage = 0;
        zib->TableRowCount = 0;
        zib->TableRow = Row;
        SetLine(evaluator, 0);
        zib->TableAlign.clear();
        zib->TableColumns = 0;
        QString tag = QLatin1Char('<') + name;
        for (const TXmlAttribute& attribute : node->Attributes()) {
            const QString value = EV(attribute.Value);
            if (attribute.Name == QLatin1String("rows")) {
                zib->TableRowsPerPage = StrToInt(value);
                zib->TableRowCount = 0;
                SetLine(evaluator, zib->RowCount);
            } else if (attribute.Name == QLatin1String("align")) {
                zib->TableAlign = value;
            } else if (attribute.Name == QLatin1String("columns")) {
                zib->TableColumns = StrToInt(value);
            } else if (attribute.Name == QLatin1String("yy")) {
                zib->SetCurrentLine(StrToInt(value));
            } else if (attribute.Name == QLatin1String("border")) {
                zib->TableBorder = value;
                AddAttribute(tag, attribute.Name, value);
            } else {
                AddAttribute(tag, attribute.Name, value);
            }
        }
        if (zib->TableColumns > 0)
            tag += QStringLiteral(
                " style=\"border-collapse: collapse\" bordercolor=\"175591\" border=\"1\" width=\"100%\"");
        else if (!zib->TableAlign.isEmpty())
            AddAttribute(tag, QStringLiteral("align"), zib->TableAlign);
        zib->HTML += tag + QLatin1Char('>') + CRLF;
        if (sheet)
            zib->XY.Clear();
    }
    ParseBlock(node);
    if (!Enable)
        return;
    zib->HTML += QStringLiteral("</") + name + QLatin1Char('>') + CRLF;
    zib->TableAlign.clear();
    zib->TableColumns = 0;
    if (sheet) {
        // The table's rows from its first to the current one, its columns up to the widest reached.
        const int border = zib->TableBorder.isEmpty() ? 0 : StrToInt(zib->TableBorder);
        if (zib->MaCol > 0 && Row > zib->TableRow) {
            Range = RangeText(zib->TableRow, 0, Row - 1, zib->MaCol - 1);
            if (border > 0 && zib->Excelid)
                zib->Excelid->SetBorder(Range);
        }
    }
}

void TCard::_tr(TXmlNode* node)
{
    TZib* zib = FZib;
    TParser* evaluator = zib->Evaluator();
    const bool enabled = Enable;
    if (enabled) {
        // A full page breaks before the row; the footer and header blocks may switch Enable.
        auto page = [&](int perPage, int& count) {
            if (perPage <= 0)
                return;
            if (count >= perPage && !zib->NP) {
                zib->NP = true;
                const auto restore = qScopeGuard([&] {
                    zib->NP = false;
                    Enable = enabled;
                });
                NewPage();
            }
            count += 1;
            SetLine(evaluator, count);
        };
        page(zib->RowsPerPage, zib->RowCount);
        page(zib->TableRowsPerPage, zib->TableRowCount);
    }
    if (FormMode()) {
        if (!enabled) {
            ParseBlock(node);
            return;
        }
        ReadLine(node);
        Col = 0;
        LayoutRow([this, node] { ParseBlock(node); });
        return;
    }

    const QString& name = node->NodeName();
    if (enabled) {
        QString tag = QLatin1Char('<') + name;
        zib->trcolor.clear();
        zib->oddcolor.clear();
        zib->evncolor.clear();
        for (const TXmlAttribute& attribute : node->Attributes()) {
            const QString value = EV(attribute.Value);
            if (attribute.Name == QLatin1String("bgcolor"))
                zib->trcolor = value;
            else if (attribute.Name == QLatin1String("oddcolor"))
                zib->oddcolor = value;
            else if (attribute.Name == QLatin1String("evncolor"))
                zib->evncolor = value;
            else if (attribute.Name == QLatin1String("yy"))
                zib->SetCurrentLine(StrToInt(value));
            else
                AddAttribute(tag, attribute.Name, value);
        }
        if (!zib->oddcolor.isEmpty() || !zib->evncolor.isEmpty())
            zib->oddevn += 1;
        zib->HTML += tag + QLatin1Char('>') + CRLF;
        zib->TableCol = 0;
        if (SheetMode())
            zib->XY.ForgetAbove(Row);
    }
    ParseBlock(node);
    if (Enable) {
        zib->HTML += QStringLiteral("</") + name + QLatin1Char('>') + CRLF;
        Row += 1;
        Col = 0;
    }
}

void TCard::_td(TXmlNode* node)
{
    if (FormMode()) {
        ReadLine(node);
        const int width = IntAttribute(*this, node, QStringLiteral("width"));
        LayoutCell(width, [this, node] { ParseBlock(node); });
        return;
    }
    if (!Enable)
        return;
    TZib* zib = FZib;
    const QString& name = node->NodeName();
    const bool header = name == QLatin1String("th");
    QString tag = QLatin1Char('<') + name;
    QString cellColor;
    for (const TXmlAttribute& attribute : node->Attributes()) {
        const QString value = EV(attribute.Value);
        if (attribute.Name == QLatin1String("bgcolor"))
            cellColor = value;
        else if (attribute.Name == QLatin1String("yy"))
            zib->SetCurrentLine(StrToInt(value));
        else
            AddAttribute(tag, attribute.Name, value);
    }
    QString color = cellColor;
    if (color.isEmpty()) {
        if (!zib->oddcolor.isEmpty() && zib->oddevn % 2 != 0)
            color = zib->oddcolor;
        else if (!zib->evncolor.isEmpty() && zib->oddevn % 2 == 0)
            color = zib->evncolor;
        else
            color = zib->trcolor;
    }
    if (!color.isEmpty())
        AddAttribute(tag, QStringLiteral("bgcolor"), color);
    if (!header && !zib->TableAlign.isEmpty()) {
        zib->TableCol += 1;
        if (zib->TableAlign.size() >= zib->TableCol) {
            const QChar letter = zib->TableAlign[zib->TableCol - 1];
            if (letter == QLatin1Char('C'))
                AddAttribute(tag, QStringLiteral("align"), QStringLiteral("center"));
            else if (letter == QLatin1Char('R'))
                AddAttribute(tag, QStringLiteral("align"), QStringLiteral("right"));
        }
    }
    zib->HTML += tag + QLatin1Char('>');

    const bool sheet = SheetMode();
    const TZib::TSheetCell outerCell = zib->SheetCell;
    if (sheet) {
        TSheetOutput* output = zib->Excelid.get();
        if (Col == 0)
            Col = zib->XY.NextFree(Row, 0, SheetMaxColumns - 1);
        int width = 0, height = 0, rowSpan = 1, colSpan = 1;
        // The attributes are read again, each interpolated afresh.
        for (const TXmlAttribute& attribute : node->Attributes()) {
            const QString& key = attribute.Name;
            if (key == QLatin1String("align")) {
                const QString value = EV(attribute.Value).toLower();
                const THorzAlign align = value == QLatin1String("center") ? THorzAlign::Center
                    : value == QLatin1String("left")                      ? THorzAlign::Left
                    : value == QLatin1String("right")                     ? THorzAlign::Right
                                                                          : THorzAlign::General;
                if (align != THorzAlign::General && output)
                    output->SetHorizontalAlignment(Row, Col, align);
            } else if (key == QLatin1String("valign")) {
                const QString value = EV(attribute.Value).toLower();
                if (output && value == QLatin1String("center"))
                    output->SetVerticalAlignment(Row, Col, TVertAlign::Center);
                else if (output && value == QLatin1String("top"))
                    output->SetVerticalAlignment(Row, Col, TVertAlign::Top);
                else if (output && value == QLatin1String("bottom"))
                    output->SetVerticalAlignment(Row, Col, TVertAlign::Bottom);
            } else if (key == QLatin1String("width")) {
                width = StrToInt(EV(attribute.Value));
            } else if (key == QLatin1String("height")) {
                height = StrToInt(EV(attribute.Value));
            } else if (key == QLatin1String("rowspan")) {
                rowSpan = StrToInt(EV(attribute.Value));
            } else if (key == QLatin1String("colspan")) {
                colSpan = StrToInt(EV(attribute.Value));
            }
        }
        if (header && output) {
            output->SetHorizontalAlignment(Row, Col, THorzAlign::Center);
            output->SetVerticalAlignment(Row, Col, TVertAlign::Center);
        }
        if (width > 0 && output)
            output->SetColumnWidth(Col, width);
        if (height > 0 && output)
            output->SetRowHeight(Row, height);
        // A span below 1 covers its own cell, as in HTML; one past the sheet is refused.
        rowSpan = std::max(rowSpan, 1);
        colSpan = std::max(colSpan, 1);
        if (qint64(Row) + rowSpan > SheetMaxRows || qint64(Col) + colSpan > SheetMaxColumns)
            throw ESheetError(QStringLiteral("The cell span %1 x %2 at %3 goes past the end of the sheet")
                                  .arg(rowSpan)
                                  .arg(colSpan)
                                  .arg(CellName(Row, Col)));
        const TCellRange span { Row, Col, Row + rowSpan - 1, Col + colSpan - 1 };
        zib->XY.Cover(span);
        Range = RangeText(span.Top, span.Left, span.Bottom, span.Right);
        if ((rowSpan > 1 || colSpan > 1) && output)
            output->Merge(Range);
        zib->SheetCell = { true, Row, Col, QString() };
    }
    // The cell state of an outer cell comes back after a nested table.
    const auto restore = qScopeGuard([&] {
        if (sheet)
            zib->SheetCell = outerCell;
    });

    ParseBlock(node);

    if (!Enable)
        return;
    if (sheet) {
        Col = zib->XY.NextFree(Row, Col, SheetMaxColumns - 1);
        zib->MaCol = std::max(zib->MaCol, Col);
    }
    zib->HTML += QStringLiteral("</") + name + QLatin1Char('>') + CRLF;
}

} // namespace Tarquil
