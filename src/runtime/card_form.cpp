#include "expr/myexp.h"
#include "forms/myfrm.h"
#include "forms/tabset.h"
#include "platform/ui/componentregistry.h"
#include "platform/ui/controlsizes.h"
#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"
#include "runtime/buildlog.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>

#include <exception>

// Form building: the card's window, its record and button panels, and the layout engine's use.

namespace Tarquil {

namespace {

// The engine's view of the card's widgets.
class TCardLayoutMetrics final : public TLayoutMetrics {
public:
    explicit TCardLayoutMetrics(TCard& card)
        : FCard(card)
    {
    }
    int Width(const QObject* control) const override
    {
        const auto* widget = qobject_cast<const QWidget*>(control);
        return widget != nullptr ? widget->width() : 0;
    }
    int Height(const QObject* control) const override
    {
        const auto* widget = qobject_cast<const QWidget*>(control);
        return widget != nullptr ? widget->height() : 0;
    }
    void SetWidth(QObject* control, int width) override
    {
        if (auto* widget = qobject_cast<QWidget*>(control))
            widget->resize(width, widget->height());
    }
    void Place(QObject* control, int left, int top) override
    {
        if (auto* widget = qobject_cast<QWidget*>(control))
            widget->move(left, top);
    }
    int EmptyLineHeight() const override
    {
        return TCard::TextHeight(FCard.Form.FLabelFont, QStringLiteral("0"));
    }
    QSize PageFrame(const QObject* pageControl, const QObject* sheet) const override
    {
        auto* pages = qobject_cast<QTabWidget*>(const_cast<QObject*>(pageControl));
        auto* stack = pages != nullptr ? pages->findChild<QStackedWidget*>() : nullptr;
        if (stack == nullptr)
            return TLayoutMetrics::PageFrame(pageControl, sheet);
        // A hidden tab widget lays out its tab bar and pages only when it is resized.
        QResizeEvent resize(pages->size(), pages->size());
        QCoreApplication::sendEvent(pages, &resize);
        return pages->size() - stack->size();
    }

private:
    TCard& FCard;
};

constexpr int PanelMargin = 5;

// Keeps the record panel filling the form above the button panel (5 pixels from every edge) and
// the button panel along the bottom, as the form is resized.
class TPanelAlign final : public QObject {
public:
    // Goes with the record panel it places.
    TPanelAlign(QWidget* form, QWidget* record, QWidget* buttons)
        : QObject(record)
        , FForm(form)
        , FRecord(record)
        , FButtons(buttons)
    {
        form->installEventFilter(this);
        Align();
    }
    void Align()
    {
        if (!FForm)
            return;
        const int w = FForm->width();
        const int h = FForm->height();
        int bottom = h;
        if (FButtons && !FButtons->isHidden()) {
            const int bh = FButtons->height();
            FButtons->setGeometry(0, h - bh, w, bh);
            bottom = h - bh;
        }
        if (FRecord)
            FRecord->setGeometry(PanelMargin, PanelMargin, std::max(0, w - 2 * PanelMargin),
                std::max(0, bottom - 2 * PanelMargin));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FForm && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            Align();
        // The event is only observed; returning true would keep the form from handling its own
        // resize and show.
        return false;
    }

private:
    QPointer<QWidget> FForm, FRecord, FButtons;
};

} // namespace

QFont TCard::BaseFont(const TZib& zib)
{
    QFont font = QApplication::font();
    if (!zib.Setup.FontName.isEmpty()
        && zib.Setup.FontName.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0)
        font.setFamily(zib.Setup.FontName);
    if (zib.Setup.FontSize > 0)
        font.setPointSize(zib.Setup.FontSize);
    return font;
}

namespace {

// Forms are named as the platform names its instances of one form: the first "MyForm", then
// "MyForm_1", "MyForm_2" ...
QString UniqueFormName()
{
    QString name = QStringLiteral("MyForm");
    // Takes the first free name: with "MyForm" and "MyForm_1" in use the result is "MyForm_2", and
    // a number freed by a closed form is used again.
    for (int i = 1; FindApplicationComponent(name) != nullptr; ++i)
        name = QStringLiteral("MyForm_") + Value(int32_t(i)).AsString();
    return name;
}

QMdiSubWindow* SubWindowOf(QWidget* form)
{
    // Adding a form to the MDI area makes the QMdiSubWindow its parent; for a free-standing form
    // the result is null.
    return qobject_cast<QMdiSubWindow*>(form->parentWidget());
}

// What the window adds around the form's client area.
QSize FrameExtent(QWidget* form)
{
    if (QMdiSubWindow* sub = SubWindowOf(form)) {
        // Pending layout work is applied first, otherwise the two sizes could come from different
        // moments and their difference would not be the frame.
        if (QLayout* layout = sub->layout())
            layout->activate();
        return sub->size() - form->size();
    }
    return form->frameGeometry().size() - form->size();
}

void SetClientSize(QWidget* form, int width, int height)
{
    // The size is that of the client area, and a negative width or height becomes 0. For an MDI
    // child the frame extent has to be read before the resize, while child window and form still
    // match.
    const QSize size(std::max(0, width), std::max(0, height));
    if (QMdiSubWindow* sub = SubWindowOf(form)) {
        const QSize extent = FrameExtent(form);
        sub->resize(size + extent);
        if (QLayout* layout = sub->layout())
            layout->activate();
    }
    form->resize(size);
}

// Where a new tabbed window opens: cascading from the area's top-left corner, one title bar down
// and right for each window open, back at the corner when the next step would not fit; a window
// larger than the area opens at the corner.
QPoint CascadePosition(QMdiArea* area, QMdiSubWindow* sub)
{
    const QSize room = area->viewport()->size();
    const QSize size = sub->size();
    if (size.width() > room.width() || size.height() > room.height())
        return QPoint(0, 0);
    const int step = std::max(1, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
    int open = 0;
    for (QMdiSubWindow* other : area->subWindowList())
        if (other != sub && other->isVisible())
            ++open;
    const int steps = std::min((room.width() - size.width()) / step, (room.height() - size.height()) / step);
    const int at = open % (steps + 1);
    return QPoint(at * step, at * step);
}

void CentreOnScreen(QWidget* form)
{
    QScreen* screen = form->screen() != nullptr ? form->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // Centres the outer frame within the work area: a 400x300 window in an area of 1920x1040 at
    // 0,0 lands at 760,370. It needs the final size, so it runs after all the resizing.
    const QRect area = screen->availableGeometry();
    const QSize outer = form->frameGeometry().size();
    form->move(
        area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

} // namespace

TFormLayout& TCard::Layout()
{
    if (FLayout == nullptr) {
        // The metrics come first because the engine is constructed on a reference to them.
        FLayoutMetrics = std::make_unique<TCardLayoutMetrics>(*this);
        FLayout = std::make_unique<TFormLayout>(*FLayoutMetrics);
    }
    return *FLayout;
}

bool TCard::ParseForm(TXmlNode* node)
{
    if (FMyStyle == QLatin1String("MDI")) {
        ParseFrame(node);
        return false;
    }
    const bool ndi = FMyStyle == QLatin1String("NDI");
    const bool modal = FMyStyle == QLatin1String("SDI");
    Form.FBtnList.clear();
    TFormLayout& layout = Layout();
    layout.Clear();

    QWidget* form = Form.NEO;
    if (form == nullptr) {
        auto* myForm = new TMyForm();
        myForm->setObjectName(UniqueFormName());
        if (ndi) {
            if (FZib->Frame.MdiArea) {
                QMdiSubWindow* sub = FZib->Frame.MdiArea->addSubWindow(myForm);
                sub->hide();
                // A window left when its runtime goes must not call back into it.
                QObject::connect(FZib, &QObject::destroyed, sub, &QObject::deleteLater);
            }
            myForm->SetTabSet(FZib->Frame.TabSet);
        } else {
            myForm->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        }
        if (!modal)
            QObject::connect(FZib, &QObject::destroyed, myForm, &QObject::deleteLater);
        myForm->setWindowTitle(FCaption);
        myForm->setFont(BaseFont(*FZib));
        myForm->setContentsMargins(0, 0, 0, 0);
        const QPointer<TZib> zib(FZib);
        myForm->OnShow = [this, zib](QObject* sender) {
            if (zib)
                FormShow(sender);
        };
        myForm->OnCloseQuery = [this, zib](QObject* sender, bool& canClose) {
            if (zib)
                FormCloseQuery(sender, canClose);
        };
        myForm->OnClose = [this, zib](QObject* sender, TCloseAction& action) {
            if (zib)
                FormClose(sender, action);
        };
        myForm->OnKeyDown = [this, zib](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
            if (zib)
                FormKeyDown(sender, key, shift);
        };
        form = myForm;
        Form.NEO = form;
    }
    if (ndi && FZib->Frame.TabSet) {
        const int index = FZib->Frame.TabSet->AddWindowTab(FZib->FCaption, form);
        FZib->Frame.TabSet->SelectGuarded(index);
    }

    // What the statements log while the form is built; shown when they stop the build.
    TBuildLog log(*FZib);
    // Undoes the build when the statements stop it or fail: no window stays behind.
    struct TBuildScope {
        TCard* Card;
        QPointer<QWidget> Form;
        bool Done = false;
        void Abandon()
        {
            Done = true;
            Card->StopTimer();
            Card->Layout().Clear();
            Card->Form.FBtnList.clear();
            if (Form) {
                if (Card->FZib->Frame.TabSet)
                    Card->FZib->Frame.TabSet->RemoveWindowTab(Form);
                QMdiSubWindow* sub = SubWindowOf(Form);
                delete Form.data();
                delete sub;
            }
        }
        ~TBuildScope()
        {
            if (!Done)
                Abandon();
        }
    } scope { this, form };

    // A re-run of a window that stayed open builds new panels: the old ones go, with what the last
    // run put on them. Taken off the form at once, so that names find only the new controls; freed
    // later, as one of their buttons may be running the handler that re-runs the card.
    for (QPointer<QWidget>* panel : { &Form.RecordPanel, &Form.ButtonPanel }) {
        if (QWidget* old = panel->data(); old != nullptr && old->parentWidget() == form) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    auto* record = new QWidget(form);
    auto* buttons = new QWidget(form);
    buttons->resize(buttons->width(), DefaultControlSize(TControlKind::Panel).Height);
    Form.RecordPanel = record;
    Form.ButtonPanel = buttons;
    auto* align = new TPanelAlign(form, record, buttons);
    if (form->isVisible()) {
        record->show();
        buttons->show();
    }
    // What the form adds around the record panel.
    const int PW = form->width() - record->width();
    const int PH = form->height() - record->height();
    Form.ClearParts();

    ParseBlock(node);
    layout.Finish();
    log.Release();

    if (RunState.IsExit) {
        const QStringList lines = log.Unshown();
        scope.Abandon();
        if (!lines.isEmpty())
            Ui().ShowMessage(lines.join(QLatin1Char('\n')));
        return false;
    }

    std::vector<int> widths;
    for (const QPointer<QWidget>& button : Form.FBtnList)
        if (button)
            widths.push_back(button->width());
    if (widths.empty()) {
        buttons->hide();
        align->Align();
    }
    // A window knows its frame once it has been made.
    if (!ndi && form->isWindow())
        form->winId();
    const TFormSizing sizing = layout.SizeForm(PW, PH, FrameExtent(form).width(), Form.frmWidth, widths);
    SetClientSize(form, sizing.ClientWidth, sizing.ClientHeight);
    size_t next = 0;
    for (const QPointer<QWidget>& button : Form.FBtnList)
        if (button)
            button->move(sizing.ButtonLefts[next++], button->y());

    layout.Pass();
    if (Form.frmHeight > 0)
        SetClientSize(form, form->width(), Form.frmHeight - FrameExtent(form).height());
    if (!ndi) {
        form->setFixedSize(form->size());
        CentreOnScreen(form);
    }

    DoEvent(FName + QStringLiteral("onenterforward"));
    if (!scope.Form)
        return false;

    if (modal) {
        auto* dialog = qobject_cast<QDialog*>(form);
        bool shown = false;
        if (dialog != nullptr)
            shown = Ui().ExecModal(*dialog) == 1;
        scope.Abandon();
        return shown;
    }
    scope.Done = true;
    if (QMdiSubWindow* sub = SubWindowOf(form)) {
        // Placed once shown: the area places a window it shows the first time by its own rule.
        const bool first = !sub->isVisible();
        sub->show();
        if (first && sub->mdiArea() != nullptr)
            sub->move(CascadePosition(sub->mdiArea(), sub));
        form->show();
        sub->raise();
    } else {
        form->show();
        form->raise();
    }
    return true;
}

void TCard::ParseBR()
{
    Layout().LineBreak();
}

void TCard::LayoutInline(const QString& kind, QWidget* control)
{
    Layout().Inline(kind, control);
}

void TCard::LayoutGrid(QWidget* grid, const QString& width)
{
    Layout().Grid(grid, width);
}

void TCard::LayoutChart(QWidget* chart)
{
    Layout().Chart(chart);
}

// This and the other container calls pass the nested statements as a callback, leaving it to the
// engine when they run.
void TCard::LayoutParagraph(const QString& align, const std::function<void()>& children)
{
    Layout().Paragraph(align, children);
}

void TCard::LayoutFieldset(const std::function<void()>& children)
{
    Layout().Fieldset(children);
}

void TCard::LayoutTable(
    const QString& align, int columns, int width, int height, const std::function<void()>& children)
{
    Layout().Table(align, columns, width, height, children);
}

void TCard::LayoutRow(const std::function<void()>& children)
{
    Layout().Row(children);
}

void TCard::LayoutCell(int width, const std::function<void()>& children)
{
    Layout().Cell(width, children);
}

void TCard::LayoutPageControl(const std::function<void()>& children)
{
    Layout().PageControl(children);
}

void TCard::LayoutTabSheet(QWidget* pageControl, QWidget* sheet, const std::function<void()>& children)
{
    Layout().TabSheet(pageControl, sheet, children);
}

// The advance width, which is where following text would start; 0 for an empty string.
int TCard::TextWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// One line's height in this font, the same for each text, even an empty one.
int TCard::TextHeight(const QFont& font, const QString&)
{
    return QFontMetrics(font).height();
}

} // namespace Tarquil
