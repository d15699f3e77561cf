#include "card.h"
#include "expr/myexp.h"
#include "interpolation_p.h"
#include "myzib.h"
#include "platform/rtl/datetimetext.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"

namespace Tarquil {

namespace {

bool IsNameChar(QChar c)
{
    ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.';
}

// Upper-cased letters a-z compared with an upper-case Latin-1 word.
bool SameName(QStringView name, QLatin1StringView upper)
{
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
    default:
        return QString();
    }
}

TInterpolationPlan ScanInterpolation(const QString& value)
{
    TInterpolationPlan plan;
    const qsizetype n = value.size();
    QString literal;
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
            literal.append(QLatin1Char('$'));
            i += 2;
            continue;
        }
        if (d == QLatin1Char('(')) {
            qsizetype start = i + 2;
            qsizetype j = start;
            int depth = 1;
            for (; j < n; ++j) {
                if (value[j] == QLatin1Char('('))
                    ++depth;
                else if (value[j] == QLatin1Char(')') && --depth == 0)
                    break;
            }
            if (j >= n) // unclosed: the rest but its last character
                name = QStringView(value).mid(start, qMax<qsizetype>(0, n - 1 - start));
            else
                name = QStringView(value).mid(start, j - start);
            i = qMin(j + 1, n);
        } else if (IsNameChar(d)) {
            qsizetype j = i + 1;
            while (j < n && IsNameChar(value[j]))
                ++j;
            name = QStringView(value).mid(i + 1, j - i - 1);
            i = j;
        } else { // a lone "$" adds nothing
            i += 1;
            continue;
        }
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
    if (FPlans.size() >= MaxPlans)
        FPlans.clear();
    FLast = std::make_shared<const TInterpolationPlan>(ScanInterpolation(text));
    FPlans.insert(text, FLast);
    return *FLast;
}

void TCard::EV(const QString& value, Value& result)
{
    if (!value.isNull())
        result = Value(EV(value));
}

namespace {

// The interpolation of EV, its expressions evaluated by `evaluate`; with `escaped` it also writes the
// text with each "$" of what the parts bring in doubled.
template <typename TEvaluate>
QString Interpolate(
    TCard& card, TInterpolationCache& cache, const QString& value, QString* escaped, TEvaluate&& evaluate)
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
    // A shared copy: the plan stays whole while its expressions run, even if the cache is renewed.
    const TInterpolationPlan plan = cache.Plan(value);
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

QString TCard::EV(const QString& value)
{
    return Interpolate(*this, *FZib->FInterpolation, value, nullptr,
        [this](const QString& text, Value& result) { Expression(text, true, result); });
}

QString TCard::EVEscaped(const QString& value, QString& once)
{
    QString escaped;
    once = Interpolate(*this, *FZib->FInterpolation, value, &escaped,
        [this](const QString& text, Value& result) { Expression(text, true, result); });
    return escaped;
}

QString TCard::QuietEV(const QString& value, QString& failure)
{
    return Interpolate(
        *this, *FZib->FInterpolation, value, nullptr, [this, &failure](const QString& text, Value& result) {
            QuietExpression(text, true, result, failure);
        });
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
    if (!yy.isNull())
        FZib->SetCurrentLine(StrToInt(EV(yy)));
}

void TCard::ReadAttributes(
    TXmlNode* node, std::initializer_list<TAttribute> rows, const TOtherAttribute& other)
{
    // A const copy: iterating a temporary list would detach it.
    const QList<TXmlAttribute> attributes = node->Attributes();
    for (const TXmlAttribute& attribute : attributes) {
        const TAttribute* row = nullptr;
        for (const TAttribute& candidate : rows) {
            if (attribute.Name == candidate.Name) {
                row = &candidate;
                break;
            }
        }
        if (row == nullptr) {
            if (other)
                other(attribute.Name, EV(attribute.Value));
            continue;
        }
        switch (row->Kind) {
        case TAttribute::TKind::Text:
            *row->TextTarget = EV(attribute.Value);
            break;
        case TAttribute::TKind::Integer:
            *row->IntTarget = StrToInt(EV(attribute.Value));
            break;
        case TAttribute::TKind::Flag:
            *row->FlagTarget = true;
            break;
        case TAttribute::TKind::Raw:
            *row->TextTarget = attribute.Value;
            break;
        case TAttribute::TKind::Line:
            FZib->SetCurrentLine(StrToInt(EV(attribute.Value)));
            break;
        case TAttribute::TKind::Skip:
            break;
        case TAttribute::TKind::Call:
            row->Setter(EV(attribute.Value));
            break;
        }
    }
}

bool TCard::CndHolds(TXmlNode* node)
{
    QString cnd = node->GetAttribute(QStringLiteral("cnd"));
    if (cnd.isEmpty())
        return true;
    return Condiction(EV(cnd));
}

} // namespace Tarquil
