/*
 * Lets the user pick a record of a lookup dataset and puts its key into a field of another one.
 * The list paints the lookup records, moves that dataset's cursor by key and mouse, and on a click
 * takes the current record's texts as its value and display value. The combo owns a pop-up form of
 * the list, passes moving keys to it and is told of its clicks and its hiding. The value goes to
 * the field when the record is updated, for the combo also when the list hides. With a data source
 * set, a choice counts only in edit state.
 */
#include "myDBLookup.h"

#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/controlsizes.h"
#include "platform/ui/guarded.h"
#include "platform/ui/uiservices.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace Tarquil {

namespace {

// The system metrics the drop-down geometry was laid out with: a border and the client edge.
constexpr int BorderWidth = 1;
constexpr int EdgeWidth = 2;
constexpr int ButtonWidth = 17;
// A combo narrower than this never opens its list.
constexpr int MinDropDownWidth = 21;
// Milliseconds between two scroll steps while the mouse is held above or below the rows.
constexpr int SelectInterval = 60;

// Two different sources over one dataset are refused as well, because choosing a lookup row would
// move the very record being edited. A source that is not set conflicts with nothing.
void CheckNotCircular(const TDataSource* dataSource, const TDataSource* lookupSource)
{
    if (!dataSource || !lookupSource)
        return;
    if (dataSource == lookupSource
        || (dataSource->DataSet() && dataSource->DataSet() == lookupSource->DataSet()))
        throw EInvalidOperation(QStringLiteral("Unable to use duplicate DataSource and LookupSource"));
}

EInvalidOperation FieldNotFound(const QString& name)
{
    return EInvalidOperation(QStringLiteral("Field '%1' not found").arg(name));
}

// The characters that open a hidden list.
bool OpensList(QChar c)
{
    // Plain ASCII only: a space or an accented letter may still edit the text, but it leaves the
    // list closed.
    const char16_t u = c.unicode();
    return u == u'.' || u == u'_' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z')
        || (u >= u'a' && u <= u'z');
}

bool IsMovingKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

} // namespace

// The list's tie to its lookup dataset: it follows the records and the cursor.
class TDBLookupList::TLookupLink : public TDataLink {
public:
    explicit TLookupLink(TDBLookupList* list)
        : FList(list)
    {
    }
    void ActiveChanged() override
    {
        // The fields are found anew before the value is reloaded, because AssignValue compares the
        // value field with the display field. A missing name does not throw here, inside a dataset
        // notification.
        FList->Rebuild(false);
        // In a pop-up this call goes on to the combo.
        FList->LookupActiveChanged();
    }
    void DataSetChanged() override
    {
        // The range comes before the scrolling: a scroll bar clamps its value, so a row just added
        // at the end could not be reached under the old range.
        FList->UpdateScrollRange();
        FList->ScrollToCurrent();
        FList->viewport()->update();
    }
    void DataSetScrolled(int /*distance*/) override { DataSetChanged(); }
    void LayoutChanged() override
    {
        FList->Rebuild(false);
        DataSetChanged();
    }
    void RecordChanged(TField* /*field*/) override { FList->viewport()->update(); }

private:
    TDBLookupList* FList;
};

// TDBLookupList

TDBLookupList::TDBLookupList(QWidget* parent)
    : TInputControl<QAbstractScrollArea>(parent)
    , FLookupLink(std::make_unique<TLookupLink>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    FDataLink.OnDataChange = [this] { DataChange(); };
    FDataLink.OnUpdateData = [this] {
        if (TField* field = FDataLink.Field())
            field->SetText(FValue);
    };
    // Shares its handler with the lookup link, so a change on either side leads to the same
    // reload.
    FDataLink.OnActiveChange = [this] { LookupActiveChanged(); };
    resize(121, 97);
}

// Defaulted here, where TLookupLink is a complete type and can be destroyed.
TDBLookupList::~TDBLookupList() = default;

void TDBLookupList::SetDataSource(TDataSource* source)
{
    // Checked before the link changes, so a refused source leaves the previous one in place.
    CheckNotCircular(source, LookupSource());
    TDataControl::SetDataSource(source);
}

TDataSource* TDBLookupList::LookupSource() const
{
    return FLookupLink->DataSource();
}

QObject* TDBLookupList::LookupSourceObject() const
{
    return LookupSource();
}

TDataSet* TDBLookupList::LookupDataSet() const
{
    return FLookupLink->DataSet();
}

void TDBLookupList::SetLookupSource(TDataSource* source)
{
    CheckNotCircular(DataSource(), source);
    FLookupLink->SetDataSource(source);
    Rebuild(false);
    AssignValue(QString());
    DataChange();
}

void TDBLookupList::SetLookupDisplay(const QString& names)
{
    // Stored before it is looked up: while the dataset is closed nothing is checked, and the names
    // are resolved when it opens. A name that is not found throws but stays set.
    FLookupDisplay = names;
    Rebuild(true);
}

void TDBLookupList::SetLookupField(const QString& name)
{
    FLookupField = name;
    Rebuild(true);
}

void TDBLookupList::SetOptions(TDBLookupListOptions options)
{
    FOptions = options;
    // The title takes the height of one row, so the geometry multiplies this 0 or 1 by the row
    // step.
    FTitleOffset = (options & loTitles) ? 1 : 0;
    LayoutColumns();
    UpdateScrollRange();
    viewport()->update();
}

// Finds the fields into locals and stores them only at the end, so a throw leaves the previous
// fields and columns in use. With `report`, a missing key field or first display field throws;
// further display names that are not found are skipped. A closed dataset leaves no fields and no
// columns.
void TDBLookupList::Rebuild(bool report)
{
    QPointer<TField> valueField;
    QPointer<TField> displayField;
    std::vector<QPointer<TField>> columns;
    TDataSet* dataSet = LookupDataSet();
    if (dataSet && dataSet->Active()) {
        if (!FLookupField.isEmpty()) {
            valueField = dataSet->FindField(FLookupField);
            if (!valueField && report)
                throw FieldNotFound(FLookupField);
        }
        const QStringList names = FLookupDisplay.split(u';');
        const QString first = names.front().trimmed();
        if (!first.isEmpty()) {
            displayField = dataSet->FindField(first);
            if (!displayField && report)
                throw FieldNotFound(first);
        }
        // With the key "Id" and the display names "Name; City" the display field is Name and the
        // columns are Name and City. With no display names, Id serves as display field and as the
        // single column.
        if (!displayField)
            displayField = valueField;
        for (const QString& name : names)
            if (TField* field = name.trimmed().isEmpty() ? nullptr : dataSet->FindField(name.trimmed()))
                columns.push_back(field);
        if (columns.empty() && valueField)
            columns.push_back(valueField);
    }
    FValueFld = valueField;
    FDisplayFld = displayField;
    FColumns = std::move(columns);
    LayoutColumns();
    UpdateScrollRange();
    viewport()->update();
}

// Null for a column out of range, and also for a field deleted since Rebuild, as a QPointer clears
// itself.
TField* TDBLookupList::ColumnField(int column) const
{
    return column >= 0 && column < ColumnCount() ? FColumns[size_t(column)].data() : nullptr;
}

int TDBLookupList::ColumnWidth(int column) const
{
    return column >= 0 && column < int(FWidths.size()) ? FWidths[size_t(column)] : 0;
}

void TDBLookupList::LayoutColumns()
{
    FWidths.clear();
    const QFontMetrics metrics = fontMetrics();
    const int cw = metrics.horizontalAdvance(u'0');
    const int lines = (FOptions & loColLines) ? 1 : 0;
    int total = 0;
    for (const QPointer<TField>& field : FColumns) {
        // The 4 pixels are the margins of 2 that the painting leaves on both sides. A display
        // width of 10 with a "0" of 7 pixels gives 74; a wider title wins over that when titles
        // are shown.
        int width = std::max(1, field ? field->DisplayWidth() : 1) * cw + 4;
        if (field && FTitleOffset)
            width = std::max(width, metrics.horizontalAdvance(field->DisplayLabel()) + 4);
        FWidths.push_back(width);
        total += width + lines;
    }
    // Spare room goes to the last column, but among several columns only from 15 pixels on. In a
    // viewport of 200, columns of 190 leave 10 pixels empty, while columns of 180 let the last one
    // grow by 20. A single column takes whatever is left.
    const int free = viewport()->width() - total;
    if (!FWidths.empty() && free > 0 && (free >= 15 || FWidths.size() == 1)) {
        FWidths.back() += free;
        total += free;
    }
    horizontalScrollBar()->setRange(0, std::max(0, total - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

int TDBLookupList::RowHeight() const
{
    return fontMetrics().height() + 3;
}

int TDBLookupList::RowCount() const
{
    const TDataSet* dataSet = LookupDataSet();
    // Never below 1, so a drop-down over an empty or closed dataset still has the height of a row.
    return std::max(1, dataSet && dataSet->Active() ? dataSet->RecordCount() : 0);
}

int TDBLookupList::VisibleRowCount() const
{
    // Counts whole rows below the title: a viewport of 95 with a step of 17 and a title gives (95
    // - 17) / 17 = 4. The result can be 0 in a very low control, which the callers raise to 1
    // before they page or scroll by it.
    const int step = RowHeight() + RowLine();
    return std::max(0, (viewport()->height() - FTitleOffset * step) / step);
}

int TDBLookupList::TopRow() const
{
    return verticalScrollBar()->value();
}

void TDBLookupList::UpdateScrollRange()
{
    const TDataSet* dataSet = LookupDataSet();
    const int records = dataSet && dataSet->Active() ? dataSet->RecordCount() : 0;
    const int visible = std::max(1, VisibleRowCount());
    // The scroll bar's value is the top row itself: 20 records with 5 whole rows let it run from 0
    // to 15.
    verticalScrollBar()->setRange(0, std::max(0, records - visible));
    verticalScrollBar()->setPageStep(visible);
}

int TDBLookupList::CurrentRow() const
{
    const TDataSet* dataSet = LookupDataSet();
    // Record numbers count from 1 and rows from 0; a negative row means that there is no current
    // one.
    return dataSet && dataSet->Active() ? dataSet->RecNo() - 1 : -1;
}

// Scrolls by the least that brings the cursor's row into full view. With the top row 0 and 5 whole
// rows, row 7 makes the top row 3, while row 4 moves nothing.
void TDBLookupList::ScrollToCurrent()
{
    const int current = CurrentRow();
    if (current < 0)
        return;
    const int visible = std::max(1, VisibleRowCount());
    if (current < TopRow())
        verticalScrollBar()->setValue(current);
    else if (current >= TopRow() + visible)
        verticalScrollBar()->setValue(current - visible + 1);
}

// During a mouse selection that may edit, the cursor's row is lit. Otherwise the shown rows are
// searched for the one whose key text equals the value, so the lit row can differ from the
// cursor's, and there is none when the value is scrolled out of view.
int TDBLookupList::HighlightedRow() const
{
    TDataSet* dataSet = LookupDataSet();
    if (!dataSet || !dataSet->Active())
        return -1;
    const int step = RowHeight() + RowLine();
    // Rounded up to take in a last row that is cut off: 95 pixels with a step of 17 and no title
    // give (95 + 16) / 17 = 6, five of them whole.
    const int shown = (viewport()->height() - FTitleOffset * step + step - 1) / step;
    const int first = TopRow();
    const int last = std::min(dataSet->RecordCount(), first + shown);
    if (FInCellSelect && CanEdit()) {
        const int current = CurrentRow();
        return current >= first && current < last ? current : -1;
    }
    if (!FValueFld)
        return -1;
    for (int row = first; row < last; ++row) {
        // For this pass of the loop the key field reads the given row instead of the cursor's.
        TRowContext context(dataSet, row);
        if (FValueFld->Text() == FValue)
            return row;
    }
    return -1;
}

int TDBLookupList::RowAt(const QPoint& point) const
{
    const TDataSet* dataSet = LookupDataSet();
    const int step = RowHeight() + RowLine();
    const int y = point.y() - FTitleOffset * step;
    // Over the title y is negative. The lower edge is tested too, because a held mouse reports
    // points outside the viewport and the division would turn those into rows that are not shown.
    if (!dataSet || !dataSet->Active() || y < 0 || point.y() >= viewport()->height())
        return -1;
    const int row = TopRow() + y / step;
    return row < dataSet->RecordCount() ? row : -1;
}

void TDBLookupList::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(viewport()->rect(), colours.color(QPalette::Base));
    // Painting never reports: a value that cannot be shown shows as nothing.
    try {
        TDataSet* dataSet = LookupDataSet();
        const int rowHeight = RowHeight();
        const int step = rowHeight + RowLine();
        const int colLine = (FOptions & loColLines) ? 1 : 0;
        const int left = -horizontalScrollBar()->value();
        const int width = viewport()->width();
        const QColor lineColour = colours.color(QPalette::Mid);
        auto paintRow = [&](int y, bool title, bool lit) {
            int x = left;
            for (int c = 0; c < ColumnCount(); ++c) {
                TField* field = ColumnField(c);
                const QRect cell(x, y, ColumnWidth(c), rowHeight);
                if (title)
                    painter.fillRect(cell, colours.color(QPalette::Button));
                // A column whose field is gone keeps its width and stays blank.
                const QString text = !field ? QString()
                    : title                 ? field->DisplayLabel()
                                            : field->DisplayText();
                const Qt::Alignment align = field && !title && field->Alignment() == taRightJustify
                    ? Qt::AlignRight
                    : field && !title && field->Alignment() == taCenter ? Qt::AlignHCenter
                                                                        : Qt::AlignLeft;
                painter.setPen(colours.color(lit ? QPalette::HighlightedText : QPalette::Text));
                painter.drawText(cell.adjusted(2, 0, -2, 0), int(align | Qt::AlignVCenter), text);
                x += cell.width() + colLine;
                if (colLine) {
                    painter.setPen(lineColour);
                    // x already stands at the next cell, so x - 1 is the pixel that LayoutColumns
                    // counted for the line.
                    painter.drawLine(x - 1, y, x - 1, y + step - 1);
                }
            }
            if (RowLine() || title) {
                painter.setPen(lineColour);
                painter.drawLine(0, y + rowHeight, width, y + rowHeight);
            }
        };
        int y = 0;
        if (FTitleOffset) {
            paintRow(y, true, false);
            y += step;
        }
        if (!dataSet || !dataSet->Active())
            return;
        // Worked out once ahead of the loop, since it may itself walk through the shown rows.
        const int lit = HighlightedRow();
        for (int row = TopRow(); row < dataSet->RecordCount() && y < viewport()->height(); ++row, y += step) {
            const TRowContext context(dataSet, row);
            // Filled before the cells: outside the title paintRow draws only text and lines, so
            // this bar stays visible behind them across the full width.
            if (row == lit)
                painter.fillRect(QRect(0, y, width, rowHeight), colours.color(QPalette::Highlight));
            paintRow(y, false, row == lit);
            if (row == lit && hasFocus()) {
                QStyleOptionFocusRect option;
                option.initFrom(this);
                option.rect = QRect(0, y, width, rowHeight);
                option.backgroundColor = colours.color(QPalette::Highlight);
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
            }
        }
    } catch (...) {
    }
}

void TDBLookupList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The spare room for the last column and both scroll ranges depend on the viewport's size.
    LayoutColumns();
    UpdateScrollRange();
}

void TDBLookupList::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        LayoutColumns();
        UpdateScrollRange();
    }
}

void TDBLookupList::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // Nothing is shifted by the distances: painting starts from the scroll bars' values, so the
    // whole viewport is drawn again.
    viewport()->update();
}

bool TDBLookupList::CanEdit() const
{
    // A list without a data source stands by itself and takes any choice. This only looks at the
    // edit state; BeginSelect is what asks for it.
    return !FDataLink.DataSource() || FDataLink.Editing();
}

void TDBLookupList::BeginSelect()
{
    FDataLink.Edit();
}

// True means that the key was a moving key and is used up, even when a closed dataset left nothing
// to move. A page is the number of whole rows, at least 1.
bool TDBLookupList::MoveByKey(int key)
{
    TDataSet* dataSet = LookupDataSet();
    if (!IsMovingKey(key))
        return false;
    if (!dataSet || !dataSet->Active())
        return true;
    const int page = std::max(1, VisibleRowCount());
    const int distance = key == Qt::Key_Up ? -1
        : key == Qt::Key_Down              ? 1
        : key == Qt::Key_PageUp            ? -page
                                           : page;
    dataSet->MoveBy(distance);
    return true;
}

void TDBLookupList::NavigateKey(int key)
{
    // The cursor moves in either case, but the record becomes the value only when CanEdit allows
    // it. Outside edit state the keys just browse.
    if (MoveByKey(key) && CanEdit())
        ListClick();
}

void TDBLookupList::KeyDown(int& key, Qt::KeyboardModifiers /*shift*/)
{
    if (IsMovingKey(key)) {
        NavigateKey(key);
        // Drops the key, or the scroll area would scroll on its own as well.
        key = 0;
    }
}

void TDBLookupList::KeyPress(QChar& key)
{
    if (key == QChar(27)) {
        FDataLink.Reset();
        key = QChar();
    } else if (IsPrintableKey(key)) {
        FDataLink.Edit();
    }
}

void TDBLookupList::SelectRowAt(const QPoint& point)
{
    const int row = RowAt(point);
    TDataSet* dataSet = LookupDataSet();
    // Moves the cursor only to a different record, so dragging within one row does not set it
    // again at each mouse move.
    if (row >= 0 && dataSet && dataSet->RecNo() != row + 1)
        dataSet->SetRecNo(row + 1);
}

void TDBLookupList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // A press on the title or below the last record starts no selection.
    if (RowAt(point) < 0)
        return;
    guarded([&] {
        // Asked for first, so that a throw leaves no selection or timer running. A refusal does
        // not stop the selection: the cursor follows the mouse, and ListClick later declines the
        // choice.
        BeginSelect();
        FInCellSelect = true;
        FSelectPoint = point;
        FSelectTimer.start(SelectInterval, this);
        SelectRowAt(point);
        viewport()->update();
    });
}

void TDBLookupList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press selects like the first one, and its release then picks the row.
    mousePressEvent(event);
}

void TDBLookupList::mouseMoveEvent(QMouseEvent* event)
{
    if (!FInCellSelect)
        return;
    // Kept for the timer: outside the rows SelectRowAt finds nothing, and the timer scrolls on
    // from this point.
    FSelectPoint = event->position().toPoint();
    guarded([&] { SelectRowAt(FSelectPoint); });
}

void TDBLookupList::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != FSelectTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    TDataSet* dataSet = LookupDataSet();
    if (!FInCellSelect || !dataSet || !dataSet->Active())
        return;
    // Held above or below the rows, the selection scrolls on.
    const int top = FTitleOffset * (RowHeight() + RowLine());
    guarded([&] {
        if (FSelectPoint.y() < top)
            dataSet->MoveBy(-1);
        else if (FSelectPoint.y() >= viewport()->height())
            dataSet->MoveBy(1);
    });
}

void TDBLookupList::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FInCellSelect || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    guarded([&] {
        // Released outside the rows, the point finds no row, and the record the cursor stands on
        // is taken.
        SelectRowAt(event->position().toPoint());
        // Ends the selection before the choice is announced, so handlers of OnListClick no longer
        // find it running.
        EndSelect();
        ListClick();
    });
}

void TDBLookupList::EndSelect()
{
    FInCellSelect = false;
    FSelectTimer.stop();
    viewport()->update();
}

void TDBLookupList::DoEnter()
{
    viewport()->update();
}

void TDBLookupList::DoExit()
{
    FDataLink.UpdateRecord();
    viewport()->update();
}

void TDBLookupList::ListClick()
{
    if (!CanEdit() || !FDisplayFld)
        return;
    // A list without a data source gets here too and has no record to mark as changed.
    if (FDataLink.Editing())
        FDataLink.Modify();
    FDisplayValue = FDisplayFld->Text();
    // Without a key field of its own the display text is the value as well.
    FValue = FValueFld && FValueFld != FDisplayFld ? FValueFld->Text() : FDisplayValue;
    viewport()->update();
    // Raised last, so a handler reads the new value and display value; the combo relies on this.
    Raise(OnListClick, this);
}

void TDBLookupList::LookupActiveChanged()
{
    // Loads once both datasets are open, so it does not matter which of them opens first. When one
    // closes, the value stays as it was.
    if (FDataLink.Active() && FLookupLink->Active()) {
        AssignValue(QString());
        DataChange();
    }
}

void TDBLookupList::DataChange()
{
    const TField* field = FDataLink.Field();
    AssignValue(field ? field->Text() : QString());
}

void TDBLookupList::SetValue(const QString& value)
{
    // Repeats the check of the two source setters, because its result depends on the datasets the
    // sources have now.
    if (FDataLink.Active() && FLookupLink->Active())
        CheckNotCircular(DataSource(), LookupSource());
    AssignValue(value);
}

void TDBLookupList::AssignValue(const QString& value)
{
    FValue = value;
    // With separate key and display fields the display value becomes empty, as the matching record
    // is not looked up here; ListClick fills it in. Two null fields count as equal, so a list
    // without lookup fields shows the value itself.
    FDisplayValue = FValueFld == FDisplayFld ? value : QString();
    viewport()->update();
}

void TDBLookupList::SetDisplayValue(const QString& value)
{
    // A display text tells the value only when one field serves as both. Otherwise both are
    // cleared, so that no earlier key remains beside a new text.
    if (FValueFld == FDisplayFld) {
        FValue = value;
        FDisplayValue = value;
    } else {
        FValue.clear();
        FDisplayValue.clear();
    }
    viewport()->update();
}

// TPopupGrid

TPopupGrid::TPopupGrid(TDBLookupCombo* combo)
    : TDBLookupList(combo)
    , FCombo(combo)
{
    // Makes the list a window of its own that can reach beyond the combo, although the combo stays
    // its parent.
    setWindowFlags(Qt::Popup);
    // The focus stays with the combo: losing it would run the combo's DoExit, which closes the
    // list.
    setFocusPolicy(Qt::NoFocus);
    // Lets input method events arrive while the list is open; they are passed on to the combo.
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(BorderWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hide();
}

bool TPopupGrid::CanEdit() const
{
    // The combo's data source and edit state decide here, not the list's own. FCombo is null once
    // the combo is being destroyed.
    return FCombo && (!FCombo->DataSource() || FCombo->FDataLink.Editing());
}

void TPopupGrid::BeginSelect()
{
    if (FCombo)
        FCombo->FDataLink.Edit();
}

void TPopupGrid::LookupActiveChanged()
{
    if (FCombo)
        FCombo->LookupActiveChanged();
}

void TPopupGrid::keyPressEvent(QKeyEvent* event)
{
    // The combo keeps the keyboard: what is typed while the list is open is the combo's.
    if (FCombo)
        QCoreApplication::sendEvent(FCombo, event);
}

void TPopupGrid::inputMethodEvent(QInputMethodEvent* event)
{
    if (FCombo)
        QCoreApplication::sendEvent(FCombo, event);
}

QVariant TPopupGrid::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Typed text ends up in the combo, so the input method must be told the combo's cursor and
    // surrounding text.
    return FCombo ? FCombo->inputMethodQuery(query) : TDBLookupList::inputMethodQuery(query);
}

bool TPopupGrid::event(QEvent* event)
{
    // Qt hands a press outside a pop-up to the pop-up itself, which the scroll area would drop.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!rect().contains(mouse->position().toPoint())) {
            const QPoint global = mouse->globalPosition().toPoint();
            // A press on the combo closes the list and is not delivered again, or it would reopen it.
            if (FCombo && FCombo->rect().contains(FCombo->mapFromGlobal(global)))
                setAttribute(Qt::WA_NoMouseReplay);
            // Closing runs hideEvent, which tells the combo.
            close();
            return true;
        }
    }
    return TDBLookupList::event(event);
}

void TPopupGrid::mousePressEvent(QMouseEvent* event)
{
    FPressed = true;
    TDBLookupList::mousePressEvent(event);
}

void TPopupGrid::mouseMoveEvent(QMouseEvent* event)
{
    // A press on the combo dragged onto the open list becomes the list's.
    if (!Selecting() && (event->buttons() & Qt::LeftButton) && RowAt(event->position().toPoint()) >= 0) {
        // A move has no pressed button of its own, so a left press is made up at its position to
        // start the selection.
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(),
            Qt::LeftButton, Qt::LeftButton, event->modifiers());
        mousePressEvent(&press);
        return;
    }
    TDBLookupList::mouseMoveEvent(event);
}

void TPopupGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Read first, because the base class ends the selection on release.
    const bool selecting = Selecting();
    TDBLookupList::mouseReleaseEvent(event);
    // Closes only after a selection that began with a press here. A press on the title sets
    // FPressed but starts no selection, so its release leaves the list open.
    if (selecting && FPressed && FCombo)
        FCombo->CloseUp();
    FPressed = false;
}

void TPopupGrid::hideEvent(QHideEvent* event)
{
    TDBLookupList::hideEvent(event);
    FPressed = false;
    // A choice, Esc, a press outside and leaving the combo all lead here. The timer is stopped
    // before ListHidden writes the field and raises OnCloseUp.
    EndSelect();
    if (FCombo)
        guarded([this] { FCombo->ListHidden(); });
}

// TComboButton

TComboButton::TComboButton(TDBLookupCombo* combo, QWidget* parent)
    : TSpeedButton(parent)
    , FCombo(combo)
{
    setArrowType(Qt::DownArrow);
    connect(this, &QToolButton::pressed, this, [this] {
        guarded([this] {
            if (!FCombo)
                return;
            // The focus comes first: another control may refuse to be left, and then the second
            // test keeps the list closed.
            if (!FCombo->hasFocus())
                FCombo->setFocus(Qt::MouseFocusReason);
            if (FCombo->hasFocus())
                FCombo->ToggleList();
        });
        // The press belongs to the list now: the button must not stay down.
        setDown(false);
    });
}

// TDBLookupCombo

TDBLookupCombo::TDBLookupCombo(QWidget* parent)
    : TCustomEdit(parent)
{
    // Created before the signals are connected and the state is set, since TextMode and
    // ListVisible ask the list.
    FGrid = new TPopupGrid(this);
    FGrid->OnListClick = [this](QObject*) { ListClicked(); };
    FBtnControl = new QWidget(this);
    FBtnControl->resize(ButtonWidth, ButtonWidth);
    FButton = new TComboButton(this, FBtnControl);
    FDataLink.OnDataChange = [this] { DataChange(); };
    FDataLink.OnUpdateData = [this] { UpdateData(); };
    FDataLink.OnEditingChange = [this] { EditingChange(); };
    FDataLink.OnActiveChange = [this] { LookupActiveChanged(); };
    connect(this, &QLineEdit::textChanged, this, [this] { guarded([this] { TextChanged(); }); });
    connect(this, &QLineEdit::textEdited, this, [this] { guarded([this] { UserEdited(); }); });
    // Keeps the text out from under the button: 17 pixels for it and 2 for the edge.
    setTextMargins(0, 0, ButtonWidth + 2, 0);
    UpdateMetrics();
    resize(DefaultControlSize(TControlKind::ComboBox).Width, std::max(25, MinHeight()));
    EditingChange();
}

TDBLookupCombo::~TDBLookupCombo()
{
    // Cut off before the deletion, because hiding an open list would call back into a combo
    // already being destroyed. It is deleted here instead of with the child widgets, which go only
    // after this class's own members.
    FGrid->FCombo = nullptr;
    delete FGrid;
}

int TDBLookupCombo::MinHeight() const
{
    return fontMetrics().height() + FTextMargin + 4 * BorderWidth + 1;
}

void TDBLookupCombo::changeEvent(QEvent* event)
{
    TCustomEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateMetrics();
}

void TDBLookupCombo::UpdateMetrics()
{
    // Set before MinHeight reads it. With both fonts 16 pixels high the margin is 4 and the least
    // height 16 + 4 + 4 + 1 = 25.
    FTextMargin = std::min(QFontMetrics(QApplication::font()).height(), fontMetrics().height()) / 4;
    setMinimumHeight(MinHeight());
}

void TDBLookupCombo::resizeEvent(QResizeEvent* event)
{
    TCustomEdit::resizeEvent(event);
    LayoutButton();
}

void TDBLookupCombo::LayoutButton()
{
    // A combo of 145 by 25 gets its button at x 126 and y 2, 17 wide and 21 high.
    FBtnControl->setGeometry(
        width() - EdgeWidth - ButtonWidth, EdgeWidth, ButtonWidth, height() - 2 * EdgeWidth);
    FButton->setGeometry(0, 0, ButtonWidth, FBtnControl->height());
}

void TDBLookupCombo::SetDataSource(TDataSource* source)
{
    CheckNotCircular(source, LookupSource());
    TDataControl::SetDataSource(source);
    EditingChange();
}

void TDBLookupCombo::SetReadOnly(bool value)
{
    TDataControl::SetReadOnly(value);
    EditingChange();
}

void TDBLookupCombo::SetLookupSource(TDataSource* source)
{
    CheckNotCircular(DataSource(), source);
    FGrid->SetLookupSource(source);
    // The list dropped its value with the change of source, so the field's value is loaded again.
    // The lookup fields may have changed as well, and with them the text mode that the next line
    // goes by.
    DataChange();
    EditingChange();
}

void TDBLookupCombo::SetLookupDisplay(const QString& names)
{
    // Reloads the text also when a name is not found and the next call throws.
    const auto shown = qScopeGuard([this] { DataChange(); });
    FGrid->SetLookupDisplay(names);
}

void TDBLookupCombo::SetLookupField(const QString& name)
{
    const auto shown = qScopeGuard([this] { DataChange(); });
    FGrid->SetLookupField(name);
}

void TDBLookupCombo::SetStyle(TDBLookupComboStyle style)
{
    FStyle = style;
    EditingChange();
}

// Text can be typed only where it is itself the value: without a data source, or in the drop-down
// style with one field as key and display. With the key "Id" and the display field "Name" the
// combo is in list mode whatever its style.
bool TDBLookupCombo::TextMode() const
{
    return !DataSource() || (FGrid->ValueField() == FGrid->DisplayField() && FStyle == csDropDown);
}

// Tells whether the text may change right now. Writable goes further and admits a text that could
// start editing.
bool TDBLookupCombo::CanEdit() const
{
    return !DataSource() || (FDataLink.Editing() && TextMode());
}

bool TDBLookupCombo::Writable() const
{
    if (CanEdit())
        return true;
    // Entered in text mode over a field it may modify: writable, so that an input method can start.
    const TDataSource* source = DataSource();
    return Entered() && TextMode() && source && source->AutoEdit() && FDataLink.CanModify();
}

// Has to run after a change to anything that Writable looks at, such as the source, the style, the
// lookup fields, the focus or the edit state.
void TDBLookupCombo::EditingChange()
{
    setReadOnly(!Writable());
    update();
}

bool TDBLookupCombo::ListVisible() const
{
    return FGrid->isVisible();
}

QString TDBLookupCombo::Value() const
{
    return TextMode() ? text() : FGrid->Value();
}

void TDBLookupCombo::SetValue(const QString& value)
{
    CheckNotCircular(DataSource(), LookupSource());
    // Both must match: typing changes the text but not the list's value, and the field's value
    // must then be shown again.
    if (FGrid->Value() == value && text() == value)
        return;
    FGrid->AssignValue(value);
    ShowText(FGrid->DisplayValue());
}

void TDBLookupCombo::SetDisplayValue(const QString& value)
{
    const TDataSet* lookup = FGrid->LookupDataSet();
    if (text() == value || !lookup || !lookup->Active())
        return;
    FGrid->SetDisplayValue(value);
    // Set without the loading flag, unlike ShowText, so in edit state it counts as a change of the
    // record.
    setText(value);
}

void TDBLookupCombo::ShowText(const QString& text)
{
    // While the flag is up TextChanged does not mark the record as changed, though it still raises
    // OnChange.
    FLoading = true;
    const auto shown = qScopeGuard([this] { FLoading = false; });
    if (text != this->text())
        setText(text);
    update();
}

void TDBLookupCombo::DataChange()
{
    if (const TField* field = FDataLink.Field())
        SetValue(field->Text());
    else
        ShowText(QString());
}

void TDBLookupCombo::UpdateData()
{
    // In list mode the text is only what the record shows, so the key held by the list is written.
    if (TField* field = FDataLink.Field())
        field->SetText(TextMode() ? text() : FGrid->Value());
}

void TDBLookupCombo::LookupActiveChanged()
{
    if (FDataLink.Active() && FGrid->FLookupLink->Active()) {
        FGrid->AssignValue(QString());
        DataChange();
    }
    // Needed when a dataset closes too: the lookup fields are null then, and TextMode may answer
    // differently.
    EditingChange();
}

// Typing "ab" takes an open list to a key such as "Abel", since the search ignores letter case and
// accepts a beginning. The list takes over the key found; the combo's text stays as typed.
void TDBLookupCombo::TextChanged()
{
    TField* key = FGrid->ValueField();
    TDataSet* lookup = FGrid->LookupDataSet();
    // Only a typed text is a key to search for: in list mode the text is the chosen record's
    // display value, and finding it among the keys would clear the choice. Without a key field
    // there is nothing to search by.
    if (ListVisible() && TextMode() && key && lookup && lookup->Active()
        && lookup->Locate(FGrid->LookupField(), Tarquil::Value(text()), loCaseInsensitive | loPartialKey))
        FGrid->SetDisplayValue(key->Text());
    // A text from the field is no change of the record. A typed text outside edit state is left to
    // UserEdited.
    if (!FLoading && FDataLink.Editing())
        FDataLink.Modify();
    Raise(OnChange, this);
}

// Handles a change that did not pass the key rules, such as a paste from the context menu. Without
// edit state to be had, the field's value comes back.
void TDBLookupCombo::UserEdited()
{
    if (!DataSource() || FDataLink.Editing())
        return;
    if (KeepUserChange(
            FDataLink, [this] { return text(); }, [this](const QString& t) { ShowText(t); }))
        FDataLink.Modify();
    else
        FDataLink.Reset();
}

void TDBLookupCombo::inputMethodEvent(QInputMethodEvent* event)
{
    const bool typing = !event->commitString().isEmpty() || !event->preeditString().isEmpty();
    if (typing && TextMode())
        guarded([this] { FDataLink.Edit(); });
    // Tells whether the request was granted. List mode has made none and drops the text; an event
    // without text still goes on to the line edit.
    if (typing && !CanEdit()) {
        event->ignore();
        return;
    }
    TCustomEdit::inputMethodEvent(event);
}

void TDBLookupCombo::KeyDown(int& key, Qt::KeyboardModifiers /*shift*/)
{
    const bool textMode = TextMode();
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        // List mode asks for nothing, so over a data source CanEdit is false there and the key is
        // dropped.
        if (textMode)
            FDataLink.Edit();
        if (!CanEdit())
            key = 0;
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // List mode shows no text cursor to move.
        if (!textMode)
            key = 0;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ListVisible()) {
            // In an open list a moving key chooses a record, so it needs edit state first; when
            // refused, the cursor stays put.
            FDataLink.Edit();
            if (!DataSource() || FDataLink.Editing())
                FGrid->NavigateKey(key);
        } else {
            // The first moving key only opens the list and leaves the choice alone.
            DropDown();
        }
        key = 0;
        break;
    default:
        break;
    }
}

void TDBLookupCombo::KeyPress(QChar& key)
{
    const bool textMode = TextMode();
    // Kept because the key may be dropped below, as in list mode, and must open the list all the
    // same.
    const QChar typed = key;
    const TField* field = FDataLink.Field();
    if (textMode && IsPrintableKey(key) && field && !field->IsValidChar(key)) {
        Ui().Beep();
        key = QChar();
        return;
    }
    if (key == QChar(27)) {
        // Esc first closes an open list; only with the list closed does it bring the field's value
        // back.
        if (ListVisible())
            CloseUp();
        else
            FDataLink.Reset();
        if (textMode)
            selectAll();
        key = QChar();
        return;
    }
    // Enter is used up whether the list is open or not; it neither picks a record nor closes the
    // list.
    if (key == QChar(13)) {
        key = QChar();
        return;
    }
    // Backspace, Ctrl+V and Ctrl+X change the text just as a printable character does.
    if (key == QChar(8) || key == QChar(0x16) || key == QChar(0x18) || IsPrintableKey(key)) {
        if (textMode)
            FDataLink.Edit();
        if (!CanEdit())
            key = QChar();
    }
    // The character is not in the text yet, so DropDown searches by the old text; in text mode
    // TextChanged searches again once it has arrived.
    if (OpensList(typed) && !ListVisible())
        DropDown();
}

void TDBLookupCombo::DoEnter()
{
    if (!FAutoSelect)
        deselect();
    EditingChange();
}

void TDBLookupCombo::DoExit()
{
    // Closed first, so that a choice reaches the field through ListHidden before the record is
    // updated.
    CloseUp();
    FDataLink.UpdateRecord();
    EditingChange();
}

void TDBLookupCombo::DropDown()
{
    if (ListVisible() || width() < MinDropDownWidth)
        return;
    // Raised before anything is measured, so a handler can still change the width, the number of
    // rows or the lookup data.
    Raise(OnDropDown, this);
    int items = std::max(1, FDropDownCount);
    // The client origin, as the platform's new-style controls place the list from it.
    const QPoint client = mapToGlobal(QPoint(EdgeWidth, EdgeWidth));
    const QPoint origin(client.x() - 2 * BorderWidth, client.y() - BorderWidth);
    const int step = FGrid->RowHeight() + FGrid->RowLine();
    int listHeight = step * (items + FGrid->TitleOffset()) + 2;
    // The list shrinks to the records there are. With a step of 19 and no title, 7 rows give 19 *
    // 7 + 2 = 135 pixels, but 3 records give 19 * 3 + 4 = 61.
    if (items > FGrid->RowCount()) {
        items = FGrid->RowCount();
        listHeight = step * (items + FGrid->TitleOffset()) + 4;
    }
    // Comes out just under the combo: one 25 high with its top at 100 has the origin at 101, and
    // 101 + 21 + 3 = 125.
    int y = origin.y() + (height() - 2 * EdgeWidth) + 3 * BorderWidth;
    const QRect screenArea = screen() ? screen()->geometry() : QRect();
    // Qt's bottom is the last pixel inside, hence the 1. On a screen 768 high, a combo at 700
    // would have a list of 135 run from 725 to 860, so it moves up to 701 - 135 + 1 = 567. A list
    // that does not fit above either stays below.
    if (y + listHeight > screenArea.bottom() + 1) {
        const int above = origin.y() - listHeight + 1;
        if (above >= screenArea.top())
            y = above;
    }
    const int listWidth = FDropDownWidth > 0 ? FDropDownWidth : width() + 2 * BorderWidth;
    FGrid->setGeometry(origin.x(), y, listWidth, listHeight);

    // A choice counts only for the opening it was made in.
    FChosen = false;
    TDataSet* lookup = FGrid->LookupDataSet();
    // Without a key field the text itself becomes the list's value. With one, the text is searched
    // among the keys, and when nothing is found the list keeps the value it had.
    if (FGrid->LookupField().isEmpty())
        FGrid->SetDisplayValue(text());
    else if (TField* key = FGrid->ValueField(); key && lookup && lookup->Active()
             && lookup->Locate(
                 FGrid->LookupField(), Tarquil::Value(text()), loCaseInsensitive | loPartialKey))
        FGrid->SetDisplayValue(key->Text());
    // Undoes what a press on the combo may have set when it last closed the list, so that other
    // presses outside are delivered again.
    FGrid->setAttribute(Qt::WA_NoMouseReplay, false);
    FGrid->show();
    // Comes after show, when the viewport has its final height and the number of whole rows is
    // right.
    FGrid->ScrollToCurrent();
}

void TDBLookupCombo::CloseUp()
{
    if (ListVisible())
        FGrid->hide();
}

void TDBLookupCombo::ToggleList()
{
    if (ListVisible())
        CloseUp();
    else
        DropDown();
}

void TDBLookupCombo::ListHidden()
{
    TField* field = FDataLink.Field();
    // Copied and cleared before the field is written, since a refused text may throw.
    const bool chosen = FChosen;
    FChosen = false;
    if (field) {
        // Text mode writes what the combo shows, in edit state only; list mode writes a choice.
        if (TextMode()) {
            if (FDataLink.Edit())
                field->SetText(Value());
        } else if (chosen) {
            field->SetText(Value());
        }
    }
    // Raised without a field as well, so an unbound combo also reports the closing.
    Raise(OnCloseUp, this);
}

void TDBLookupCombo::ListClicked()
{
    FDataLink.Edit();
    // Without edit state the click is no choice, and the text stays as it was.
    if (DataSource() && !FDataLink.Editing())
        return;
    FDataLink.Modify();
    // Recorded before the text changes, so that a handler of OnChange that closes the list finds
    // the choice already made.
    FChosen = true;
    setText(FGrid->DisplayValue());
}

void TDBLookupCombo::mousePressEvent(QMouseEvent* event)
{
    // In text mode a press places the cursor and only the button opens the list; in list mode the
    // whole combo acts as the button.
    if (TextMode() || event->button() != Qt::LeftButton) {
        TCustomEdit::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    guarded([this] { ToggleList(); });
}

void TDBLookupCombo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (TextMode())
        TCustomEdit::mouseDoubleClickEvent(event);
    else
        mousePressEvent(event);
}

void TDBLookupCombo::paintEvent(QPaintEvent* event)
{
    if (TextMode()) {
        TCustomEdit::paintEvent(event);
        return;
    }
    // List mode paints itself: a frame, the inside in the control's colour, the text left of the button.
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Base));
    painter.setPen(colours.color(QPalette::WindowText));
    // An outline drawn with a pen reaches one pixel further right and down than its rectangle, so
    // the size is reduced by one.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Ends where the button begins: with the button at x 126 the area covers x 1 to 125.
    const QRect area(1, 1, FBtnControl->x() - 1, height() - 2);
    painter.setClipRect(area);
    QColor pen = colours.color(QPalette::Text);
    if (hasFocus()) {
        const QRect lit = area.adjusted(1, 2, -1, -2);
        painter.fillRect(lit, colours.color(QPalette::Highlight));
        pen = colours.color(QPalette::HighlightedText);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = lit;
        option.backgroundColor = colours.color(QPalette::Highlight);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
    // The pen still has the frame's colour, or whatever the focus frame left behind.
    painter.setPen(pen);
    painter.drawText(
        QRect(FTextMargin + 1, FTextMargin + 1, area.width() - FTextMargin, area.height() - FTextMargin),
        int(Qt::AlignLeft | Qt::AlignTop), text());
}

} // namespace Tarquil
