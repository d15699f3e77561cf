#include "expr/myexp.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/floattext.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

namespace Tarquil {

namespace {

// Blanks and control characters off both ends.
QString TrimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

bool IsTemplateNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.';
}

// A value as a literal of an MS SQL statement; texts quoted with their quotes doubled.
QString MSSQLLiteral(const Value& value)
{
    switch (value.Kind()) {
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64:
        return value.AsString();
    case varDouble:
    case varCurrency:
    case varFMTBcd:
    case varSQLTimeStampOffset:
        return FloatToStr(value.AsDouble());
    case varDate:
    case varSQLTimeStamp:
        return QLatin1Char('\'') + FormatDateTime(QStringLiteral("yyyy-mm-dd"), value.AsDouble())
            + QLatin1Char('\'');
    case varOleStr:
    case varString:
    case varUString: {
        QString text = value.AsString();
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    default:
        return QStringLiteral("Null");
    }
}

} // namespace

QString TCard::MSSQL(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text[i];
        if (c != QLatin1Char('$')) {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < size && text[i + 1] == QLatin1Char('$')) {
            out += QLatin1Char('$');
            i += 2;
            continue;
        }
        QString expression;
        if (i + 1 < size && text[i + 1] == QLatin1Char('(')) {
            qsizetype j = i + 2;
            int depth = 1;
            for (; j < size; ++j) {
                if (text[j] == QLatin1Char('('))
                    ++depth;
                else if (text[j] == QLatin1Char(')') && --depth == 0)
                    break;
            }
            expression = text.mid(i + 2, j - i - 2);
            i = j + 1;
        } else {
            qsizetype j = i + 1;
            while (j < size && IsTemplateNameChar(text[j]))
                ++j;
            expression = text.mid(i + 1, j - i - 1);
            i = j;
        }
        // An empty or failing expression writes Null.
        Value value = Value::Null();
        Expression(expression, false, value);
        out += MSSQLLiteral(value);
    }
    return out;
}

void TCard::_out(TXmlNode* node)
{
    const TXmlNode* content = node->FirstChild();
    if (content == nullptr)
        return;
    FZib->HTML += TrimControls(EV(content->NodeValue()));
}

void TCard::_bug(TXmlNode* node)
{
    ReadLine(node);
    // The condition is taken as written.
    const QString cnd = node->GetAttribute(QStringLiteral("cnd"));
    if (!cnd.isEmpty() && !Condiction(cnd))
        return;
    QString message
        = node->HasChildNodes() ? MSSQL(node->Text()) : EV(node->GetAttribute(QStringLiteral("message")));
    FZib->msg(message);
}

void TCard::_newpage(TXmlNode* node)
{
    ReadLine(node);
    if (!CndHolds(node))
        return;
    const bool enable = Enable;
    TParser* evaluator = FZib->Evaluator();
    evaluator->SetVar(QStringLiteral("NEWPAGE"), Value(int32_t(1)));
    FZib->HTML += QStringLiteral("<div style=\"page-break-after: always\"></div>\r\n");
    FZib->FPageNumber += 1;
    evaluator->SetVar(QStringLiteral("PAGE"), Value(int32_t(FZib->FPageNumber)));
    FZib->RowCount = 0;
    evaluator->SetVar(QStringLiteral("LINE"), Value(int32_t(0)));
    FZib->TableAlign.clear();
    FZib->TableColumns = 0;
    evaluator->SetVar(QStringLiteral("NEWPAGE"), Value(int32_t(0)));
    Enable = enable;
}

// These elements are copied into HTML output as markup (ParseHTML); form mode ignores them.

void TCard::ParseHTML(TXmlNode* node)
{
    if (FormMode() || !node->IsElement())
        return;
    static const QString yyName = QStringLiteral("yy");
    QString tag = QLatin1Char('<') + node->NodeName();
    // A const copy: iterating a temporary list would detach it.
    const QList<TXmlAttribute> attributes = node->Attributes();
    for (const TXmlAttribute& attribute : attributes) {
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
