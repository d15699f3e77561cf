#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

// These elements are copied into HTML output as markup (ParseHTML); form mode ignores them.

namespace Tarquil {

void TCard::ParseHTML(TXmlNode* node)
{
    if (FormMode() || !node->IsElement())
        return;
    static const QString yyName = QStringLiteral("yy");
    QString tag = QLatin1Char('<') + node->NodeName();
    for (const TXmlAttribute& attribute : node->Attributes()) {
        if (attribute.Name == yyName)
            continue;
        tag += QLatin1Char(' ') + attribute.Name + QStringLiteral("=\"");
        QString value = EV(attribute.Value);
        tag += value + QLatin1Char('"');
    }
    if (node->HasChildNodes()) {
        FZib->HTML += tag + QLatin1Char('>');
        ParseBlock(node);
        FZib->HTML += QStringLiteral("</") + node->NodeName() + QLatin1Char('>');
    } else {
        FZib->HTML += tag + QStringLiteral("/>");
    }
}

void TCard::ParseEXT(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_redirect(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_section(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_authorization(TXmlNode* node)
{
    ParseHTML(node);
}

void TCard::_report(TXmlNode* node)
{
    ParseHTML(node);
}

} // namespace Tarquil
