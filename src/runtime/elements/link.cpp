#include "controls/HyperLabel.h"
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "platform/rtl/floattext.h"
#include "platform/ui/controlsizes.h"
#include "platform/ui/guarded.h"
#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QPushButton>

// Buttons, links, navigation, closing a card's window, refresh and the file dialog.

namespace Tarquil {

namespace {

const QString goName = QStringLiteral("go");
const QString postfieldName = QStringLiteral("postfield");

// The name=value pairs of a go element's postfield children, "?" before the first.
QString PostFields(TCard& card, TXmlNode* go)
{
    QString query;
    const QList<TXmlNode*> children = go->ChildNodes();
    for (TXmlNode* child : children) {
        if (!child->IsElement() || child->NodeName() != postfieldName)
            continue;
        query += query.isEmpty() ? QLatin1Char('?') : QLatin1Char('&');
        query += card.EV(child->GetAttribute(QStringLiteral("name"))) + QLatin1Char('=')
            + card.EVExpression(child->GetAttribute(QStringLiteral("value")));
    }
    return query;
}

} // namespace

void TCard::_do(TXmlNode* node)
{
    QString name, label, type;
    ReadAttributes(node,
        { TAttribute::Call("name",
              [&](const QString& value) {
                  name = value;
                  label = value;
              }),
            TAttribute::Text("label", label), TAttribute::Text("type", type), TAttribute::Line() });

    if (FormMode()) {
        if (name.isEmpty()) {
            int number = 1;
            do
                name = QStringLiteral("Button") + QString::number(number++);
            while (Form.NEO != nullptr && FindComponentByPath(Form.NEO, name) != nullptr);
        }
        QWidget* panel = Form.ButtonPanel ? Form.ButtonPanel.data() : Form.NEO.data();
        if (panel != nullptr) {
            auto* button = new QPushButton(label, panel);
            button->setObjectName(name);
            button->setFocusPolicy(Qt::NoFocus);
            const QFont& face = Form.NEO ? Form.NEO->font() : Form.FFont;
            button->setGeometry(0, DialogFrameHeight + 5, TextWidth(face, label) + 20,
                DefaultControlSize(TControlKind::Button).Height);
            button->setVisible(true);
            const QPointer<TZib> zib(FZib);
            QObject::connect(button, &QPushButton::clicked, button, [this, zib, button] {
                if (zib)
                    guarded([&] { BtnClick(button); });
            });
            Form.FBtnList.append(button);
        }
        AddEvent(name, node);
        return;
    }

    auto append = [this](const QString& markup) {
        if (!Form.BtnStr.isEmpty())
            Form.BtnStr += QStringLiteral("&nbsp;");
        Form.BtnStr += markup;
    };
    if (type == QLatin1String("reset")) {
        append(QStringLiteral("<input type=\"reset\" value=\"") + label + QStringLiteral("\">"));
    } else if (type == QLatin1String("prev")) {
        append(QStringLiteral("<input type=\"button\" value=\"") + label
            + QStringLiteral("\" onclick=\"history.back()\">"));
    } else if (type == QLatin1String("accept")) {
        const QList<TXmlNode*> children = node->ChildNodes();
        for (TXmlNode* child : children) {
            if (!child->IsElement() || child->NodeName() != goName) {
                ParseStatement(child);
                continue;
            }
            const QString href = EV(child->GetAttribute(QStringLiteral("href")));
            if (href.contains(QLatin1Char('#')))
                append(QStringLiteral("<input type=\"submit\" value=\"") + label
                    + QStringLiteral("\" onclick=\"card.value='") + href.mid(1)
                    + QStringLiteral("';document.form.submit();\">"));
            else
                append(QStringLiteral("<input type=\"submit\" value=\"") + label
                    + QStringLiteral("\" onclick=\"document.form.action='") + href
                    + QStringLiteral("';document.form.submit();\">"));
        }
    }
}

void TCard::_onevent(TXmlNode* node)
{
    QString type;
    ReadAttributes(node, { TAttribute::Text("type", type), TAttribute::Line() });
    AddEvent(FName + type, node);
}

// A link label on the record panel, laid out inline.
static void AddLink(TCard& card, const QString& text, const QString& href)
{
    QWidget* panel = card.Form.RecordPanel ? card.Form.RecordPanel.data() : card.Form.NEO.data();
    if (panel == nullptr)
        return;
    auto* link = new THyperLabel(panel);
    link->setTextFormat(Qt::PlainText);
    link->setFont(card.Form.FLabelFont);
    // The label font with its colour, as a `font` element around the link sets it.
    if (card.Form.FLabelColor.isValid())
        link->SetFontColor(card.Form.FLabelColor);
    link->setText(text);
    link->resize(TCard::TextWidth(card.Form.FLabelFont, text), TCard::TextHeight(card.Form.FLabelFont, text));
    link->Hyper = href;
    link->SetHint(href);
    link->setVisible(true);
    const QPointer<TZib> zib(card.FZib);
    link->OnClick = [&card, zib](QObject* sender) {
        if (zib)
            card.DoClick(sender);
    };
    card.LayoutInline(QStringLiteral("A"), link);
}

void TCard::_a(TXmlNode* node)
{
    if (!node->HasChildNodes())
        return;
    if (!FormMode()) {
        ParseHTML(node);
        return;
    }
    QString href;
    ReadAttributes(node, { TAttribute::Code("href", href), TAttribute::Line() });
    AddLink(*this, EV(node->FirstChild()->NodeValue()), href);
}

void TCard::_anchor(TXmlNode* node)
{
    if (!FormMode()) {
        ParseHTML(node);
        return;
    }
    ReadLine(node);
    QString text, href;
    const QList<TXmlNode*> children = node->ChildNodes();
    for (TXmlNode* child : children) {
        if (!child->IsElement())
            continue;
        if (child->NodeName() == QLatin1String("lab"))
            text += child->NodeValue();
        else if (child->NodeName() == goName)
            href = EVExpression(child->GetAttribute(QStringLiteral("href"))) + PostFields(*this, child);
    }
    AddLink(*this, text, href);
}

void TCard::_go(TXmlNode* node)
{
    QString href, cnd;
    // The condition is taken as written.
    ReadAttributes(node, { TAttribute::Code("href", href), TAttribute::Line(), TAttribute::Raw("cnd", cnd) });
    if (!cnd.isEmpty() && !Condiction(cnd))
        return;
    Go(href + PostFields(*this, node));
}

void TCard::_prev(TXmlNode* node)
{
    ParseBlock(node);
    if (FormMode() && Form.NEO != nullptr)
        Form.NEO->close();
}

// Only direct setvar children are carried out; every other child is ignored.
void TCard::_refresh(TXmlNode* node)
{
    const QList<TXmlNode*> children = node->ChildNodes();
    for (TXmlNode* child : children)
        if (child->IsElement() && child->NodeName() == QLatin1String("setvar"))
            _setvar(child);
}

void TCard::_opendialog(TXmlNode* node)
{
    QString fileName, result;
    ReadAttributes(node,
        { TAttribute::Text("filename", fileName), TAttribute::Text("result", result), TAttribute::Line() });
    TParser* evaluator = FZib->Evaluator();
    QString chosen;
    const bool accepted = Ui().OpenFileName(chosen);
    if (!result.isEmpty())
        evaluator->SetVar(result, Value(int32_t(accepted ? 1 : 0)));
    if (accepted && !fileName.isEmpty())
        evaluator->SetVar(fileName, Value(chosen));
}

} // namespace Tarquil
