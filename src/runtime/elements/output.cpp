#include "expr/myexp.h"
#include "platform/db/connection.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/trim.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/literalscan.h"
#include "runtime/myzib.h"

#include <QHash>
#include <QScopeGuard>

#include <array>
#include <charconv>
#include <memory>
#include <optional>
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
    // Where the marker stands while the values written outside literals are ordinary text
    // (TLiteralScan::Ordinary), by escaping mode: [doubled quotes, backslashes].
    struct TContext {
        char16_t Quote = 0;
        bool Settled = true;
    };
    std::array<TContext, 2> Context {};
};
using TTemplatePlan = std::vector<TTemplatePart>;

// How the SQL template writer follows the literals of its text.
TLiteralScan::TOptions SqlLiterals(bool backslash)
{
    return { .Quotes = u"'\"`", .BackslashEscapes = backslash, .SqlComments = true };
}

// The contexts of the plan's markers, an ordinary value standing for each value outside a literal.
void FindContexts(TTemplatePlan& plan)
{
    for (const bool backslash : { false, true }) {
        TLiteralScan literals(SqlLiterals(backslash));
        for (TTemplatePart& part : plan) {
            literals.Feed(part.Literal);
            if (!part.Marker)
                continue;
            part.Context[backslash] = { literals.Quote(), literals.Settled() };
            if (literals.Quote() == 0)
                literals.Feed(u"0");
        }
    }
}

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
    FindContexts(plan);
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

// How text values are written for the database that receives the expanded text. A value inside a
// '…' or "…" literal is escaped for that literal's own quote, one inside `…` has its back quotes
// doubled; outside every literal a text is escaped as the receiving database escapes a '…' literal.
class TTextWriter {
public:
    // The escaping of the connection (its mode read now: it follows the session's sql_mode).
    explicit TTextWriter(const TConnection* target)
        : FTarget(target)
    {
        QString probe;
        target->AppendEscapedText(probe, u"'");
        FBackslash = probe.startsWith(u'\\');
    }
    explicit TTextWriter(TSqlTextEscape escape)
        : FBackslash(escape == TSqlTextEscape::Backslash)
    {
    }
    bool Backslash() const { return FBackslash; }
    // `quote`: the literal the value stands in, 0 for none.
    void Append(QString& out, QStringView text, char16_t quote) const
    {
        if (quote == u'`')
            AppendDoubled(out, text, u'`');
        else if (quote == u'"')
            FBackslash ? TConnection::AppendBackslashEscaped(out, text) : AppendDoubled(out, text, u'"');
        else if (FTarget != nullptr)
            FTarget->AppendEscapedText(out, text);
        else
            FBackslash ? TConnection::AppendBackslashEscaped(out, text)
                       : TConnection::AppendDoubledQuotes(out, text);
    }

private:
    const TConnection* FTarget = nullptr;
    bool FBackslash = false;
};

// The expansion of both rule sets: literal runs copied, each "$" marker evaluated with the given
// null switch and its value appended by `write` (value, output, the literal it stands in). The
// literals are followed over the text as written, values included.
template <typename Write>
QString ExpandTemplate(TCard& card, const QString& text, bool nul, const TTextWriter& writer, Write write)
{
    // Held while the expressions run: one of them may expand other templates.
    const std::shared_ptr<const TTemplatePlan> plan = TemplatePlan(text);
    QString out;
    out.reserve(text.size() + text.size() / 2);
    // The plan's contexts hold until a value outside literals is more than ordinary text; from then
    // on the text written is followed character by character.
    std::optional<TLiteralScan> literals;
    for (const TTemplatePart& part : *plan) {
        out += part.Literal;
        if (!part.Marker)
            continue;
        if (literals)
            literals->Feed(part.Literal);
        const TTemplatePart::TContext at = literals
            ? TTemplatePart::TContext { literals->Quote(), literals->Settled() }
            : part.Context[writer.Backslash()];
        // An empty or failing expression writes Null.
        Value value = Value::Null();
        card.Expression(part.Expression, nul, value);
        const qsizetype start = out.size();
        write(value, out, at.Quote);
        // A backslash the template writes just before the marker escapes the value's first
        // character: when that is the backslash of an escape, one more keeps the value's escapes whole.
        if (at.Quote != 0 && !at.Settled && out.size() > start && out[start] == u'\\')
            out.insert(start, u'\\');
        // A value written for its literal leaves it as it was; one outside may open one.
        if (at.Quote != 0 && at.Settled)
            continue;
        if (literals) {
            literals->Feed(QStringView(out).mid(start));
        } else if (!at.Settled || !TLiteralScan::Ordinary(QStringView(out).mid(start))) {
            literals.emplace(SqlLiterals(writer.Backslash()));
            literals->Feed(out);
        }
    }
    return out;
}

QString ExpandMySQL(TCard& card, const QString& text, const TTextWriter& writer)
{
    return ExpandTemplate(
        card, text, true, writer, [&writer](const Value& value, QString& out, char16_t quote) {
            if (WriteSqlNumber(value, out))
                return;
            if (IsTextKind(value))
                writer.Append(out, value.AsString(), quote);
            else if (IsDateKind(value) && quote != 0)
                writer.Append(out, DateTimeToStr(value.AsDouble()), quote);
            else if (IsDateKind(value))
                out += DateTimeToStr(value.AsDouble());
            else
                out += QLatin1String("Null");
        });
}

// Texts and dates are written as literals of their own, unless they stand inside one already.
QString ExpandMSSQL(TCard& card, const QString& text, const TTextWriter& writer)
{
    return ExpandTemplate(
        card, text, false, writer, [&writer](const Value& value, QString& out, char16_t quote) {
            if (WriteSqlNumber(value, out))
                return;
            const bool isText = IsTextKind(value);
            if (!isText && !IsDateKind(value)) {
                out += QLatin1String("Null");
                return;
            }
            const QString written
                = isText ? value.AsString() : FormatDateTime(QStringLiteral("yyyy-mm-dd"), value.AsDouble());
            if (quote != 0) {
                writer.Append(out, written, quote);
                return;
            }
            out += QLatin1Char('\'');
            writer.Append(out, written, u'\'');
            out += QLatin1Char('\'');
        });
}

} // namespace

QString TCard::MSSQL(const QString& text)
{
    return ExpandMSSQL(*this, text, TTextWriter(TSqlTextEscape::DoubledQuotes));
}

QString TCard::MSSQL(const QString& text, const TConnection* target)
{
    if (target == nullptr)
        return MSSQL(text);
    return ExpandMSSQL(*this, text, TTextWriter(target));
}

QString TCard::MySQL(const QString& text, const TConnection* target)
{
    if (target == nullptr)
        return ExpandMySQL(*this, text, TTextWriter(TSqlTextEscape::Backslash));
    return ExpandMySQL(*this, text, TTextWriter(target));
}

QString TCard::MySQL(const QString& text, TSqlTextEscape escape)
{
    return ExpandMySQL(*this, text, TTextWriter(escape));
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
        PageHooks([this] { FZib->Table.EndTable(); }));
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
