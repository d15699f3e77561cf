#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace Tarquil {

// What the layout engine asks of the controls it measures and places. The card form answers with
// its widgets; tests answer with fixed sizes.
class TLayoutMetrics {
public:
    virtual ~TLayoutMetrics() = default;
    virtual int Width(const QObject* control) const = 0;
    virtual int Height(const QObject* control) const = 0;
    virtual void SetWidth(QObject* control, int width) = 0;
    virtual void Place(QObject* control, int left, int top) = 0;
    // The height of an empty line: the text "0" in the current label font.
    virtual int EmptyLineHeight() const = 0;
    // The size a page control adds around the panel of one of its sheets.
    virtual QSize PageFrame(const QObject* pageControl, const QObject* sheet) const
    {
        return { Width(pageControl) - Width(sheet), Height(pageControl) - Height(sheet) };
    }
};

// One layout entry, KIND=value; control entries carry their control.
struct TLayoutEntry {
    QString Kind;
    QString Value;
    QPointer<QObject> Control;
};

// The cursor of the measure and of the layout pass. XX: x within the line; YY: height of the line
// so far; DX: the widest line (measure) or the width of the current area (pass); DY: y of the
// current line in its area; BX, BY: origin of the area; FX: indent of a field set's label column;
// LH, SP: height and width of the line being placed (in the measure SP is the index of the line's
// "SP" entry).
struct TLayoutCursor {
    int XX = 0, YY = 0, DX = 0, DY = 0, BX = 0, BY = 0, FX = 0, LH = 0, SP = -1;
};

// The size of a card form and where its buttons go.
struct TFormSizing {
    int ClientWidth = 0;
    int ClientHeight = 0;
    std::vector<int> ButtonLefts;
};

// The flow layout of a card form. While the card's statements run, the element handlers measure
// their content through it, which appends the layout entries and tracks every line's width and
// height and every table's column widths and row heights; the layout pass then walks the entries
// again, aligns each line left, right or centred, centres controls vertically in their line and
// places them. Tables nest: each keeps its own columns, rows and saved cursor.
class TFormLayout {
public:
    explicit TFormLayout(TLayoutMetrics& metrics);

    // Starts a new form: no entries, cursor and content size at zero.
    void Clear();
    // The open line's height starts again from 0 (a table or query element does this).
    void ClearLineHeight() { FCursor.YY = 0; }

    // The measure. Kinds of inline controls: "LABEL", "A", "INPUT", "NAVIGATOR"; a label or link
    // that starts a line inside a field set stands in the field set's label column.
    void Inline(const QString& kind, QObject* control);
    // Ends the open line, if any, without an entry of its own.
    void CloseLine();
    // A forced line end ("BR"); an empty line is one text line high.
    void LineBreak();
    // A grid on a line of its own; `width` as written ("n%": that share of the content width).
    void Grid(QObject* grid, const QString& width);
    void Chart(QObject* chart);
    void Paragraph(const QString& align, const std::function<void()>& children);
    void Fieldset(const std::function<void()>& children);
    // `align`: one letter per column (L, R, C); `width`, `height`: the least size of the table.
    void Table(
        const QString& align, int columns, int width, int height, const std::function<void()>& children);
    void Row(const std::function<void()>& children);
    // `width` > 0 sets the cell's width whatever its content.
    void Cell(int width, const std::function<void()>& children);
    void PageControl(const std::function<void()>& children);
    void TabSheet(QObject* pageControl, QObject* sheet, const std::function<void()>& children);
    // Ends the measure: the open line is closed and the content size takes the last area's.
    void Finish();

    // The form's size: `pw`, `ph` what the form's client area adds around its record panel;
    // `frame` what the window adds around its client area (width); `requestedWidth` the card's
    // width (0: none); `buttons` the widths of the button panel's buttons. Widens the content to
    // the buttons and to the requested width.
    TFormSizing SizeForm(int pw, int ph, int frame, int requestedWidth, const std::vector<int>& buttons);

    // The layout pass: places every control of the entries. Entry values that are not numbers
    // raise EConvertError.
    void Pass();

    int MaxWidth() const { return FMaxWidth; }
    int MaxHeight() const { return FMaxHeight; }
    // The size a page control's frame adds around its sheets' content (0 without one).
    int FrameWidth() const { return FFW; }
    int FrameHeight() const { return FFH; }
    const TLayoutCursor& Cursor() const { return FCursor; }
    const std::vector<TLayoutEntry>& Entries() const { return FEntries; }
    // The entries as KIND=value lines, each followed by CR LF.
    QString Text() const;

private:
    struct TTable {
        int Entry = 0; // index of the "TABLE" entry
        int RowEntry = -1; // index of the open "TR" entry
        int Row = 0, Col = 0;
        std::vector<int> Widths, Heights; // -1: not measured
        TLayoutCursor Saved;
    };
    struct TPassTable {
        std::vector<int> Widths;
        int Columns = 0;
        int Share = 0, LastShare = 0; // what stretching adds to the first columns and the last
        QString Align;
        QChar SavedAlign;
        TLayoutCursor Saved;
        int Height = 0;
        int RowHeight = 0;
        int Col = 0;
        int Width(int col) const;
    };

    int Append(const QString& kind, const QString& value = QString(), QObject* control = nullptr);
    void SetLine(int index);
    // A control that takes a line of its own after its "SP" entry: the line closes at once.
    void WholeLine(const QString& kind, const QString& value, QObject* control);
    void NewLine();
    void PlaceInline(const TLayoutEntry& entry, bool labelColumn, bool indent);
    void AlignLine(int width);

    TLayoutMetrics& FMetrics;
    std::vector<TLayoutEntry> FEntries;
    TLayoutCursor FCursor;
    int FMaxWidth = 0, FMaxHeight = 0, FFW = 0, FFH = 0;
    bool FIsFieldSet = false;
    int FFieldSetWidth = 0;
    std::vector<TTable> FTables;

    // The pass: the alignment letter of the current line.
    QChar FAlign = QLatin1Char('L');
};

} // namespace Tarquil
