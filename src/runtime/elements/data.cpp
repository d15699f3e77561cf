#include "controls/mydbgrids.h"
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "platform/db/datamod.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/eventpump.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <array>

// Dataset method calls (`call`, `invoke`, `validate`) and the dataset copy (`copy`).

namespace Tarquil {

namespace {

// The argument slots of one element, filled from slot 0.
class TArguments {
public:
    static constexpr int Slots = 10;

    // Stores the value in the next slot; ERangeError past the last one.
    void Add(const Value& value) { Put(FNext++, value); }
    void Put(int slot, const Value& value)
    {
        if (slot >= Slots)
            throw ERangeError(QStringLiteral("more than %1 arguments").arg(Slots));
        FSlots[size_t(slot)] = value;
    }
    const Value& operator[](int slot) const { return FSlots[size_t(slot)]; }

private:
    std::array<Value, Slots> FSlots {};
    int FNext = 0;
};

// The items of a ";" list into the next slots, up to the first empty item.
void AddArgumentList(TCard& card, TArguments& arguments, const QString& list)
{
    int pos = 1;
    while (pos > 0) {
        const QString item = GetToken(list, QStringLiteral(";"), pos);
        if (item.isEmpty())
            return;
        arguments.Add(card.Evaluate(item));
    }
}

// How LOCATE reads its arguments: `call` takes a key value (or an array of them) and searches
// without letter case; `invoke` takes an array of key values and an array of option codes.
enum class TLocateRule { Call, Invoke };

TLocateOptions InvokeLocateOptions(const Value& codes)
{
    if (codes.IsNull())
        return 0;
    if (!codes.IsArray())
        throw EConvertError(QStringLiteral("Invalid argument: the LOCATE options are no array"));
    TLocateOptions options = 0;
    for (int i = codes.ArrayLow(); i <= codes.ArrayHigh(); ++i) {
        const int code = codes.Element(i).AsInteger();
        if (code == 0)
            options |= loCaseInsensitive;
        else if (code == 1)
            options |= loPartialKey;
    }
    return options;
}

QByteArray ReadFileBytes(const QString& name)
{
    QFile file(ResolvePath(name));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(name, file.errorString()));
    return file.readAll();
}

// Written whole or not at all: a failed write leaves the file as it was.
void WriteFileBytes(const QString& name, const QByteArray& bytes)
{
    QSaveFile file(ResolvePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(name, file.errorString()));
}

// The blob row: the stream methods take a file name, as no document value names a stream.
Value BlobMethod(TField* field, const QString& method, const TArguments& arguments)
{
    if (method == QLatin1String("LOADFROMFILE") || method == QLatin1String("LOADFROMSTREAM"))
        field->SetAsBytes(ReadFileBytes(arguments[0].AsString()));
    else if (method == QLatin1String("SAVETOFILE") || method == QLatin1String("SAVETOSTREAM"))
        WriteFileBytes(arguments[0].AsString(), field->AsBytes());
    return Value(int32_t(0));
}

Value DataSetMethod(
    TCard& card, TDataSet* dataSet, const QString& method, const TArguments& arguments, TLocateRule rule)
{
    using TOperation = void (TDataSet::*)();
    using TFind = bool (TDataSet::*)();
    static const QHash<QString, TOperation> operations = {
        { QStringLiteral("OPEN"), &TDataSet::Open },
        { QStringLiteral("CLOSE"), &TDataSet::Close },
        { QStringLiteral("FIRST"), &TDataSet::First },
        { QStringLiteral("LAST"), &TDataSet::Last },
        { QStringLiteral("NEXT"), &TDataSet::Next },
        { QStringLiteral("PRIOR"), &TDataSet::Prior },
        { QStringLiteral("CANCEL"), &TDataSet::Cancel },
        { QStringLiteral("DELETE"), &TDataSet::Delete },
        { QStringLiteral("POST"), &TDataSet::Post },
        { QStringLiteral("APPEND"), &TDataSet::Append },
        { QStringLiteral("INSERT"), &TDataSet::Insert },
        { QStringLiteral("EDIT"), &TDataSet::Edit },
        { QStringLiteral("REFRESH"), &TDataSet::Refresh },
        { QStringLiteral("DISABLECONTROLS"), &TDataSet::DisableControls },
        { QStringLiteral("ENABLECONTROLS"), &TDataSet::EnableControls },
    };
    static const QHash<QString, TFind> finds = {
        { QStringLiteral("FINDFIRST"), &TDataSet::FindFirst },
        { QStringLiteral("FINDLAST"), &TDataSet::FindLast },
        { QStringLiteral("FINDNEXT"), &TDataSet::FindNext },
        { QStringLiteral("FINDPRIOR"), &TDataSet::FindPrior },
    };
    const Value none(int32_t(0));
    if (const TOperation operation = operations.value(method)) {
        (dataSet->*operation)();
        return none;
    }
    if (const TFind find = finds.value(method))
        return Value((dataSet->*find)());
    if (method == QLatin1String("FIELDBYNAME"))
        return Value(int32_t(card.Handles.Handle(dataSet->FieldByName(arguments[0].AsString()))));
    if (method == QLatin1String("GETFIELDNAMES")) {
        card.AssignVariable(arguments[0].AsString(), Value(dataSet->FieldNames().join(QLatin1Char(';'))));
        return none;
    }
    if (method == QLatin1String("GETBOOKMARK")) {
        card.SavePlace.Take(dataSet);
        return none;
    }
    if (method == QLatin1String("GOTOBOOKMARK")) {
        const TBookmark bookmark = card.SavePlace.Of(dataSet);
        if (!bookmark.isEmpty())
            dataSet->GotoBookmark(bookmark);
        return none;
    }
    if (method == QLatin1String("FREEBOOKMARK")) {
        // Another dataset's bookmark stays.
        if (card.SavePlace.DataSet == dataSet)
            card.SavePlace.Clear();
        return none;
    }
    if (method == QLatin1String("LOCATE")) {
        const QString keyFields = arguments[0].AsString();
        if (rule == TLocateRule::Call)
            return Value(dataSet->Locate(keyFields, arguments[1], loCaseInsensitive));
        if (!arguments[1].IsArray())
            throw EConvertError(QStringLiteral("Invalid argument: the LOCATE key values are no array"));
        return Value(dataSet->Locate(keyFields, arguments[1], InvokeLocateOptions(arguments[2])));
    }
    if (method == QLatin1String("ISEMPTY"))
        return Value(dataSet->IsEmpty());
    return none;
}

// The method table: the first class that matches decides; another object, or a method that its
// row lacks, does nothing and yields 0.
Value RunMethod(
    TCard& card, QObject* object, const QString& method, const TArguments& arguments, TLocateRule rule)
{
    if (auto* field = qobject_cast<TField*>(object); field != nullptr && field->IsBlob())
        return BlobMethod(field, method, arguments);
    if (auto* dataSet = qobject_cast<TDataSet*>(object))
        return DataSetMethod(card, dataSet, method, arguments, rule);
    return Value(int32_t(0));
}

Value CallMethod(TCard& card, QObject* object, const QString& method, const TArguments& arguments)
{
    return RunMethod(card, object, method, arguments, TLocateRule::Call);
}

Value InvokeMethod(TCard& card, QObject* object, const QString& method, const TArguments& arguments)
{
    return RunMethod(card, object, method, arguments, TLocateRule::Invoke);
}

using TMethodTable = Value (*)(TCard&, QObject*, const QString&, const TArguments&);

// Finds the object as `call` and `invoke` do (a component of the form, of the data module, then a
// dataset of the runtime) and runs the method; what it yields goes to `result`, unless the object
// is the form's.
void RunMethodOn(TCard& card, const QString& name, const QString& method, const TArguments& arguments,
    const QString& result, TMethodTable table)
{
    if (card.Form.NEO != nullptr) {
        if (QObject* control = FindComponentByPath(card.Form.NEO, name)) {
            auto* grid = table == InvokeMethod ? qobject_cast<TmyDBGrid*>(control) : nullptr;
            if (grid != nullptr && method == QLatin1String("SELECTEDDELETE"))
                grid->SelectedRows().Delete();
            else
                table(card, control, method, arguments);
            return;
        }
    }
    QObject* object = card.DM != nullptr ? FindComponentByPath(card.DM, name) : nullptr;
    if (object == nullptr)
        object = card.GetTable(name);
    if (object == nullptr)
        return;
    const Value value = table(card, object, method, arguments);
    if (!result.isEmpty())
        card.AssignVariable(result, value);
}

} // namespace

void TCard::RunStatement(TXmlNode* node, QLatin1StringView element, const std::function<void()>& body)
{
    try {
        ReadLine(node);
        body();
    } catch (const EAbort&) {
        // The silent abort cancels the operation in progress, without a message, as everywhere.
        throw;
    } catch (const Exception& error) {
        ReportError(FZib->AtLine(element + QStringLiteral(": ") + error.Message()));
        RunState.IsExit = true;
    }
}

Value TCard::Evaluate(const QString& text)
{
    if (text.isEmpty())
        return Value();
    Value value;
    Expression(text, true, value);
    return FZib->Evaluator()->Error().isEmpty() ? value : Value();
}

void TCard::_validate(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("validate"), [&] {
        QString unused, cnd;
        // `txt` and `typ` are read and attach no behaviour.
        ReadAttributes(node,
            { TAttribute::Text("txt", unused), TAttribute::Text("typ", unused),
                TAttribute::Raw("cnd", cnd) });
        if (!cnd.isEmpty())
            Condiction(cnd);
    });
}

void TCard::_call(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("call"), [&] {
        QString name, method, params, result, cnd;
        ReadAttributes(node,
            { TAttribute::Text("name", name), TAttribute::Text("method", method),
                TAttribute::Text("params", params), TAttribute::Text("result", result),
                TAttribute::Text("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        TArguments arguments;
        AddArgumentList(*this, arguments, params);
        RunMethodOn(*this, name, TParser::UpperName(method), arguments, result, CallMethod);
    });
}

void TCard::_invoke(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("invoke"), [&] {
        QString name, method, params, result, cnd;
        TArguments arguments;
        // arg1 to arg6 fill the slots in the order they stand.
        const auto add = [&](const QString& value) { arguments.Add(Evaluate(value)); };
        ReadAttributes(node,
            { TAttribute::Text("name", name), TAttribute::Text("obj", name),
                TAttribute::Text("instance", name), TAttribute::Text("component", name),
                TAttribute::Text("method", method), TAttribute::Text("params", params),
                TAttribute::Text("args", params), TAttribute::Text("argument", params),
                TAttribute::Call("arg1", add), TAttribute::Call("arg2", add), TAttribute::Call("arg3", add),
                TAttribute::Call("arg4", add), TAttribute::Call("arg5", add), TAttribute::Call("arg6", add),
                TAttribute::Text("result", result), TAttribute::Text("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        AddArgumentList(*this, arguments, params);
        // `arg` children fill the slots again from the first.
        int slot = 0;
        const QList<TXmlNode*> children = node->ChildNodes();
        for (TXmlNode* child : children) {
            if (!child->IsElement() || child->NodeName() != QLatin1String("arg"))
                continue;
            QString value;
            ReadAttributes(child, { TAttribute::Text("value", value) });
            if (!value.isEmpty())
                arguments.Put(slot++, Evaluate(value));
        }
        RunMethodOn(*this, name, TParser::UpperName(method), arguments, result, InvokeMethod);
    });
}

void TCard::_copy(TXmlNode* node)
{
    RunStatement(node, QLatin1StringView("copy"), [&] {
        QString source, dest, key, value, cnd;
        ReadAttributes(node,
            { TAttribute::Text("source", source), TAttribute::Text("dest", dest),
                TAttribute::Text("key", key), TAttribute::Text("value", value),
                TAttribute::Raw("cnd", cnd) });
        if (!cnd.isEmpty() && !Condiction(cnd))
            return;
        // Events run while the copy pumps: either dataset may go meanwhile.
        const QPointer<TDataSet> from = GetTable(source);
        const QPointer<TDataSet> to = GetTable(dest);
        if (from == nullptr || to == nullptr)
            return;
        if (from == to)
            throw EDatabaseError(QStringLiteral("'%1' cannot be copied into itself").arg(source));
        TEventPump pump;
        try {
            from->First();
            // Each record of the source once, even when appending moves it (a detail of `dest`).
            const int total = from->RecordCount();
            for (int copied = 0; copied < total && from && to && !from->Eof(); ++copied) {
                pump.Pump();
                if (!from || !to)
                    break;
                to->Append();
                for (int i = 0; i < to->FieldCount(); ++i) {
                    TField* field = to->Fields(i);
                    // Calculated and lookup fields hold no data of their own.
                    if (field->FieldKind() != fkData)
                        continue;
                    if (field->FieldName() == key)
                        field->SetValue(Value(value));
                    else if (TField* match = from->FindField(field->FieldName()))
                        field->SetValue(match->Value());
                }
                from->Next();
            }
            if (to && (to->State() == dsEdit || to->State() == dsInsert))
                to->Post();
        } catch (...) {
            // A record left half copied must not be posted later with the card's pending edits.
            // Caught and raised again, not a scope guard: the cancel runs document events, which may raise.
            if (to && (to->State() == dsEdit || to->State() == dsInsert))
                to->Cancel();
            throw;
        }
    });
}

} // namespace Tarquil
