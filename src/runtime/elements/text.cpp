#include "expr/myexp.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/trim.h"
#include "platform/sheet/cellrange.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/ui/color.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QLabel>
#include <QScopeGuard>

#include <algorithm>

// Text, style, paragraph, field set and table elements in the card's three output modes: labels
// and layout entries on a form, cells of a worksheet (with their HTML as well), HTML text.

namespace Tarquil {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// A QFont carries its size either in points or in pixels, and the getter of the unit not in use
// returns -1, so the change goes to whichever unit is set. The floor of 1 is needed because Qt
// refuses sizes of zero or less.
void AddFontSize(QFont& font, int delta)
{
    if (font.pointSize() > 0)
        font.setPointSize(std::max(1, font.pointSize() + delta));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() + delta));
}

// Returns points if the font has them and pixels otherwise, the same choice of unit as AddFontSize
// makes.
int FontSize(const QFont& font)
{
    return font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
}

// An attribute written into a tag: a blank, the name, "=" and the quoted value.
void AddAttribute(QString& tag, const QString& name, const QString& value)
{
    tag += QLatin1Char(' ') + name + QStringLiteral("=\"") + value + QLatin1Char('"');
}

// Publishes the row number to expressions as the variable LINE, so it has to be called whenever a
// counter behind it changes.
void SetLine(TParser* evaluator, int line)
{
    evaluator->SetVar(QStringLiteral("LINE"), Value(int32_t(line)));
}

// The text of a numeric attribute; a missing one reads as `fallback`.
int IntAttribute(TCard& card, TXmlNode* node, const QString& name, int fallback = 0)
{
    // Only a null string counts as missing. An attribute that is present but empty is still
    // evaluated and converted.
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
        if (Form.RecordPanel.isNull())
            return;
        text = TrimLeft(text);
        auto* label = new QLabel(Form.RecordPanel);
        if (!name.isEmpty())
            label->setObjectName(name);
        label->setFont(Form.FLabelFont);
        if (Form.FLabelColor.isValid()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, Form.FLabelColor);
            label->setPalette(palette);
        }
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMargin(0);
        label->setIndent(0);
        label->setText(text);
        label->resize(TextWidth(Form.FLabelFont, text), TextHeight(Form.FLabelFont, text));
        label->show();
        LayoutInline(QStringLiteral("LABEL"), label);
        return;
    }
    if (SheetMode()) {
        // Texts inside one table cell are joined in that cell.
        TSheetCell& cell = FZib->Sheet.Cell;
        QString cellText = text;
        if (cell.Open && cell.Row == Cursor.Row && cell.Col == Cursor.Col) {
            cell.Text += text;
            cellText = cell.Text;
        } else if (cell.Open) {
            cell.Row = Cursor.Row;
            cell.Col = Cursor.Col;
            cell.Text = text;
        }
        if (FZib->Sheet.Excelid)
            FZib->Sheet.Excelid->SetText(Cursor.Row, Cursor.Col, cellText);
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
                Form.FLabelFont.setBold(on);
            else if (name == QLatin1String("i"))
                Form.FLabelFont.setItalic(on);
            else if (name == QLatin1String("u"))
                Form.FLabelFont.setUnderline(on);
            else if (name == QLatin1String("s"))
                Form.FLabelFont.setStrikeOut(on);
            else if (delta != 0)
                AddFontSize(Form.FLabelFont, on ? delta : -delta);
        };
        style(true);
        // Undone however the children end.
        const auto undo = qScopeGuard([&] { style(false); });
        ParseBlock(node);
        return;
    }
    if (SheetMode()) {
        if (name == QLatin1String("b") && FZib->Sheet.Excelid)
            FZib->Sheet.Excelid->SetBold(Cursor.Row, Cursor.Col);
        if (delta != 0) {
            AddFontSize(Form.FLabelFont, delta);
            if (FZib->Sheet.Excelid)
                FZib->Sheet.Excelid->SetFontSize(Cursor.Row, Cursor.Col, FontSize(Form.FLabelFont));
        }
        const auto undo = qScopeGuard([&] {
            if (delta != 0)
                AddFontSize(Form.FLabelFont, -delta);
        });
        ParseBlock(node);
        return;
    }
    ParseHTML(node);
}

void TCard::_font(TXmlNode* node)
{
    if (FormMode()) {
        ReadAttributes(node,
            { TAttribute::Call("name", [this](const QString& value) { Form.FLabelFont.setFamily(value); }),
                TAttribute::Call("size",
                    [this](const QString& value) {
                        const int size = StrToInt(value);
                        if (size > 0)
                            Form.FLabelFont.setPointSize(size);
                    }),
                TAttribute::Call(
                    "color", [this](const QString& value) { Form.FLabelColor = HexToColor(value); }),
                TAttribute::Line() });
        // Back to the card's base font, not to the font before this element.
        const auto undo = qScopeGuard([this] {
            Form.FLabelFont = Form.FFont;
            Form.FLabelColor = QColor();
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
        Cursor.NextRow();
    }
}

// The form needs its own branch because ParseHTML returns at once in form mode. The children are
// handed over as a callback, so LayoutParagraph controls what happens around them; a missing
// alignment means "left".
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

// Takes the same two routes as _p, with the children run from inside LayoutFieldset on a form.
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
        if (!RunState.Enable) {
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
            zib->Page.TableRowsPerPage = IntAttribute(*this, node, QStringLiteral("rows"));
        zib->Page.TableRowCount = 0;
        SetLine(evaluator, zib->Page.RowCount);
        LayoutTable(align, columns, width, height, [this, node] { ParseBlock(node); });
        return;
    }

    const bool sheet = SheetMode();
    const QString& name = node->NodeName();
    if (RunState.Enable) {
        zib->Table.StartTable(Cursor.Row);
        zib->Page.TableRowsPerPage = 0;
        zib->Page.TableRowCount = 0;
        SetLine(evaluator, 0);
        QString tag = QLatin1Char('<') + name;
        const auto write
            = [&tag](const QString& attribute, const QString& value) { AddAttribute(tag, attribute, value); };
        ReadAttributes(node,
            { TAttribute::Call("rows",
                  [&](const QString& value) {
                      zib->Page.TableRowsPerPage = StrToInt(value);
                      zib->Page.TableRowCount = 0;
                      SetLine(evaluator, zib->Page.RowCount);
                  }),
                TAttribute::Text("align", zib->Table.TableAlign),
                TAttribute::Int("columns", zib->Table.TableColumns), TAttribute::Line(),
                TAttribute::Call("border",
                    [&](const QString& value) {
                        zib->Table.TableBorder = value;
                        write(QStringLiteral("border"), value);
                    }) },
            write);
        if (zib->Table.TableColumns > 0)
            tag += QStringLiteral(
                " style=\"border-collapse: collapse\" bordercolor=\"175591\" border=\"1\" width=\"100%\"");
        else if (!zib->Table.TableAlign.isEmpty())
            AddAttribute(tag, QStringLiteral("align"), zib->Table.TableAlign);
        zib->HTML += tag + QLatin1Char('>') + CRLF;
        if (sheet)
            zib->Sheet.XY.Clear();
    }
    ParseBlock(node);
    if (!RunState.Enable)
        return;
    zib->HTML += QStringLiteral("</") + name + QLatin1Char('>') + CRLF;
    zib->Table.EndTable();
    if (sheet) {
        // The table's rows from its first to the current one, its columns up to the widest reached.
        const int border = zib->Table.TableBorder.isEmpty() ? 0 : StrToInt(zib->Table.TableBorder);
        if (zib->Table.MaCol > 0 && Cursor.Row > zib->Table.TableRow) {
            Cursor.Range = RangeText(zib->Table.TableRow, 0, Cursor.Row - 1, zib->Table.MaCol - 1);
            if (border > 0 && zib->Sheet.Excelid)
                zib->Sheet.Excelid->SetBorder(Cursor.Range);
        }
    }
}

void TCard::_tr(TXmlNode* node)
{
    TZib* zib = FZib;
    TParser* evaluator = zib->Evaluator();
    const bool enabled = RunState.Enable;
    if (enabled) {
        // A full page breaks before the row; the footer and header blocks may switch Enable.
        auto page = [&](int perPage, int& count) {
            if (perPage <= 0)
                return;
            if (count >= perPage && !zib->Page.NP) {
                zib->Page.NP = true;
                const auto restore = qScopeGuard([&] {
                    zib->Page.NP = false;
                    RunState.Enable = enabled;
                });
                NewPage();
            }
            count += 1;
            SetLine(evaluator, count);
        };
        page(zib->Page.RowsPerPage, zib->Page.RowCount);
        page(zib->Page.TableRowsPerPage, zib->Page.TableRowCount);
    }
    if (FormMode()) {
        if (!enabled) {
            ParseBlock(node);
            return;
        }
        ReadLine(node);
        Cursor.Col = 0;
        LayoutRow([this, node] { ParseBlock(node); });
        return;
    }

    const QString& name = node->NodeName();
    if (enabled) {
        QString tag = QLatin1Char('<') + name;
        QString bgcolor, odd, even;
        ReadAttributes(node,
            { TAttribute::Text("bgcolor", bgcolor), TAttribute::Text("oddcolor", odd),
                TAttribute::Text("evncolor", even), TAttribute::Line() },
            [&tag](const QString& attribute, const QString& value) { AddAttribute(tag, attribute, value); });
        zib->Table.StartRow(bgcolor, odd, even);
        zib->HTML += tag + QLatin1Char('>') + CRLF;
        if (SheetMode())
            zib->Sheet.XY.ForgetAbove(Cursor.Row);
    }
    ParseBlock(node);
    if (RunState.Enable) {
        zib->HTML += QStringLiteral("</") + name + QLatin1Char('>') + CRLF;
        Cursor.NextRow();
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
    if (!RunState.Enable)
        return;
    TZib* zib = FZib;
    const QString& name = node->NodeName();
    const bool header = name == QLatin1String("th");
    QString tag = QLatin1Char('<') + name;
    QString cellColor;
    ReadAttributes(node, { TAttribute::Text("bgcolor", cellColor), TAttribute::Line() },
        [&tag](const QString& attribute, const QString& value) { AddAttribute(tag, attribute, value); });
    const QString color = zib->Table.CellColor(cellColor);
    if (!color.isEmpty())
        AddAttribute(tag, QStringLiteral("bgcolor"), color);
    const QString align = zib->Table.CellAlign(header);
    if (!align.isEmpty())
        AddAttribute(tag, QStringLiteral("align"), align);
    zib->HTML += tag + QLatin1Char('>');

    const bool sheet = SheetMode();
    const TSheetCell outerCell = zib->Sheet.Cell;
    if (sheet) {
        TSheetOutput* output = zib->Sheet.Excelid.get();
        if (Cursor.Col == 0)
            Cursor.Col = zib->Sheet.XY.NextFree(Cursor.Row, 0, SheetMaxColumns - 1);
        int width = 0, height = 0, rowSpan = 1, colSpan = 1;
        // The attributes are read again, each interpolated afresh.
        ReadAttributes(node,
            { TAttribute::Call("align",
                  [&](const QString& text) {
                      const QString value = text.toLower();
                      const THorzAlign align = value == QLatin1String("center") ? THorzAlign::Center
                          : value == QLatin1String("left")                      ? THorzAlign::Left
                          : value == QLatin1String("right")                     ? THorzAlign::Right
                                                                                : THorzAlign::General;
                      if (align != THorzAlign::General && output)
                          output->SetHorizontalAlignment(Cursor.Row, Cursor.Col, align);
                  }),
                TAttribute::Call("valign",
                    [&](const QString& text) {
                        const QString value = text.toLower();
                        if (output && value == QLatin1String("center"))
                            output->SetVerticalAlignment(Cursor.Row, Cursor.Col, TVertAlign::Center);
                        else if (output && value == QLatin1String("top"))
                            output->SetVerticalAlignment(Cursor.Row, Cursor.Col, TVertAlign::Top);
                        else if (output && value == QLatin1String("bottom"))
                            output->SetVerticalAlignment(Cursor.Row, Cursor.Col, TVertAlign::Bottom);
                    }),
                TAttribute::Int("width", width), TAttribute::Int("height", height),
                TAttribute::Int("rowspan", rowSpan), TAttribute::Int("colspan", colSpan) });
        if (header && output) {
            output->SetHorizontalAlignment(Cursor.Row, Cursor.Col, THorzAlign::Center);
            output->SetVerticalAlignment(Cursor.Row, Cursor.Col, TVertAlign::Center);
        }
        if (width > 0 && output)
            output->SetColumnWidth(Cursor.Col, width);
        if (height > 0 && output)
            output->SetRowHeight(Cursor.Row, height);
        // A span below 1 covers its own cell, as in HTML; one past the sheet is refused.
        rowSpan = std::max(rowSpan, 1);
        colSpan = std::max(colSpan, 1);
        if (qint64(Cursor.Row) + rowSpan > SheetMaxRows || qint64(Cursor.Col) + colSpan > SheetMaxColumns)
            throw ESheetError(QStringLiteral("The cell span %1 x %2 at %3 goes past the end of the sheet")
                                  .arg(rowSpan)
                                  .arg(colSpan)
                                  .arg(CellName(Cursor.Row, Cursor.Col)));
        const TCellRange span { Cursor.Row, Cursor.Col, Cursor.Row + rowSpan - 1, Cursor.Col + colSpan - 1 };
        zib->Sheet.XY.Cover(span);
        Cursor.Range = RangeText(span.Top, span.Left, span.Bottom, span.Right);
        if ((rowSpan > 1 || colSpan > 1) && output)
            output->Merge(Cursor.Range);
        zib->Sheet.Cell = { true, Cursor.Row, Cursor.Col, QString() };
    }
    // The cell state of an outer cell comes back after a nested table.
    const auto restore = qScopeGuard([&] {
        if (sheet)
            zib->Sheet.Cell = outerCell;
    });

    ParseBlock(node);

    if (!RunState.Enable)
        return;
    if (sheet) {
        Cursor.Col = zib->Sheet.XY.NextFree(Cursor.Row, Cursor.Col, SheetMaxColumns - 1);
        zib->Table.MaCol = std::max(zib->Table.MaCol, Cursor.Col);
    }
    zib->HTML += QStringLiteral("</") + name + QLatin1Char('>') + CRLF;
}

} // namespace Tarquil
