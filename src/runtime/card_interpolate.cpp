#include "card.h"
#include "expr/myexp.h"
#include "interpolation_p.h"
#include "literalscan.h"
#include "myzib.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"

namespace Tarquil {

namespace {

// ASCII only, and the dot belongs to a name: "$a.b" is one name, and "$total." asks for "total."
// with its dot.
bool IsNameChar(QChar c)
{
    ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.';
}

// Upper-cased letters a-z compared with an upper-case Latin-1 word.
bool SameName(QStringView name, QLatin1StringView upper)
{
    // Only the first argument is folded, so a lower-case letter in the second would never match.
    if (name.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        ushort u = name[i].unicode();
        if (u >= 'a' && u <= 'z')
            u -= 'a' - 'A';
        if (u != upper[i].unicode())
            return false;
    }
    return true;
}

} // namespace

QString TCard::ValueText(const Value& value)
{
    switch (value.Kind()) {
    case varBoolean:
        return value.RawInt() != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return value.AsString();
    case varSingle:
        // Single precision: the digits the value holds, not those of its double widening.
        return FloatToStrF(value.RawDouble(), TFloatFormat::ffGeneral, 7, 0);
    case varDouble:
    case varFMTBcd:
        return FloatToStr(value.RawDouble());
    case varCurrency:
        return FloatToStr(value.AsDouble());
    case varDate:
    case varSQLTimeStamp:
    case varSQLTimeStampOffset:
        return DateTimeToStr(value.RawDouble());
    case varOleStr:
    case varString:
    case varUString:
        return value.RawText();
    // Null and the kinds not listed give a null string, which EV turns into an empty one.
    default:
        return QString();
    }
}

// "Hi $name, $$5" becomes the literal "Hi ", the expression "name" and the literal ", $5". Plans
// hold no values, so one can be reused whatever the expressions yield later.
TInterpolationPlan ScanInterpolation(const QString& value)
{
    TInterpolationPlan plan;
    const qsizetype n = value.size();
    QString literal;
    // Closes the literal gathered so far. Empty ones are skipped, so two adjoining placeholders
    // have no part between them.
    auto flush = [&] {
        if (!literal.isEmpty())
            plan.append({ TInterpolationPart::Literal, literal });
        literal.clear();
    };
    qsizetype i = 0;
    while (i < n) {
        qsizetype dollar = value.indexOf(QLatin1Char('$'), i);
        if (dollar < 0) {
            literal.append(QStringView(value).mid(i));
            break;
        }
        literal.append(QStringView(value).mid(i, dollar - i));
        i = dollar;
        if (i + 1 >= n) { // a lone "$" at the end adds nothing
            i += 1;
            continue;
        }
        QChar d = value[i + 1];
        QStringView name;
        if (d == QLatin1Char('$')) {
            // The escaped dollar joins the running literal instead of starting a part of its own.
            literal.append(QLatin1Char('$'));
            i += 2;
            continue;
        }
        if (d == QLatin1Char('(')) {
            qsizetype start = i + 2;
            qsizetype j = start;
            // Counts nested brackets, so "$(f(a)+1)" yields "f(a)+1" and does not end at the first
            // closing one.
            int depth = 1;
            for (; j < n; ++j) {
                if (value[j] == QLatin1Char('('))
                    ++depth;
                else if (value[j] == QLatin1Char(')') && --depth == 0)
                    break;
            }
            // "$(abc" yields "ab", and a bare "$(" yields an empty name, which adds no part.
            if (j >= n) // unclosed: the rest but its last character
                name = QStringView(value).mid(start, qMax<qsizetype>(0, n - 1 - start));
            else
                name = QStringView(value).mid(start, j - start);
            // An unclosed bracket leaves j at n, so the step past the closing one is capped at the
            // end.
            i = qMin(j + 1, n);
        } else if (IsNameChar(d)) {
            qsizetype j = i + 1;
            while (j < n && IsNameChar(value[j]))
                ++j;
            name = QStringView(value).mid(i + 1, j - i - 1);
            i = j;
        } else { // a lone "$" adds nothing
            // Only the dollar is dropped and the character after it is scanned as usual: "5$ x"
            // gives "5 x".
            i += 1;
            continue;
        }
        // The text before the placeholder must enter the plan first to keep the order.
        flush();
        if (SameName(name, QLatin1StringView("TITLE")))
            plan.append({ TInterpolationPart::Title, QString() });
        else if (SameName(name, QLatin1StringView("DO")))
            plan.append({ TInterpolationPart::Do, QString() });
        else if (!name.isEmpty())
            plan.append({ TInterpolationPart::Expression, name.toString() });
    }
    flush();
    return plan;
}

const TInterpolationPlan& TInterpolationCache::Plan(const QString& text)
{
    auto found = FPlans.constFind(text);
    if (found != FPlans.constEnd())
        return **found;
    if (FPlans.size() >= MaxPlans) {
        // Plans in use stay until the last interpolation running ends.
        if (FActive > 0)
            FRetired.push_back(std::move(FPlans));
        FPlans.clear();
    }
    FLast = std::make_shared<const TInterpolationPlan>(ScanInterpolation(text));
    FPlans.insert(text, FLast);
    return *FLast;
}

void TCard::EV(const QString& value, Value& result)
{
    // A null text leaves result untouched, while an empty one stores an empty string.
    if (!value.isNull())
        result = Value(EV(value));
}

namespace {

// The interpolation of EV, its expressions evaluated by `evaluate`. With `code` (EVExpression) a
// value inside a quoted literal has that literal's quote doubled; with `escaped` it also writes the
// text with each "$" of what the parts bring in doubled.
template <typename TEvaluate>
QString Interpolate(TCard& card, TInterpolationCache& cache, const QString& value, bool code,
    QString* escaped, TEvaluate&& evaluate)
{
    if (value.isNull()) {
        if (escaped != nullptr)
            *escaped = QString("");
        return QString("");
    }
    if (!value.contains(QLatin1Char('$'))) {
        if (escaped != nullptr)
            *escaped = value;
        return value;
    }
    // The plan stays whole while its expressions run, even if they renew the cache.
    const TInterpolationCache::TUse use(cache);
    const TInterpolationPlan& plan = cache.Plan(value);
    // One expression alone: its value's text, with no literal around it to follow.
    if (plan.size() == 1 && escaped == nullptr && plan.front().Kind == TInterpolationPart::Expression) {
        QString text;
        if constexpr (requires { evaluate.Text(plan.front().Text, text); }) {
            evaluate.Text(plan.front().Text, text);
        } else {
            Value v;
            evaluate(plan.front().Text, v);
            text = TCard::ValueText(v);
        }
        return text.isNull() ? QString("") : text;
    }
    // The literals of the expression language, and the field names of filters.
    TLiteralScan literals({ .Quotes = u"'\"" });
    QString out;
    Value v;
    for (const TInterpolationPart& part : plan) {
        QString text;
        switch (part.Kind) {
        case TInterpolationPart::Literal:
            text = part.Text;
            break;
        case TInterpolationPart::Title:
            text = card.FCaption;
            break;
        case TInterpolationPart::Do:
            text = card.Form.BtnStr;
            break;
        case TInterpolationPart::Expression:
            v = Value();
            evaluate(part.Text, v);
            text = TCard::ValueText(v);
            break;
        }
        if (code) {
            // A value inside a literal stays one literal: its quote doubled, the scan where it was.
            const char16_t quote = literals.Quote();
            if (quote != 0 && part.Kind != TInterpolationPart::Literal) {
                QString doubled;
                AppendDoubled(doubled, text, quote);
                text = doubled;
            } else {
                literals.Feed(text);
            }
        }
        if (escaped != nullptr) {
            if (part.Kind == TInterpolationPart::Literal)
                escaped->append(text);
            else
                escaped->append(QString(text).replace(QLatin1Char('$'), QLatin1String("$$")));
        }
        if (plan.size() == 1 && escaped == nullptr)
            return text.isNull() ? QString("") : text;
        out.append(text);
    }
    if (escaped != nullptr && escaped->isNull())
        *escaped = QString("");
    return out.isNull() ? QString("") : out;
}

} // namespace

namespace {

// The expressions of EV and EVExpression; an expression alone gives its text straight from the
// evaluator's value.
struct TExpressionEvaluate {
    TCard& Card;
    void operator()(const QString& text, Value& result) const { Card.Expression(text, true, result); }
    void Text(const QString& text, QString& result) const { result = Card.ExpressionText(text); }
};

} // namespace

QString TCard::EV(const QString& value)
{
    return Interpolate(*this, *FZib->FInterpolation, value, false, nullptr, TExpressionEvaluate { *this });
}

QString TCard::EVExpression(const QString& value)
{
    return Interpolate(*this, *FZib->FInterpolation, value, true, nullptr, TExpressionEvaluate { *this });
}

QString TCard::EVEscaped(const QString& value, QString& once)
{
    QString escaped;
    once = Interpolate(*this, *FZib->FInterpolation, value, false, &escaped,
        [this](const QString& text, Value& result) { Expression(text, true, result); });
    return escaped;
}

QString TCard::QuietEV(const QString& value, QString& failure)
{
    return Interpolate(*this, *FZib->FInterpolation, value, true, nullptr,
        [this, &failure](
            const QString& text, Value& result) { QuietExpression(text, true, result, failure); });
}

bool TCard::Evaluate(const QString& text, bool nul, Value& result)
{
    result = Value::Null();
    TParser* evaluator = FZib->Evaluator();
    evaluator->SetExpression(text);
    evaluator->SetNul(nul);
    if (!evaluator->AnalyzeExpression())
        return false;
    result = evaluator->Value();
    return true;
}

void TCard::Expression(const QString& text, bool nul, Value& result)
{
    if (text.isEmpty() || Evaluate(text, nul, result))
        return;
    ReportExpressionFailure();
}

QString TCard::ExpressionText(const QString& text)
{
    if (text.isEmpty())
        return QString();
    TParser* evaluator = FZib->Evaluator();
    evaluator->SetExpression(text);
    evaluator->SetNul(true);
    if (evaluator->AnalyzeExpression())
        return ValueText(evaluator->Value());
    ReportExpressionFailure();
    return QString();
}

void TCard::ReportExpressionFailure()
{
    FZib->msg(FZib->Evaluator()->Error());
    if (!FormMode())
        FZib->HTML += QStringLiteral("<font color=\"#ff0000\">@</font>");
}

bool TCard::QuietExpression(const QString& text, bool nul, Value& result, QString& failure)
{
    if (text.isEmpty())
        return true;
    QString error;
    try {
        if (Evaluate(text, nul, result))
            return true;
        error = FZib->Evaluator()->Error();
    } catch (const Exception& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    result = Value::Null();
    if (failure.isEmpty())
        failure = error;
    return false;
}

bool TCard::Condiction(const QString& text)
{
    if (text.isEmpty())
        return false;
    TParser* evaluator = FZib->Evaluator();
    evaluator->SetExpression(text);
    // The null switch is set here, so the result never depends on what ran before.
    evaluator->SetNul(true);
    if (evaluator->AnalyzeExpression())
        return evaluator->Value().AsBoolean();
    FZib->SetError(evaluator->Error());
    ShowError(evaluator->Error());
    return false;
}

void TCard::ReadLine(TXmlNode* node)
{
    QString yy = node->GetAttribute(QStringLiteral("yy"));
    // Only a missing yy keeps the current line; a given one may hold placeholders, expanded before
    // the conversion.
    if (!yy.isNull())
        FZib->SetCurrentLine(StrToInt(EV(yy)));
}

namespace {

const TAttribute* FindRow(std::span<const TAttribute> rows, const QString& name, int& index)
{
    for (index = 0; index < int(rows.size()); ++index) {
        if (name == rows[size_t(index)].Name)
            return &rows[size_t(index)];
    }
    index = -1;
    return nullptr;
}

} // namespace

void TCard::ReadAttributes(
    TXmlNode* node, std::initializer_list<TAttribute> rows, const TOtherAttribute& other)
{
    ReadAttributes(node, nullptr, std::span<const TAttribute>(rows.begin(), rows.size()), other);
}

void TCard::ReadAttributes(TXmlNode* node, TPreparedAttributes* prepared, std::span<const TAttribute> rows,
    const TOtherAttribute& other)
{
    int index = -1;
    if (prepared == nullptr) {
        // A const copy: iterating a temporary list would detach it.
        const QList<TXmlAttribute> attributes = node->Attributes();
        for (const TXmlAttribute& attribute : attributes)
            ReadAttribute(
                FindRow(rows, attribute.Name, index), attribute.Name, attribute.Value, true, nullptr, other);
        return;
    }
    if (!prepared->Ready) {
        const QList<TXmlAttribute> attributes = node->Attributes();
        prepared->Items.reserve(size_t(attributes.size()));
        for (const TXmlAttribute& attribute : attributes) {
            TPreparedAttributes::TItem item;
            const TAttribute* row = FindRow(rows, attribute.Name, index);
            item.Row = index;
            item.Name = attribute.Name;
            item.Value = attribute.Value;
            // A text without "$" is its own interpolation.
            item.Interpolated = item.Value.isNull() || item.Value.contains(QLatin1Char('$'));
            if (row != nullptr && !item.Interpolated
                && (row->Kind == TAttribute::TKind::Integer || row->Kind == TAttribute::TKind::Line))
                item.HasNumber = TryStrToInt(item.Value, item.Number);
            prepared->Items.push_back(std::move(item));
        }
        prepared->Ready = true;
    }
    for (const TPreparedAttributes::TItem& item : prepared->Items)
        ReadAttribute(item.Row >= 0 ? &rows[size_t(item.Row)] : nullptr, item.Name, item.Value,
            item.Interpolated, item.HasNumber ? &item.Number : nullptr, other);
}

void TCard::ReadAttribute(const TAttribute* row, const QString& name, const QString& value, bool interpolated,
    const int* number, const TOtherAttribute& other)
{
    const auto text = [&] { return interpolated ? EV(value) : value; };
    const auto code = [&] { return interpolated ? EVExpression(value) : value; };
    const auto integer = [&] { return number != nullptr ? *number : StrToInt(text()); };
    if (row == nullptr) {
        if (other)
            other(name, text());
        return;
    }
    switch (row->Kind) {
    case TAttribute::TKind::Text:
        *row->TextTarget = text();
        break;
    case TAttribute::TKind::Code:
        *row->TextTarget = code();
        break;
    case TAttribute::TKind::Integer:
        *row->IntTarget = integer();
        break;
    case TAttribute::TKind::Flag:
        *row->FlagTarget = true;
        break;
    case TAttribute::TKind::Raw:
        *row->TextTarget = value;
        break;
    case TAttribute::TKind::Line:
        FZib->SetCurrentLine(integer());
        break;
    case TAttribute::TKind::Skip:
        break;
    case TAttribute::TKind::Call:
        row->Setter(text());
        break;
    case TAttribute::TKind::CallCode:
        row->Setter(code());
        break;
    }
}

bool TCard::CndHolds(TXmlNode* node)
{
    QString cnd = node->GetAttribute(QStringLiteral("cnd"));
    if (cnd.isEmpty())
        return true;
    return Condiction(EVExpression(cnd));
}

} // namespace Tarquil
