#include "platform/rtl/floattext.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QEvent>
#include <QTabWidget>
#include <QVBoxLayout>

// Page controls and tab sheets of card forms. Outside form mode there is no form to divide: the
// elements do nothing.

namespace Tarquil {

namespace {

// Keeps a widget filling its parent, as a control aligned to the client area.
class TClientAlign : public QObject {
public:
    explicit TClientAlign(QWidget* control)
        : QObject(control)
        , FControl(control)
    {
        control->parentWidget()->installEventFilter(this);
        control->setGeometry(control->parentWidget()->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == FControl->parentWidget())
            FControl->setGeometry(FControl->parentWidget()->rect());
        return false;
    }

private:
    QWidget* FControl;
};

QString Attribute(TCard& card, TXmlNode* node, const QString& name)
{
    const QString value = node->GetAttribute(name);
    return value.isNull() ? QString() : card.EV(value);
}

} // namespace

void TCard::_pagecontrol(TXmlNode* node)
{
    if (!FormMode())
        return;
    ReadLine(node);
    const QString name = Attribute(*this, node, QStringLiteral("name"));
    const QString active = node->GetAttribute(QStringLiteral("activepageindex"));
    const int activePage = active.isNull() ? 0 : StrToInt(EV(active));
    if (!RunState.Enable || Form.RecordPanel.isNull()) {
        ParseBlock(node);
        return;
    }
    // After the children PageControl may hold a later page control; this one is checked itself.
    const QPointer<QTabWidget> pages = new QTabWidget(Form.RecordPanel);
    if (!name.isEmpty())
        pages->setObjectName(name);
    new TClientAlign(pages);
    pages->show();
    Form.PageControl = pages;
    LayoutPageControl([this, node] { ParseBlock(node); });
    if (RunState.Enable && activePage > 0 && pages && activePage < pages->count())
        pages->setCurrentIndex(activePage);
}

void TCard::_tabsheet(TXmlNode* node)
{
    if (!FormMode())
        return;
    ReadLine(node);
    const QString name = Attribute(*this, node, QStringLiteral("name"));
    const QString caption = Attribute(*this, node, QStringLiteral("caption"));
    auto* pages = qobject_cast<QTabWidget*>(Form.PageControl.data());
    if (!RunState.Enable || pages == nullptr) {
        if (RunState.Enable && pages == nullptr)
            FZib->msg(QStringLiteral("tabsheet outside a pagecontrol: its content goes onto the form"));
        ParseBlock(node);
        return;
    }
    auto* sheet = new QWidget;
    if (!name.isEmpty())
        sheet->setObjectName(name);
    pages->addTab(sheet, caption);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    auto* panel = new QWidget(sheet);
    layout->addWidget(panel);
    Form.TabSheet = sheet;
    // Not given back: what follows the page control goes onto the last sheet.
    Form.RecordPanel = panel;
    LayoutTabSheet(pages, sheet, [this, node] { ParseBlock(node); });
}

} // namespace Tarquil
