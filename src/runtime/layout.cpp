/*
 * Lays out a form in two walks over one list of entries. The measuring methods append entries
 * around the children callbacks and fill in the sizes of lines, cells, tables and field sets once
 * their content is known; Finish and SizeForm then settle the content width. Pass replays the
 * list, reading those sizes back to align lines, stretch tables and place controls. Both walks use
 * FCursor, FIsFieldSet and FFieldSetWidth, so measuring has to be over before Pass starts, and
 * SizeForm has to come first if its wider content is to count.
 */
#include "layout.h"

#include "platform/rtl/floattext.h"
#include "platform/rtl/value.h"

#include <algorithm>
#include <climits>

namespace Tarquil {

namespace {

const QString SPKind = QStringLiteral("SP");

QString Number(int64_t value)
{
    return Value(value).AsString();
}

// A line's "SP" value: its height x 10000 + its width.
QString LineValue(int height, int width)
{
    return Number(int64_t(height) * 10000 + width);
}

// Sizes stay within a range where sums of a few of them cannot overflow, whatever a document asks.
int Clamp(int64_t value)
{
    return int(std::clamp<int64_t>(value, INT_MIN / 4, INT_MAX / 4));
}

// The sum is formed in 64 bits, so that it is clamped instead of overflowing an int.
void Grow(int& value, int64_t by)
{
    value = Clamp(int64_t(value) + by);
}

} // namespace

TFormLayout::TFormLayout(TLayoutMetrics& metrics)
    : FMetrics(metrics)
{
}

// Tables and field set state are reset too, because an exception thrown by a children callback
// would leave them as they were at that point.
void TFormLayout::Clear()
{
    FEntries.clear();
    FCursor = TLayoutCursor();
    FMaxWidth = FMaxHeight = FFW = FFH = 0;
    FIsFieldSet = false;
    FFieldSetWidth = 0;
    FTables.clear();
    FAlign = QLatin1Char('L');
}

// Returns an index rather than a reference: later appends can move the vector's storage, and
// callers come back to fill in the value.
int TFormLayout::Append(const QString& kind, const QString& value, QObject* control)
{
    FEntries.push_back({ kind, value, control });
    return int(FEntries.size()) - 1;
}

// The open line's "SP" entry takes its size.
void TFormLayout::SetLine(int index)
{
    if (index >= 0 && index < int(FEntries.size()))
        FEntries[size_t(index)].Value = LineValue(FCursor.YY, FCursor.XX);
}

void TFormLayout::Inline(const QString& kind, QObject* control)
{
    TLayoutCursor& c = FCursor;
    // XX at 0 marks a line that has not started. Its "SP" entry goes in before the controls, with
    // "0" as a placeholder, because Pass needs the line's size before it places the first of them.
    const bool starts = c.XX == 0;
    if (starts)
        c.SP = Append(SPKind, QStringLiteral("0"));
    Append(kind, QString(), control);
    const int w = FMetrics.Width(control);
    // The starting label advances the line by the widest one met so far in this field set, not by
    // its own width: labels of 40, 60 and 50 advance it by 40, 60 and 60.
    if (starts && FIsFieldSet && (kind == QLatin1String("LABEL") || kind == QLatin1String("A"))) {
        FFieldSetWidth = std::max(FFieldSetWidth, w);
        Grow(c.XX, FFieldSetWidth);
    } else {
        Grow(c.XX, w);
    }
    c.YY = std::max(c.YY, FMetrics.Height(control));
    c.DX = std::max(c.DX, c.XX);
}

void TFormLayout::CloseLine()
{
    TLayoutCursor& c = FCursor;
    if (c.XX <= 0)
        return;
    SetLine(c.SP);
    // The 2 is the gap below a line; SizeForm takes the last one off again.
    Grow(c.DY, int64_t(c.YY) + 2);
    c.XX = 0;
    c.YY = 0;
}

void TFormLayout::LineBreak()
{
    TLayoutCursor& c = FCursor;
    Append(QStringLiteral("BR"));
    if (c.XX > 0)
        SetLine(c.SP);
    if (c.YY == 0)
        c.YY = FMetrics.EmptyLineHeight();
    Grow(c.DY, int64_t(c.YY) + 2);
    c.XX = 0;
    c.YY = 0;
}

void TFormLayout::Grid(QObject* grid, const QString& width)
{
    if (FCursor.XX == 0)
        FCursor.SP = Append(SPKind, QStringLiteral("0"));
    WholeLine(QStringLiteral("DBGRID"), width, grid);
}

void TFormLayout::Chart(QObject* chart)
{
    if (FCursor.XX > 0)
        LineBreak();
    FCursor.SP = Append(SPKind, QStringLiteral("0"));
    WholeLine(QStringLiteral("DBCHART"), QString(), chart);
}

void TFormLayout::WholeLine(const QString& kind, const QString& value, QObject* control)
{
    TLayoutCursor& c = FCursor;
    Append(kind, value, control);
    c.XX = FMetrics.Width(control);
    c.YY = FMetrics.Height(control);
    // The size must reach the "SP" entry while XX and YY still hold it. They are zeroed below, so
    // that the next control opens a new line.
    SetLine(c.SP);
    c.DX = std::max(c.DX, c.XX);
    Grow(c.DY, int64_t(c.YY) + 2);
    c.XX = 0;
    c.YY = 0;
}

void TFormLayout::Paragraph(const QString& align, const std::function<void()>& children)
{
    // A line left open before the paragraph ends here, so that its height counts.
    CloseLine();
    FCursor.XX = 0;
    FCursor.YY = 0;
    // Alignment does not change the measured size, so the text is only stored here for Pass to
    // read.
    Append(QStringLiteral("P"), align);
    children();
    CloseLine();
    Append(QStringLiteral("/P"));
}

void TFormLayout::Fieldset(const std::function<void()>& children)
{
    CloseLine();
    const bool outer = FIsFieldSet;
    const int outerWidth = FFieldSetWidth;
    const int index = Append(QStringLiteral("FIELDSET"));
    // A field set measures its label column from 0. The outer one's state waits in locals and is
    // put back after the children, so labels of a nested set do not widen the outer column.
    FFieldSetWidth = 0;
    FIsFieldSet = true;
    FCursor.XX = 0;
    FCursor.YY = 0;
    children();
    CloseLine();
    FEntries[size_t(index)].Value = Number(FFieldSetWidth);
    FIsFieldSet = outer;
    FFieldSetWidth = outerWidth;
    Append(QStringLiteral("/FIELDSET"));
}

void TFormLayout::Table(
    const QString& align, int columns, int width, int height, const std::function<void()>& children)
{
    if (FCursor.XX > 0)
        LineBreak();
    TTable table;
    // Cells zero the cursor, so the place where the table starts is kept for the code after the
    // children, which continues below the table from there.
    table.Saved = FCursor;
    table.Entry = Append(QStringLiteral("TABLE"));
    FTables.push_back(std::move(table));
    children();
    // The children's tables have been taken off again.
    TTable done = std::move(FTables.back());
    FTables.pop_back();

    int64_t measured = 0;
    for (int w : done.Widths) {
        if (w < 0)
            break;
        measured += w;
    }
    int64_t rows = 0;
    for (int h : done.Heights) {
        if (h < 0)
            break;
        rows += h;
    }
    const int tableWidth = Clamp(measured);
    const int tableHeight = std::max(Clamp(height), Clamp(rows));
    // Two columns of 100 and 50, aligned L and R, with two rows of 20 and no larger least height,
    // give "LR;2;150;40;100;50". Pass reads the fields by position, so the order has to match
    // there.
    QString value = align + QLatin1Char(';') + Number(columns) + QLatin1Char(';') + Number(tableWidth)
        + QLatin1Char(';') + Number(tableHeight);
    for (int i = 0; i < columns && i < int(done.Widths.size()) && done.Widths[size_t(i)] >= 0; ++i)
        value += QLatin1Char(';') + Number(done.Widths[size_t(i)]);
    FEntries[size_t(done.Entry)].Value = value;
    Append(QStringLiteral("/TABLE"));

    TLayoutCursor& c = FCursor;
    c.XX = 0;
    c.YY = 0;
    c.DX = std::max({ done.Saved.DX, Clamp(width), tableWidth });
    c.DY = done.Saved.DY;
    Grow(c.DY, int64_t(tableHeight) + 2);
    c.BX = done.Saved.BX;
    c.BY = done.Saved.BY;
}

void TFormLayout::Row(const std::function<void()>& children)
{
    if (FTables.empty()) {
        children();
        return;
    }
    FTables.back().Col = 0;
    FTables.back().RowEntry = Append(QStringLiteral("TR"), QStringLiteral("0"));
    children();
    // Fetched only after the children have run: a nested table pushes onto FTables and may move
    // its elements, which would leave an earlier reference dangling.
    TTable& table = FTables.back();
    // A row without cells is measured as 0 high, so that the rows below it still count.
    const size_t row = size_t(table.Row);
    if (table.Heights.size() <= row)
        table.Heights.resize(row + 1, -1);
    table.Heights[row] = std::max(table.Heights[row], 0);
    FEntries[size_t(table.RowEntry)].Value = Number(table.Heights[row]);
    Append(QStringLiteral("/TR"));
    table.Row += 1;
}

void TFormLayout::Cell(int width, const std::function<void()>& children)
{
    if (FTables.empty()) {
        children();
        return;
    }
    const int index = Append(QStringLiteral("TD"), QStringLiteral("0"));
    TLayoutCursor& c = FCursor;
    // A cell is an area of its own, measured from 0. Its DX and DY then compete for the column's
    // width and the row's height: cells 80 and 120 wide in one column make it 120.
    c.XX = c.YY = c.DX = c.DY = 0;
    children();
    if (width > 0)
        c.DX = Clamp(width);
    // LineBreak, unlike CloseLine, leaves an entry. Pass needs it to bring XX back to 0, since
    // "TD" does not, and the next cell's first line would otherwise be pushed down.
    if (c.XX > 0)
        LineBreak();
    TTable& table = FTables.back();
    const size_t col = size_t(table.Col);
    const size_t row = size_t(table.Row);
    if (table.Widths.size() <= col)
        table.Widths.resize(col + 1, -1);
    if (table.Heights.size() <= row)
        table.Heights.resize(row + 1, -1);
    table.Widths[col] = std::max(table.Widths[col], c.DX);
    table.Heights[row] = std::max(table.Heights[row], c.DY);
    table.Col += 1;
    FEntries[size_t(index)].Value = Number(c.DY);
    Append(QStringLiteral("/TD"));
}

void TFormLayout::PageControl(const std::function<void()>& children)
{
    Append(QStringLiteral("PAGECONTROL"));
    children();
    Append(QStringLiteral("/PAGECONTROL"));
}

void TFormLayout::TabSheet(QObject* pageControl, QObject* sheet, const std::function<void()>& children)
{
    const QSize frame = FMetrics.PageFrame(pageControl, sheet);
    FFW = frame.width() + 10;
    FFH = frame.height() + 10;
    TLayoutCursor& c = FCursor;
    c.BX = c.BY = c.XX = c.YY = c.DX = c.DY = 0;
    Append(QStringLiteral("TABSHEET"));
    children();
    CloseLine();
    Append(QStringLiteral("/TABSHEET"));
    // Sheets are each measured from 0 and the largest counts, so sheets 200 and 300 high need 300,
    // not 500.
    FMaxWidth = std::max(FMaxWidth, c.DX);
    FMaxHeight = std::max(FMaxHeight, c.DY);
}

void TFormLayout::Finish()
{
    // A last line without a line end still counts, so that it is not cut off.
    CloseLine();
    FMaxWidth = std::max(FMaxWidth, FCursor.DX);
    FMaxHeight = std::max(FMaxHeight, FCursor.DY);
}

TFormSizing TFormLayout::SizeForm(
    int pw, int ph, int frame, int requestedWidth, const std::vector<int>& buttons)
{
    if (!buttons.empty()) {
        // Starts at -5 because the gaps of 5 lie only between buttons: three of 75 need 235.
        int64_t total = -5;
        for (int w : buttons)
            total += int64_t(w) + 5;
        FMaxWidth = std::max(FMaxWidth, Clamp(total));
    }
    // The reverse of the sum for ClientWidth below: 500 requested with frame 10, pw 6 and FFW 14
    // gives 470 of content, hence a client width of 490, which the frame brings back to 500.
    const int64_t w = int64_t(requestedWidth) - frame - pw - FFW;
    FMaxWidth = std::max(FMaxWidth, Clamp(w));
    TFormSizing sizing;
    sizing.ClientWidth = Clamp(int64_t(FMaxWidth) + pw + FFW);
    sizing.ClientHeight = Clamp(int64_t(FMaxHeight) + ph + FFH - 2);
    sizing.ButtonLefts.resize(buttons.size());
    // Buttons are set from the right edge leftwards, 5 apart: in a client width of 300, two of 75
    // get the lefts 140 and 220.
    int64_t x = int64_t(sizing.ClientWidth) - 5;
    for (size_t i = buttons.size(); i-- > 0;) {
        x -= buttons[i];
        sizing.ButtonLefts[i] = Clamp(x);
        x -= 5;
    }
    return sizing;
}

// ---- The layout pass ----

int TFormLayout::TPassTable::Width(int col) const
{
    // A column that has no measured width counts as 0 and still gets its share of the stretching.
    int64_t w = col >= 0 && col < int(Widths.size()) ? Widths[size_t(col)] : 0;
    if (col < Columns - 1)
        w += Share;
    else if (col == Columns - 1)
        w += LastShare;
    return Clamp(w);
}

void TFormLayout::NewLine()
{
    Grow(FCursor.DY, int64_t(FCursor.YY) + 2);
    FCursor.XX = 0;
    FCursor.YY = 0;
}

void TFormLayout::AlignLine(int width)
{
    // With DX 300 and a line of 120, R starts at 180 and C at 90. L leaves XX alone, which relies
    // on the callers having brought it to 0.
    if (FAlign == QLatin1Char('R'))
        FCursor.XX = FCursor.DX - width;
    else if (FAlign == QLatin1Char('C'))
        FCursor.XX = (FCursor.DX - width) / 2;
}

void TFormLayout::PlaceInline(const TLayoutEntry& entry, bool labelColumn, bool indent)
{
    TLayoutCursor& c = FCursor;
    QObject* control = entry.Control;
    if (control == nullptr)
        return;
    const int w = FMetrics.Width(control);
    const int h = FMetrics.Height(control);
    // Right-aligns the label in its column: 40 wide in a column of 60 gives FX 20. FX stays set,
    // so the inputs after it on the line are shifted as well. Lines moved by R or C alignment have
    // XX above 0 and skip this.
    if (labelColumn && c.XX == 0 && FIsFieldSet)
        c.FX = FFieldSetWidth - w;
    // Centred within the line's height: a control 17 high in a line of 25 sits 4 below the top.
    FMetrics.Place(control, c.BX + (indent ? c.FX : 0) + c.XX, c.BY + c.DY + (c.LH - h) / 2);
    Grow(c.XX, w);
    c.YY = std::max(c.YY, h);
}

void TFormLayout::Pass()
{
    TLayoutCursor& c = FCursor;
    // Only the cursor and field set state are started afresh; the entries and FMaxWidth are read
    // but not changed.
    c = TLayoutCursor();
    c.DX = FMaxWidth;
    FIsFieldSet = false;
    FFieldSetWidth = 0;
    FAlign = QLatin1Char('L');
    std::vector<TPassTable> tables;
    std::vector<std::pair<bool, int>> fieldsets;

    for (const TLayoutEntry& entry : FEntries) {
        const QString& kind = entry.Kind;
        if (kind == SPKind) {
            // A line the measure ended without an entry of its own ends here.
            if (c.XX != 0)
                NewLine();
            const int64_t n = StrToInt64(entry.Value);
            c.LH = Clamp(n / 10000);
            c.SP = int(n % 10000);
            AlignLine(c.SP);
        } else if (kind == QLatin1String("LABEL") || kind == QLatin1String("A")) {
            PlaceInline(entry, true, true);
        } else if (kind == QLatin1String("INPUT")) {
            PlaceInline(entry, false, true);
        } else if (kind == QLatin1String("NAVIGATOR")) {
            PlaceInline(entry, false, false);
        } else if (kind == QLatin1String("BR")) {
            if (c.YY == 0)
                c.YY = FMetrics.EmptyLineHeight();
            NewLine();
        } else if (kind == QLatin1String("DBGRID") || kind == QLatin1String("DBCHART")) {
            QObject* control = entry.Control;
            if (kind == QLatin1String("DBGRID") && entry.Value.contains(QLatin1Char('%'))) {
                QString share = entry.Value;
                share.remove(QLatin1Char('%'));
                // The share is taken of the whole content width, even inside a table cell: "50%"
                // of 400 gives 200.
                const int width = std::max(0, Clamp(int64_t(StrToInt(share)) * FMaxWidth / 100));
                if (control != nullptr)
                    FMetrics.SetWidth(control, width);
                // The "SP" entry aligned the line by the width measured earlier, so it is aligned
                // again with the new one.
                c.SP = width;
                AlignLine(width);
            }
            if (control != nullptr) {
                FMetrics.Place(control, c.BX + c.XX, c.BY + c.DY);
                Grow(c.DY, int64_t(FMetrics.Height(control)) + 2);
            } else {
                Grow(c.DY, 2);
            }
            c.XX = 0;
            c.YY = 0;
        } else if (kind == QLatin1String("P")) {
            const QString align = entry.Value.toUpper();
            FAlign = align == QLatin1String("RIGHT") ? QLatin1Char('R')
                : align == QLatin1String("CENTER")   ? QLatin1Char('C')
                                                     : QLatin1Char('L');
            if (c.XX > 0)
                NewLine();
            c.XX = 0;
            c.YY = 0;
        } else if (kind == QLatin1String("/P")) {
            FAlign = QLatin1Char('L');
            if (c.XX > 0)
                NewLine();
        } else if (kind == QLatin1String("FIELDSET")) {
            fieldsets.emplace_back(FIsFieldSet, FFieldSetWidth);
            FIsFieldSet = true;
            FFieldSetWidth = Clamp(StrToInt(entry.Value));
            if (c.XX > 0)
                NewLine();
            c.XX = 0;
            c.YY = 0;
        } else if (kind == QLatin1String("/FIELDSET")) {
            // The measure ends the field set's last line with it.
            if (c.XX != 0)
                NewLine();
            FIsFieldSet = false;
            // Without this, inputs after the field set would keep the last label's indent.
            c.FX = 0;
            if (!fieldsets.empty()) {
                std::tie(FIsFieldSet, FFieldSetWidth) = fieldsets.back();
                fieldsets.pop_back();
            }
        } else if (kind == QLatin1String("TABLE")) {
            if (c.XX != 0)
                NewLine();
            const QStringList tokens = entry.Value.split(QLatin1Char(';'));
            TPassTable table;
            table.Align = tokens.value(0).toUpper();
            // A negative count is none.
            table.Columns = std::max(0, StrToInt(tokens.value(1)));
            const int width = Clamp(StrToInt(tokens.value(2)));
            table.Height = Clamp(StrToInt(tokens.value(3)));
            for (qsizetype i = 4; i < tokens.size() && !tokens[i].isEmpty(); ++i)
                table.Widths.push_back(Clamp(StrToInt(tokens[i])));
            // Stretched to its area; a table of no columns is not.
            if (c.DX > width && table.Columns > 0) {
                // The last column takes the remainder of the division: a surplus of 100 over 3
                // columns gives 33, 33 and 34, so the table fills its area exactly.
                const int surplus = c.DX - width;
                table.Share = surplus / table.Columns;
                table.LastShare = surplus - table.Share * (table.Columns - 1);
            }
            table.SavedAlign = FAlign;
            // Saved before BY moves down to the table's top, so that "/TABLE" returns to the
            // surrounding area's origin and only has to add the table's height to DY.
            table.Saved = c;
            Grow(c.BY, c.DY);
            tables.push_back(std::move(table));
        } else if (kind == QLatin1String("TABSHEET")) {
            c.BX = c.BY = c.XX = c.YY = 0;
            c.DX = FMaxWidth;
            c.DY = 0;
        } else if (tables.empty()) {
            // Rows and cells outside a table, and the page controls: nothing.
        } else if (kind == QLatin1String("TR")) {
            // The branch for an empty stack comes earlier in the chain, so this one and those
            // below can rely on tables.back(), which is the innermost open table.
            TPassTable& table = tables.back();
            table.RowHeight = Clamp(StrToInt(entry.Value));
            c.BX = table.Saved.BX;
            table.Col = 0;
        } else if (kind == QLatin1String("TD")) {
            TPassTable& table = tables.back();
            // The cell becomes the current area: its lines are aligned within the stretched column
            // width, and a table nested in it stretches to that width.
            c.DX = table.Width(table.Col);
            c.DY = 0;
            FAlign = table.Col < table.Align.size() ? table.Align[table.Col] : QLatin1Char('L');
        } else if (kind == QLatin1String("/TD")) {
            TPassTable& table = tables.back();
            Grow(c.BX, table.Width(table.Col));
            table.Col += 1;
        } else if (kind == QLatin1String("/TR")) {
            Grow(c.BY, tables.back().RowHeight);
        } else if (kind == QLatin1String("/TABLE")) {
            const TPassTable table = std::move(tables.back());
            tables.pop_back();
            FAlign = table.SavedAlign;
            // LH, SP and FX describe the line last placed, not the area, so they outlive the
            // return to the saved cursor.
            const int lh = c.LH, sp = c.SP, fx = c.FX;
            c = table.Saved;
            c.LH = lh;
            c.SP = sp;
            c.FX = fx;
            Grow(c.DY, table.Height);
            c.XX = 0;
            c.YY = 0;
        }
    }
}

QString TFormLayout::Text() const
{
    QString text;
    for (const TLayoutEntry& entry : FEntries)
        text += entry.Kind + QLatin1Char('=') + entry.Value + QLatin1String("\r\n");
    return text;
}

} // namespace Tarquil
