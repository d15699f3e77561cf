#include "expr/myexp.h"
#include "platform/db/connection.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/trim.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QHash>
#include <QScopeGuard>

#include <charconv>
#include <memory>
#include <vector>

namespace Tarquil {

namespace {

bool IsTemplateNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.';
}

// Numbers as SQL writes them: "." as the decimal separator whatever the process settings.
const TFormatSettings& SqlNumberSettings()
{
    static thread_local TFormatSettings settings;
    settings = FormatSettings();
    settings.DecimalSeparator = u'.';
    return settings;
}

// The kinds both rule sets write alike; false for dates, texts and the kinds written as Null.
bool WriteSqlNumber(const Value& value, QString& out)
{
    switch (value.Kind()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.AsInt64());
        out += QLatin1String(buffer, result.ptr - buffer);
        return true;
    }
    case varBoolean:
        out += value.AsBoolean() ? QLatin1Char('1') : QLatin1Char('0');
        return true;
    case varSingle: {
        // Shortest text of the single itself, not of its widened double.
        char buffer[32];
        const auto result
            = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value.AsDouble()));
        out += QLatin1String(buffer, result.ptr - buffer);
        return true;
    }
    case varDouble:
    case varCurrency:
    case varFMTBcd:
    case varSQLTimeStampOffset:
        out += FloatToStr(value.AsDouble(), SqlNumberSettings());
        return true;
    default:
        return false;
    }
}

bool IsTextKind(const Value& value)
{
    return value.Kind() == varOleStr || value.Kind() == varString || value.Kind() == varUString;
}

bool IsDateKind(const Value& value)
{
    return value.Kind() == varDate || value.Kind() == varSQLTimeStamp;
}

// A template cut into literal runs, each followed by a "$" marker's expression (or by nothing at
// the end), so that a template is scanned once and its expressions reach the evaluator as the same
// strings every time (the evaluator finds their token lists by address).
struct TTemplatePart {
    QString Literal;
    QString Expression; // empty: the marker writes Null
    bool Marker = false;
};
using TTemplatePlan = std::vector<TTemplatePart>;

TTemplatePlan ScanTemplate(const QString& text)
{
    TTemplatePlan plan;
    TTemplatePart part;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype marker = text.indexOf(QLatin1Char('$'), i);
        if (marker < 0) {
            part.Literal += QStringView(text).mid(i);
            break;
        }
        part.Literal += QStringView(text).mid(i, marker - i);
        i = marker;
        if (i + 1 < size && text[i + 1] == QLatin1Char('$')) {
            part.Literal += QLatin1Char('$');
            i += 2;
            continue;
        }
        if (i + 1 < size && text[i + 1] == QLatin1Char('(')) {
            qsizetype j = i + 2;
            int depth = 1;
            for (; j < size; ++j) {
                if (text[j] == QLatin1Char('('))
                    ++depth;
                else if (text[j] == QLatin1Char(')') && --depth == 0)
                    break;
            }
            part.Expression = text.mid(i + 2, j - i - 2);
            i = j + 1;
        } else {
            qsizetype j = i + 1;
            while (j < size && IsTemplateNameChar(text[j]))
                ++j;
            part.Expression = text.mid(i + 1, j - i - 1);
            i = j;
        }
        part.Marker = true;
        plan.push_back(std::move(part));
        part = TTemplatePart();
    }
    if (!part.Literal.isEmpty())
        plan.push_back(std::move(part));
    return plan;
}

// Plans of the templates met lately, bounded by count and by text.
std::shared_ptr<const TTemplatePlan> TemplatePlan(const QString& text)
{
    static thread_local QHash<QString, std::shared_ptr<const TTemplatePlan>> plans;
    static thread_local qsizetype chars = 0;
    const auto found = plans.constFind(text);
    if (found != plans.constEnd())
        return *found;
    auto plan = std::make_shared<const TTemplatePlan>(ScanTemplate(text));
    if (plans.size() >= 1024 || chars + text.size() > 1024 * 1024) {
        plans.clear();
        chars = 0;
    }
    if (text.size() <= 64 * 1024) {
        plans.insert(text, plan);
        chars += text.size();
    }
    return plan;
}

// The expansion of both rule sets: literal runs copied, each "$" marker evaluated with the given
// null switch and its value appended by `write`.
template <typename Write> QString ExpandTemplate(TCard& card, const QString& text, bool nul, Write write)
{
    // Held while the expressions run: one of them may expand other templates.
    const std::shared_ptr<const TTemplatePlan> plan = TemplatePlan(text);
    QString out;
    out.reserve(text.size() + text.size() / 2);
    for (const TTemplatePart& part : *plan) {
        out += part.Literal;
        if (!part.Marker)
            continue;
        // An empty or failing expression writes Null.
        Value value = Value::Null();
        card.Expression(part.Expression, nul, value);
        write(value, out);
    }
    return out;
}

// `escape` appends a text value made safe for the receiving database.
template <typename Escape> QString ExpandMySQL(TCard& card, const QString& text, Escape escape)
{
    return ExpandTemplate(card, text, true, [&escape](const Value& value, QString& out) {
        if (WriteSqlNumber(value, out))
            return;
        if (IsTextKind(value))
            escape(out, value.AsString());
        else if (IsDateKind(value))
            out += DateTimeToStr(value.AsDouble());
        else
            out += QLatin1String("Null");
    });
}

} // namespace

namespace {

template <typename Escape> QString ExpandMSSQL(TCard& card, const QString& text, Escape escape)
{
    return ExpandTemplate(card, text, false, [&escape](const Value& value, QString& out) {
        if (WriteSqlNumber(value, out))
            return;
        if (IsTextKind(value)) {
            out += QLatin1Char('\'');
            escape(out, value.AsString());
            out += QLatin1Char('\'');
        } else if (IsDateKind(value)) {
            out += QLatin1Char('\'') + FormatDateTime(QStringLiteral("yyyy-mm-dd"), value.AsDouble())
                + QLatin1Char('\'');
        } else {
            out += QLatin1String("Null");
        }
    });
}

} // namespace

QString TCard::MSSQL(const QString& text)
{
    return ExpandMSSQL(*this, text, TConnection::AppendDoubledQuotes);
}

QString TCard::MSSQL(const QString& text, const TConnection* target)
{
    if (target == nullptr)
        return MSSQL(text);
    return ExpandMSSQL(
        *this, text, [target](QString& out, QStringView value) { target->AppendEscapedText(out, value); });
}

QString TCard::MySQL(const QString& text, const TConnection* target)
{
    if (target == nullptr)
        return ExpandMySQL(*this, text, TConnection::AppendBackslashEscaped);
    return ExpandMySQL(
        *this, text, [target](QString& out, QStringView value) { target->AppendEscapedText(out, value); });
}

QString TCard::MySQL(const QString& text, TSqlTextEscape escape)
{
    if (escape == TSqlTextEscape::DoubledQuotes)
        return ExpandMySQL(*this, text, TConnection::AppendDoubledQuotes);
    return ExpandMySQL(*this, text, TConnection::AppendBackslashEscaped);
}

void TCard::_out(TXmlNode* node)
{
    const TXmlNode* content = node->FirstChild();
    if (content == nullptr)
        return;
    FZib->HTML += Trim(EV(content->NodeValue()));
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
    const auto restore = qScopeGuard([this, enable = RunState.Enable] { RunState.Enable = enable; });
    FZib->Page.StartPage(*FZib->Evaluator(), FZib->HTML, TPageStart::NewPageElement(),
        { .Started = [this] { FZib->Table.EndTable(); } });
}

// Elements without a handler of their own are copied into HTML output as markup; form mode
// ignores them.

void TCard::ParseHTML(TXmlNode* node)
{
    if (FormMode() || !node->IsElement())
        return;
    QString tag = QLatin1Char('<') + node->NodeName();
    ReadAttributes(node, { TAttribute::Skip("yy") }, [&](const QString& name, const QString& value) {
        tag += QLatin1Char(' ') + name + QStringLiteral("=\"");
        // A value holding a quote, an ampersand or a "<" keeps the tag whole.
        for (const QChar c : value) {
            if (c == QLatin1Char('"'))
                tag += QLatin1String("&quot;");
            else if (c == QLatin1Char('&'))
                tag += QLatin1String("&amp;");
            else if (c == QLatin1Char('<'))
                tag += QLatin1String("&lt;");
            else
                tag += c;
        }
        tag += QLatin1Char('"');
    });
    if (node->HasChildNodes()) {
        FZib->HTML += tag + QLatin1Char('>');
        ParseBlock(node);
        FZib->HTML += QStringLiteral("</") + node->NodeName() + QLatin1Char('>');
    } else {
        FZib->HTML += tag + QStringLiteral("/>");
    }
}

} // namespace Tarquil
