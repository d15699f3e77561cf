#include "expr/myexp.h"
#include "expr/mysys.h"
#include "platform/db/datamod.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/ui/guarded.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QCheckBox>
#include <QMetaProperty>
#include <QTimer>

#include <cmath>

namespace Tarquil {

namespace {

// A `val` text: a decimal number as a double, a text that reads only as an integer (hexadecimal)
// as an integer, anything else as the text itself.
Value ValText(const QString& text)
{
    double number = 0;
    if (TryStrToFloat(text, number))
        return Value(number);
    int64_t integer = 0;
    if (TryStrToInt64(text, integer)) {
        if (integer >= INT32_MIN && integer <= INT32_MAX)
            return Value(int32_t(integer));
        return Value(integer);
    }
    return Value(text);
}

// Writes the text into the widget's text property; false when it shows none.
bool SetControlText(QObject* control, const QString& text)
{
    static const char* const names[] = { "text", "currentText", "plainText", "title" };
    const QMetaObject* meta = control->metaObject();
    for (const char* name : names) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0 && meta->property(index).isWritable())
            return control->setProperty(name, text);
    }
    return false;
}

// The value's text; a null value (a failed expression) is the empty text.
QString TextOf(const Value& value)
{
    return value.IsNull() ? QString() : value.AsString();
}

} // namespace

void TCard::AssignVariable(const QString& name, const Value& value)
{
    if (name.isEmpty())
        return;
    const qsizetype open = name.indexOf(QLatin1Char('['));
    TParser* evaluator = FZib->Evaluator();
    if (open < 0) {
        evaluator->SetVar(name, value);
        return;
    }
    qsizetype close = name.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0)
        close = name.size();
    Value index;
    Expression(name.mid(open + 1, close - open - 1), true, index);
    // A failed index expression has been reported; no element is set.
    if (index.IsNull())
        return;
    evaluator->SetAry(name.left(open), index.AsInteger(), value);
}

void TCard::_setvar(TXmlNode* node)
{
    _setvar(node, nullptr);
}

void TCard::_setvar(TXmlNode* node, TPreparedAttributes* prepared)
{
    QString name, exp, cnd, val;
    // "value" and "exp" are one: the later of the two wins. Interpolation never leaves a present
    // "val" null.
    const TAttribute rows[]
        = { TAttribute::Text("name", name), TAttribute::Code("value", exp), TAttribute::Code("exp", exp),
              TAttribute::Text("val", val), TAttribute::Code("cnd", cnd), TAttribute::Line() };
    ReadAttributes(node, prepared, rows);
    if (!cnd.isEmpty() && !Condiction(cnd))
        return;
    // An expression's value replaces any other (a failed one is null).
    Value value;
    if (!exp.isEmpty())
        Expression(exp, true, value);
    else if (!val.isNull())
        value = ValText(val);
    else
        value = Value(QString());

    // Component names are identifiers: an array element or an empty owner needs no search.
    const bool component = !name.isEmpty() && !name.contains(QLatin1Char('['));
    if (component && DM != nullptr && !DM->children().isEmpty()) {
        // Only a field is written; another component of that name leaves the variable to be set.
        if (auto* field = qobject_cast<TField*>(FindComponentByPath(DM, name))) {
            TDataSet* dataSet = field->DataSet();
            if (dataSet != nullptr && dataSet->State() == dsBrowse)
                dataSet->Edit();
            if (ValueCompare(field->Value(), value) != 0)
                field->SetValue(value);
            return;
        }
    }
    if (component && Form.NEO != nullptr) {
        if (QObject* control = FindComponentByPath(Form.NEO, name)) {
            if (auto* box = qobject_cast<QCheckBox*>(control)) {
                if (TextOf(value).isEmpty())
                    box->setChecked(false);
            } else {
                SetControlText(control, TextOf(value));
            }
        }
    }
    AssignVariable(name, value);
}

void TCard::_param(TXmlNode* node)
{
    ReadLine(node);
    QString name, type;
    ReadAttributes(node, { TAttribute::Text("name", name), TAttribute::Text("value", type) });
    if (name.isEmpty())
        return;
    const QString text = RunState.FParams.Values(name);
    if (type.isEmpty())
        FZib->Evaluator()->SetVar(name, Value(text));
    else if (type == QLatin1String("0"))
        FZib->Evaluator()->SetVar(name, Value(StrToInt(text)));
    else if (type == QLatin1String("0.0"))
        FZib->Evaluator()->SetVar(name, Value(StrToFloat(text)));
}

void TCard::_timer(TXmlNode* node)
{
    ReadLine(node);
    const QString text = EV(node->GetAttribute(QStringLiteral("value")));
    double tenths = 0;
    if (!TryStrToFloat(text, tenths))
        tenths = 0;
    // A card has one timer: a new one replaces the running one.
    StopTimer();
    // Rounded half to even.
    const double interval = std::nearbyint(tenths / 10 * 1000);
    if (!(interval > 0) || interval > double(INT32_MAX))
        return;
    FTimer = std::make_unique<QTimer>();
    FTimer->setInterval(int(interval));
    QObject::connect(
        FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { guarded([this] { DoTimer(); }); });
    if (Form.NEO != nullptr)
        FTimerClose
            = QObject::connect(Form.NEO.data(), &QObject::destroyed, FTimer.get(), [this] { StopTimer(); });
    FTimer->start();
}

void TCard::StopTimer()
{
    if (FTimer == nullptr)
        return;
    FTimer->stop();
    // No call may reach this card from the released timer.
    QObject::disconnect(FTimerClose);
    FTimer->disconnect();
    // The timer may be the sender of the running slot: free it once control is back in the loop.
    FTimer.release()->deleteLater();
}

void TCard::DoTimer()
{
    if (!FOnTimer.contains(QLatin1Char('#')))
        return;
    const int index = FDeck->IndexOf(FOnTimer.mid(1));
    if (index < 0)
        return;
    if (FTimer != nullptr)
        FTimer->stop();
    FDeck->Card(index)->Run(nullptr);
}

void TCard::_function(TXmlNode* node)
{
    ReadLine(node);
    const QString id = EV(node->GetAttribute(QStringLiteral("id")));
    if (!id.isEmpty())
        AddFunction(id, node);
}

} // namespace Tarquil
