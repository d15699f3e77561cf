/*
 * Runs a bar of buttons that turns clicks and keys into commands on the dataset behind a data
 * source, and searches its records for a text. A click, or the repeat of a held button, enters
 * BtnClick, which raises BeforeAction, runs the command and raises OnClick. The answer comes back
 * by another road: the dataset notifies the data link, and UpdateButtons works out afresh what is
 * enabled. Size requests pass through MinSize and end in LayoutButtons. The navigator holds the
 * keyboard focus and the index of the marked button, while the buttons just draw the mark.
 */
#include "mydbctrls.h"

#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/controlsizes.h"
#include "platform/ui/guarded.h"

#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <mutex>

// The glyphs live in the library's own resource, which a static library must register itself.
static void InitNavigatorGlyphs()
{
    // Q_INIT_RESOURCE must be used outside any namespace, so this helper stands before the Tarquil
    // block. The flag lets each navigator's constructor call it while the registration runs once.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(navicons); });
}

namespace Tarquil {

namespace {

// The glyph resources by button: "dbn_" and the button's word.
constexpr std::array<const char*, NavButtonCount> GlyphNames = { "first", "prior", "next", "last", "insert",
    "delete", "edit", "post", "cancel", "refresh", "applyupdates", "locate" };

constexpr int RepeatDelay = 400;
constexpr int RepeatInterval = 100;

// With the value "ber" and case ignored, "Bergen" matches fmBeginPart and fmAnyPart but not
// fmWhole, and "Amber" matches fmAnyPart alone. A mode outside these three matches nothing.
bool Matches(QStringView text, const TFindRequest& search)
{
    const Qt::CaseSensitivity cs = search.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (search.Mode) {
    case TFindMode::fmWhole:
        return text.compare(search.Value, cs) == 0;
    case TFindMode::fmBeginPart:
        return text.startsWith(search.Value, cs);
    case TFindMode::fmAnyPart:
        return text.contains(search.Value, cs);
    }
    return false;
}

// The layout that manages `widget` among the items of `layout` and its nested layouts.
bool Manages(const QLayout* layout, const QWidget* widget)
{
    // A widget placed in a nested layout still has the outer widget as its parent, so the search
    // has to descend into sub-layouts. Spacers yield neither a widget nor a layout and are passed
    // over.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && Manages(item->layout(), widget)))
            return true;
    }
    return false;
}

} // namespace

bool LocateText(TDataSet* dataSet, const TFindRequest& search)
{
    // Settling a pending edit comes first, before the records are counted and read. An unknown
    // field name then throws from FieldByName before any record is visited.
    dataSet->CheckBrowseMode();
    const TField* field = dataSet->FieldByName(search.Field);
    const int count = dataSet->RecordCount();
    for (int position = 0; position < count; ++position) {
        QString text;
        {
            // The inner block ends the row context as soon as the text is copied out, so that
            // SetRecNo below runs with no context open.
            const TRowContext row(dataSet, position);
            text = field->AsString();
        }
        if (Matches(text, search)) {
            // Positions count from 0 and record numbers from 1: a match at position 4 makes record
            // 5 current.
            dataSet->SetRecNo(position + 1);
            return true;
        }
    }
    return false;
}

TDataSet* TDBFindDialog::OpenDataSet() const
{
    TDataSource* source = FDataSource.data();
    // FDataSource is a QPointer, so a data source that has been destroyed reads as null here and
    // counts as not open.
    return source && source->State() != dsInactive ? source->DataSet() : nullptr;
}

bool TDBFindDialog::Execute()
{
    TDataSet* dataSet = OpenDataSet();
    if (!dataSet)
        return false;
    // The fields a text can be found in, offered by their display names.
    std::vector<const TField*> fields;
    TFindRequest request;
    // The two lists grow in step: entry i of request.Fields is the display name of fields[i]. The
    // lookup after the dialog relies on that to get from the chosen name back to the field.
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* field = dataSet->Fields(i);
        if (field->Visible() && (!field->IsBlob() || IsTextType(field->DataType()))) {
            fields.push_back(field);
            request.Fields.append(field->DisplayName());
        }
    }
    // A repeated search takes its settings from FLast but the field list from the dataset as it is
    // now. FLast holds the field's real name, which is turned into a display name for the dialog;
    // if this dataset has no such field, the stored name is shown as it stands.
    if (FLast) {
        request = TFindRequest { request.Fields, FLast->Field, FLast->Value, FLast->Mode,
            FLast->CaseInsensitive };
        if (const TField* last = dataSet->FindField(FLast->Field))
            request.Field = last->DisplayName();
    } else {
        request.Field = request.Fields.value(0);
        request.Mode = FindMode;
        request.CaseInsensitive = CaseInsensitive;
    }
    if (!Ui().FindDialog(request))
        return false;
    const qsizetype chosen = request.Fields.indexOf(request.Field);
    // LocateText looks fields up by name, not by display name, so the choice is translated back. A
    // text that is not in the list is passed on unchanged.
    if (chosen >= 0)
        request.Field = fields[size_t(chosen)]->FieldName();
    // Stored before the search runs, so that F3 can repeat even a search that found nothing, for
    // instance after records were added.
    FLast = request;
    if (LocateText(dataSet, request))
        return true;
    Ui().ShowMessage(QStringLiteral("Record not found"));
    return false;
}

bool TDBFindDialog::FindAgain()
{
    // Testing FLast first is what makes the dereference below valid: without a stored search
    // dataSet is null and the second operand is not evaluated.
    TDataSet* dataSet = FLast ? OpenDataSet() : nullptr;
    return dataSet && LocateText(dataSet, *FLast);
}

TNavButton::TNavButton(TDBNavigator* navigator, TNavigateBtn index)
    : QToolButton(navigator)
    , FNavigator(navigator)
    , FIndex(index)
    , FAllowTimer(index == nbPrior || index == nbNext)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // GlyphNames is indexed by the button's ordinal, so its order must follow TNavigateBtn:
    // nbInsert is 4 and loads dbn_insert.png.
    setIcon(QIcon(QStringLiteral(":/navicons/dbn_%1.png").arg(QLatin1String(GlyphNames[index]))));
    setIconSize(QSize(16, 16));
    // BtnClick lets a failing command throw, and an exception must not travel through Qt's signal
    // delivery, hence the guarded call.
    connect(
        this, &QAbstractButton::clicked, this, [this] { guarded([this] { FNavigator->BtnClick(FIndex); }); });
}

void TNavButton::SetHint(const QString& hint, bool show)
{
    FHint = hint;
    setToolTip(show ? hint : QString());
}

bool TNavButton::Repeating() const
{
    return FRepeatTimer && FRepeatTimer->isActive();
}

void TNavButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    // The buttons take no focus themselves, so the test is on the navigator: it must have the
    // focus and name this button as the marked one.
    if (!FNavigator->hasFocus() || FNavigator->FocusedButton() != FIndex)
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The mark shows whenever the navigator has the focus, not only after a key moved it there.
    option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    option.rect = rect().adjusted(3, 3, -3, -3);
    // Shifts the mark by one pixel along with the pressed look of the button.
    if (isDown())
        option.rect.translate(1, 1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void TNavButton::mousePressEvent(QMouseEvent* event)
{
    QToolButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    FNavigator->ButtonPressed(FIndex);
    // isDown is asked again because the base class and ButtonPressed have run since the press. The
    // timer is started with the long delay each time, as the previous hold left it on the short
    // interval.
    if (FAllowTimer && isDown()) {
        if (!FRepeatTimer) {
            FRepeatTimer = new QTimer(this);
            connect(FRepeatTimer, &QTimer::timeout, this, &TNavButton::RepeatExpired);
        }
        FRepeatTimer->start(RepeatDelay);
    }
}

void TNavButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Stopped before the base class handles the release, since that emits the ordinary click. A
    // hold of 550 ms on prior therefore moves three times: at 400 ms, at 500 ms and on release.
    if (FRepeatTimer)
        FRepeatTimer->stop();
    QToolButton::mouseReleaseEvent(event);
}

void TNavButton::RepeatExpired()
{
    // The first expiry switches from the starting delay to the shorter repeat interval. The timer
    // keeps running while the pointer is off the button, so repeating resumes when it comes back.
    FRepeatTimer->setInterval(RepeatInterval);
    // Down only while the press that started the timer goes on over the button.
    if (!isDown())
        return;
    try {
        FNavigator->BtnClick(FIndex);
    } catch (...) {
        // The timer is stopped and the button raised before the error is reported. A report that
        // waits for the user would otherwise let further ticks repeat the failing command.
        FRepeatTimer->stop();
        setDown(false);
        ReportException(std::current_exception());
    }
}

TNavDataLink::~TNavDataLink()
{
    // The navigator is being destroyed; the link's own teardown must not call back into it.
    FNavigator = nullptr;
}

void TNavDataLink::ActiveChanged()
{
    if (FNavigator)
        FNavigator->UpdateButtons();
}

void TNavDataLink::DataSetChanged()
{
    if (FNavigator)
        FNavigator->UpdateButtons();
}

void TNavDataLink::EditingChanged()
{
    if (FNavigator)
        FNavigator->UpdateButtons();
}

const QStringList& TDBNavigator::DefaultHints()
{
    // The order must follow TNavigateBtn, because ApplyHints picks the default by button ordinal.
    static const QStringList hints = { QStringLiteral("First record"), QStringLiteral("Prior record"),
        QStringLiteral("Next record"), QStringLiteral("Last record"), QStringLiteral("Insert record"),
        QStringLiteral("Delete record"), QStringLiteral("Edit record"), QStringLiteral("Post edit"),
        QStringLiteral("Cancel edit"), QStringLiteral("Refresh data"), QStringLiteral("Apply updates"),
        QStringLiteral("Locate data") };
    return hints;
}

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent)
{
    InitNavigatorGlyphs();
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    // The buttons must exist before the calls below: ApplyHints, SetBounds and UpdateButtons
    // dereference the entire array.
    for (int i = 0; i < NavButtonCount; ++i)
        FButtons[size_t(i)] = new TNavButton(this, TNavigateBtn(i));
    ApplyHints();
    const TControlSize size = DefaultControlSize(TControlKind::Navigator);
    SetBounds(0, 0, size.Width, size.Height);
    UpdateButtons();
}

QObject* TDBNavigator::DataSourceObject() const
{
    return DataSource();
}

void TDBNavigator::SetDataSourceObject(QObject* source)
{
    SetDataSource(qobject_cast<TDataSource*>(source));
}

void TDBNavigator::SetDataSource(TDataSource* source)
{
    // The link and the find dialog each keep their own reference to the source, so both have to be
    // set for the buttons and the search to work on the same dataset.
    FDataLink.SetDataSource(source);
    FLocate.SetDataSource(source);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(int buttons)
{
    // Bits above the twelve buttons are dropped, as VisibleCount counts set bits and would reserve
    // room for buttons that do not exist. A value of -1 becomes 4095, the full set.
    FVisibleButtons = TNavButtonSet(buttons & ((1 << NavButtonCount) - 1));
    SetBounds(x(), y(), width(), height());
    update();
}

void TDBNavigator::SetFlat(bool flat)
{
    if (flat == FFlat)
        return;
    FFlat = flat;
    for (TNavButton* button : FButtons)
        button->setAutoRaise(flat);
    setAutoFillBackground(!flat);
}

void TDBNavigator::SetHints(const QStringList& hints)
{
    FHints = hints == DefaultHints() ? QStringList() : hints;
    ApplyHints();
}

void TDBNavigator::ApplyHints()
{
    const QStringList& defaults = DefaultHints();
    for (int i = 0; i < NavButtonCount; ++i) {
        // value(i) gives an empty string past the end of the list, so a short or empty FHints
        // falls back on the defaults without a bounds check.
        const QString& own = FHints.value(i);
        FButtons[size_t(i)]->SetHint(own.isEmpty() ? defaults[i] : own, FShowHint);
    }
}

void TDBNavigator::SetKind(TDBNavigatorKind kind)
{
    if (kind == FKind)
        return;
    FKind = kind;
    // FKind is set beforehand because MinSize reads it. With ten buttons, a horizontal 240 x 18
    // bar asks for 18 x 240 and becomes 20 x 240.
    SetBounds(x(), y(), height(), width());
    update();
}

void TDBNavigator::SetShowHint(bool show)
{
    FShowHint = show;
    ApplyHints();
}

void TDBNavigator::SetTabStop(bool tabStop)
{
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

int TDBNavigator::VisibleCount() const
{
    // The lower bound of 1 keeps the divisions in MinSize and LayoutButtons defined when no button
    // is visible.
    return std::max(1, std::popcount(unsigned(FVisibleButtons)));
}

bool TDBNavigator::Aligned() const
{
    const QWidget* parent = parentWidget();
    return parent && parent->layout() && Manages(parent->layout(), this);
}

QSize TDBNavigator::MinSize(QSize size) const
{
    const int count = VisibleCount();
    int w = size.width();
    int h = size.height();
    if (FKind == dbnHorizontal) {
        w = std::max(w, count * MinBtnSize.width());
        h = std::max(h, MinBtnSize.height());
        // Integer division snaps the length down: ten buttons in 247 pixels give 24 each and a
        // width of 240. The minimum was applied first and is itself a multiple of the count, so
        // snapping cannot go below it.
        if (!Aligned())
            w = w / count * count;
    } else {
        w = std::max(w, MinBtnSize.width());
        h = std::max(h, count * MinBtnSize.height());
        if (!Aligned())
            h = h / count * count;
    }
    return { w, h };
}

void TDBNavigator::SetBounds(int left, int top, int width, int height)
{
    setGeometry(QRect(QPoint(left, top), MinSize({ width, height })));
    // A hidden widget hears of its new size only when it is shown.
    LayoutButtons();
}

QSize TDBNavigator::sizeHint() const
{
    const TControlSize size = DefaultControlSize(TControlKind::Navigator);
    return FKind == dbnHorizontal ? MinSize({ size.Width, size.Height })
                                  : MinSize({ size.Height, size.Width });
}

QSize TDBNavigator::minimumSizeHint() const
{
    const int count = VisibleCount();
    return FKind == dbnHorizontal ? QSize(count * MinBtnSize.width(), MinBtnSize.height())
                                  : QSize(MinBtnSize.width(), count * MinBtnSize.height());
}

void TDBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize wanted = MinSize(size());
    // A size that the window system refuses is laid out as it stands rather than asked for again.
    if (wanted != size() && !FResizing) {
        // resize can deliver another resize event before it returns. The flag stops that inner
        // event from asking again, which could go on without end if the size is not granted.
        FResizing = true;
        resize(wanted);
        FResizing = false;
    }
    LayoutButtons();
}

void TDBNavigator::LayoutButtons()
{
    const int count = VisibleCount();
    const bool horizontal = FKind == dbnHorizontal;
    const int length = horizontal ? width() : height();
    const int size = length / count;
    FButtonWidth = horizontal ? size : width();
    FButtonHeight = horizontal ? height() : size;
    // Ten buttons in a managed width of 205 give size 20 and remain 5. spread starts at 5 and
    // loses 5 per button; it drops below 0 at the second, fourth, sixth, eighth and tenth, which
    // get the extra pixel. Hidden buttons do not take part.
    const int remain = length - count * size;
    // The remainder goes one pixel at a time to buttons spread along the panel.
    int spread = count / 2;
    int at = 0;
    for (int i = 0; i < NavButtonCount; ++i) {
        TNavButton* button = FButtons[size_t(i)];
        if (!(FVisibleButtons & NavButtons(TNavigateBtn(i)))) {
            button->hide();
            continue;
        }
        int space = 0;
        if (remain != 0) {
            spread -= remain;
            if (spread < 0) {
                spread += count;
                space = 1;
            }
        }
        if (horizontal)
            button->setGeometry(at, 0, size + space, height());
        else
            button->setGeometry(0, at, width(), size + space);
        button->show();
        at += size + space;
    }
}

void TDBNavigator::UpdateButtons()
{
    std::array<bool, NavButtonCount> on {};
    TDataSet* dataSet = FDataLink.Active() ? FDataLink.DataSet() : nullptr;
    if (isEnabled() && dataSet) {
        const bool canModify = dataSet->CanModify();
        const bool editing = FDataLink.Editing();
        // On an empty dataset Bof and Eof both hold, which turns off the four moves and delete but
        // leaves insert available.
        on[nbFirst] = on[nbPrior] = !dataSet->Bof();
        on[nbNext] = on[nbLast] = !dataSet->Eof();
        on[nbDelete] = canModify && !(dataSet->Bof() && dataSet->Eof());
        on[nbInsert] = on[nbRefresh] = canModify;
        on[nbEdit] = canModify && !editing;
        on[nbPost] = on[nbCancel] = canModify && editing;
        on[nbApplyUpdates] = on[nbCancelUpdates] = true;
    }
    for (int i = 0; i < NavButtonCount; ++i)
        FButtons[size_t(i)]->setEnabled(on[size_t(i)]);
}

void TDBNavigator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The buttons carry their own disabled state from UpdateButtons, so enabling the navigator
    // again has to recompute it.
    if (event->type() == QEvent::EnabledChange)
        UpdateButtons();
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    TDataSource* source = DataSource();
    if (source && source->State() != dsInactive) {
        if (BeforeAction)
            BeforeAction(this, button);
        // The dataset is fetched after BeforeAction has returned, so the command goes to the one
        // the source has at that point.
        if (TDataSet* dataSet = source->DataSet())
            RunAction(dataSet, button);
    }
    if (OnClick)
        OnClick(this, button);
}

void TDBNavigator::RunAction(TDataSet* dataSet, TNavigateBtn button)
{
    switch (button) {
    case nbFirst:
        dataSet->First();
        break;
    case nbPrior:
        dataSet->Prior();
        break;
    case nbNext:
        dataSet->Next();
        break;
    case nbLast:
        dataSet->Last();
        break;
    case nbInsert:
        dataSet->Insert();
        break;
    case nbDelete:
        if (!FConfirmDelete || Ui().Confirm(QStringLiteral("Delete record?")))
            dataSet->Delete();
        break;
    case nbEdit:
        dataSet->Edit();
        break;
    case nbPost:
        dataSet->Post();
        break;
    case nbCancel:
        dataSet->Cancel();
        break;
    case nbRefresh:
        dataSet->Refresh();
        break;
    case nbApplyUpdates:
        // No dataset of the kit takes the apply-updates command.
        break;
    case nbCancelUpdates:
        FLocate.Execute();
        break;
    }
}

void TDBNavigator::ButtonPressed(TNavigateBtn button)
{
    const TNavigateBtn old = FFocusedButton;
    FFocusedButton = button;
    // FFocusedButton is already updated here, because setFocus leads to focusInEvent, which
    // repaints the button it names. With TabStop off the mark still moves but is not drawn.
    if (TabStop() && !hasFocus()) {
        setFocus(Qt::MouseFocusReason);
        FButtons[old]->update();
    } else if (old != button) {
        FButtons[old]->update();
        FButtons[button]->update();
    }
}

void TDBNavigator::MoveFocusMark(int step)
{
    // Hidden buttons are skipped and there is no wrap-around. With the default set and the mark on
    // refresh (9), Right finds 10 and 11 hidden and leaves the mark alone. Disabled buttons can be
    // marked, which is why Space tests isEnabled.
    for (int i = FFocusedButton + step; i >= 0 && i < NavButtonCount; i += step) {
        if (FVisibleButtons & NavButtons(TNavigateBtn(i))) {
            const TNavigateBtn old = FFocusedButton;
            FFocusedButton = TNavigateBtn(i);
            FButtons[old]->update();
            FButtons[size_t(i)]->update();
            return;
        }
    }
}

void TDBNavigator::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
        MoveFocusMark(1);
        break;
    case Qt::Key_Left:
        MoveFocusMark(-1);
        break;
    case Qt::Key_Space:
        if (FButtons[FFocusedButton]->isEnabled())
            FButtons[FFocusedButton]->click();
        break;
    case Qt::Key_F3:
        guarded([this] { FLocate.FindAgain(); });
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TDBNavigator::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    FButtons[FFocusedButton]->update();
}

void TDBNavigator::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    FButtons[FFocusedButton]->update();
}

} // namespace Tarquil
