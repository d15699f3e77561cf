#include "expr/picture.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/ui/uiservices.h"
#include "platform/xml/xmlnode.h"
#include "runtime/card.h"
#include "runtime/myzib.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

// Fixed-position text import and export (`import`, `export`): one record at a time between the
// card's current dataset and the lines of its text file. Positions, widths and lengths count bytes
// of the ANSI code page, whatever the file's encoding; a double-byte character that a byte range
// splits is left out whole, never cut in half.

namespace Tarquil {

namespace {

bool ReportDevice(TOutputMode mode)
{
    return mode == TOutputMode::Preview || mode == TOutputMode::Print || mode == TOutputMode::Sheet;
}

// An exported line: 1024 blanks before its items are written.
constexpr int LineBytes = 1024;
// No exported item reaches past this byte, so that a wild position cannot fill the memory.
constexpr int MaxItemEnd = 1 << 20;
// The key of a key field the line does not give: no key is expected to hold it.
const QString MissingKey = QStringLiteral("2aixijxu");

// The bytes a character takes in the ANSI code page (one for a character the page lacks, as its "?"),
// found once per character: the page is the process's and does not change.
int CharBytes(char16_t c)
{
    if (c < 0x80)
        return 1;
    static std::array<std::atomic<uint8_t>, 0x10000> known {}; // 0: not yet
    uint8_t bytes = known[c].load(std::memory_order_relaxed);
    if (bytes == 0) {
        bytes = uint8_t(AnsiCodePage::System().ByteLength(QString(QChar(c))));
        known[c].store(bytes, std::memory_order_relaxed);
    }
    return bytes;
}

// A text and the byte offset in the ANSI code page at which each of its UTF-16 units starts (the
// second unit of a surrogate pair shares the first's offset), with the byte length at the end.
class TByteText {
public:
    explicit TByteText(const QString& text)
        : FText(text)
    {
        const qsizetype n = text.size();
        FOffsets.resize(size_t(n) + 1);
        int byte = 0;
        for (qsizetype i = 0; i < n; ++i) {
            FOffsets[size_t(i)] = byte;
            const char16_t c = text[i].unicode();
            if (c < 0x80) {
                ++byte;
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
                FOffsets[size_t(++i)] = byte;
                byte += AnsiCodePage::System().ByteLength(text.mid(i - 1, 2));
            } else {
                byte += CharBytes(c);
            }
        }
        FOffsets[size_t(n)] = byte;
    }

    const QString& Text() const { return FText; }
    int Bytes() const { return FOffsets.back(); }

    // The characters lying wholly inside `count` bytes from byte `start` (0-based); one that either
    // end splits is left out.
    QString Cut(int64_t start, int64_t count) const
    {
        if (count <= 0 || start >= Bytes())
            return QString();
        const int64_t end = std::min<int64_t>(start + count, Bytes());
        const int first = FirstAtOrAfter(start);
        const int last = LastAtOrBefore(end);
        return last > first ? FText.mid(first, last - first) : QString();
    }

    // Writes `text` over the bytes from `start` (0-based) on, as many as it takes; blanks pad a
    // shorter line up to `start`, and a text reaching past the end lengthens it. A character that
    // either end of the range splits leaves a blank for its half outside the range.
    void Replace(int start, const TByteText& text)
    {
        if (start > Bytes()) {
            const int base = Bytes();
            FOffsets.pop_back();
            for (int byte = base; byte <= start; ++byte)
                FOffsets.push_back(byte);
            FText += QString(start - base, u' ');
        }
        const int end = start + text.Bytes();
        const int first = LastAtOrBefore(start);
        const int last = end >= Bytes() ? int(FText.size()) : FirstAtOrAfter(end);
        const int before = start - FOffsets[size_t(first)];
        const int after = end < Bytes() ? FOffsets[size_t(last)] - end : 0;

        QString result;
        result.reserve(first + before + text.FText.size() + after + (FText.size() - last));
        result += QStringView(FText).left(first);
        result += QString(before, u' ');
        result += text.FText;
        result += QString(after, u' ');
        result += QStringView(FText).mid(last);
        std::vector<int> offsets;
        offsets.reserve(size_t(result.size()) + 1);
        offsets.insert(offsets.end(), FOffsets.begin(), FOffsets.begin() + first);
        for (int k = 0; k < before; ++k)
            offsets.push_back(start - before + k);
        for (qsizetype i = 0; i < text.FText.size(); ++i)
            offsets.push_back(start + text.FOffsets[size_t(i)]);
        for (int k = 0; k < after; ++k)
            offsets.push_back(end + k);
        for (size_t i = size_t(last); i < FOffsets.size(); ++i)
            offsets.push_back(std::max(FOffsets[i], end));
        FText = std::move(result);
        FOffsets = std::move(offsets);
    }

private:
    QString FText;
    std::vector<int> FOffsets;

    bool IsSecondHalf(qsizetype i) const
    {
        return i > 0 && i < FText.size() && FText[i].isLowSurrogate() && FText[i - 1].isHighSurrogate();
    }
    // The first character boundary at or after byte `byte`.
    int FirstAtOrAfter(int64_t byte) const
    {
        return int(std::lower_bound(FOffsets.begin(), FOffsets.end(), byte) - FOffsets.begin());
    }
    // The last character boundary at or before byte `byte`.
    int LastAtOrBefore(int64_t byte) const
    {
        qsizetype i = std::upper_bound(FOffsets.begin(), FOffsets.end(), byte) - FOffsets.begin() - 1;
        if (IsSecondHalf(i))
            --i;
        return int(std::max<qsizetype>(i, 0));
    }
};

// How the elements treat a field, by its type.
enum class TFieldGroup { Text, Integer, Floating, Date, Other };

TFieldGroup GroupOf(const TField* field)
{
    switch (field->DataType()) {
    case ftString:
    case ftWideString:
        return TFieldGroup::Text;
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftWord:
        return TFieldGroup::Integer;
    // Decimal columns too: the data layer reads them exactly, where the system's drivers gave floats.
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return TFieldGroup::Floating;
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        return TFieldGroup::Date;
    default:
        return TFieldGroup::Other;
    }
}

bool IsNumberGroup(TFieldGroup group)
{
    return group == TFieldGroup::Integer || group == TFieldGroup::Floating;
}

// One child of `import` or `export`: its four attributes, all reset for each.
using TItem = TImportItem;

// Reads the item's attributes; true when none of them needed interpolating, so that reading them
// again would give the same item.
bool ReadItem(TCard& card, TXmlNode* node, TItem& item)
{
    item = TItem();
    bool plain = true;
    card.ReadAttributes(node,
        { TAttribute::Text("field", item.Field), TAttribute::Int("pos", item.Pos),
            TAttribute::Int("size", item.Size), TAttribute::Text("format", item.Format),
            TAttribute::Call("yy", [&](const QString& value) {
                item.Line = StrToInt(value);
                item.HasLine = true;
                card.FZib->SetCurrentLine(item.Line);
            }) });
    for (const TXmlAttribute& attribute : node->Attributes())
        if (attribute.Value.contains(u'$')
            && (attribute.Name == QLatin1String("field") || attribute.Name == QLatin1String("pos")
                || attribute.Name == QLatin1String("size") || attribute.Name == QLatin1String("format")
                || attribute.Name == QLatin1String("yy")))
            plain = false;
    return plain;
}

// A failure inside an element raised again, the same kind, with where it happened.
template <class F> void InContext(const std::function<QString(const QString&)>& where, F&& body)
{
    try {
        body();
    } catch (const EAbort&) {
        throw;
    } catch (const EConvertError& error) {
        throw EConvertError(where(error.Message()));
    } catch (const ERangeError& error) {
        throw ERangeError(where(error.Message()));
    } catch (const EOverflow& error) {
        throw EOverflow(where(error.Message()));
    } catch (const EDatabaseError& error) {
        throw EDatabaseError(where(error.Message()));
    }
}

// The text trimmed and stripped of its thousands commas, for a number field.
QString NumberText(const QString& text)
{
    QString number = text.trimmed();
    number.remove(QLatin1Char(','));
    return number;
}

// A key field's value from its text: texts as they stand, numbers read (a text that is none raises
// the conversion error), other types empty.
Value KeyValue(const TField* field, const QString& text)
{
    switch (GroupOf(field)) {
    case TFieldGroup::Text:
        return Value(text);
    case TFieldGroup::Integer:
        return Value(StrToInt64(text.trimmed()));
    case TFieldGroup::Floating:
        return Value(StrToFloat(text));
    default:
        return Value();
    }
}

// A field cut from the imported line: the dataset field it goes to, and its text.
struct TLineField {
    QPointer<TField> Field;
    QString Name;
    QString Text;
};

// Sets the text the line gives `field`; an empty text removes the field instead.
void SetLineField(std::vector<TLineField>& values, TField* field, const QString& text)
{
    const auto it = std::find_if(values.begin(), values.end(),
        [field](const TLineField& value) { return value.Field.data() == field; });
    if (text.isEmpty()) {
        if (it != values.end())
            values.erase(it);
        return;
    }
    if (it != values.end())
        it->Text = text;
    else
        values.push_back({ field, field->FieldName(), text });
}

// Writes the fields the line gave into the dataset's new record, each by its type. A field that
// the dataset's events replaced is found again by its name.
void WriteFields(TDataSet* dataSet, const std::vector<TLineField>& values)
{
    for (const TLineField& value : values) {
        TField* field = value.Field.data();
        if (field == nullptr || field->DataSet() != dataSet)
            field = dataSet->FieldByName(value.Name);
        const QString& text = value.Text;
        switch (GroupOf(field)) {
        case TFieldGroup::Text:
            field->SetAsString(text);
            break;
        case TFieldGroup::Integer:
            if (const QString number = NumberText(text); TCard::IsNumericText(number))
                field->SetAsLargeInt(StrToInt64(number));
            break;
        case TFieldGroup::Floating:
            if (const QString number = NumberText(text); TCard::IsNumericText(number)) {
                // Decimal fields read the text exactly.
                if (field->DataType() == ftFloat)
                    field->SetAsFloat(StrToFloat(number));
                else
                    field->SetAsString(number);
            }
            break;
        case TFieldGroup::Date:
            // A date the field rejects leaves it unset.
            try {
                field->SetAsString(TCard::ConvertRocDate(text));
            } catch (const EAbort&) {
                throw;
            } catch (const Exception&) {
            }
            break;
        case TFieldGroup::Other:
            break;
        }
    }
}

} // namespace

namespace {

bool IsNumericView(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!(c >= u'0' && c <= u'9') && c != u'-' && c != u'.')
            return false;
    return true;
}

// A numeric text (IsNumericView) that is an integer as StrToInt reads one: an optional "-", then
// digits. Only short texts come here, so the value cannot overflow.
bool ShortInteger(QStringView text, int& value)
{
    const bool negative = text.startsWith(u'-');
    if (negative)
        text = text.mid(1);
    if (text.isEmpty())
        return false;
    value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (negative)
        value = -value;
    return true;
}

} // namespace

bool TCard::IsNumericText(const QString& text)
{
    return IsNumericView(text);
}

QString TCard::ConvertRocDate(const QString& text)
{
    static const QString none = QStringLiteral("00/00/00");
    const QStringView date = QStringView(text).trimmed();
    // Years before 100 of the calendar have two digits, later ones three.
    const int yearDigits = date.size() == 7 ? 3 : 2;
    const QStringView year = date.left(yearDigits);
    const QStringView month = date.mid(yearDigits, 2);
    const QStringView day = date.mid(yearDigits + 2, 2);
    if (!IsNumericView(year) || !IsNumericView(month) || !IsNumericView(day))
        return none;
    int yearNumber = 0, dayNumber = 0;
    if (!ShortInteger(year, yearNumber) || !ShortInteger(day, dayNumber) || dayNumber > 31)
        return none;
    QString result = QString::number(yearNumber + 1911);
    result.reserve(result.size() + 6);
    result += u'/';
    result += month;
    result += u'/';
    result += day;
    return result;
}

QString TCard::ReplaceAt(const QString& line, const QString& text, int pos)
{
    TByteText result(line);
    result.Replace(std::max(pos, 1) - 1, TByteText(text));
    return result.Text();
}

TDataSet* TCard::TextFileDataSet() const
{
    return DataSet ? DataSet.data() : GetPrimaryDataSet();
}

namespace {

// The dataset an `import` or `export` works on once its condition holds; nullptr when the element
// does nothing: on the report devices, when its condition fails, and without a text file or a
// current dataset (reported with `noFile` or "no current dataset", and the card stopped).
TDataSet* ElementDataSet(TCard& card, TXmlNode* node, const QString& noFile)
{
    if (ReportDevice(card.RunState.Mode))
        return nullptr;
    card.ReadLine(node);
    if (!card.CndHolds(node))
        return nullptr;
    TDataSet* dataSet = card.TextFileDataSet();
    if (card.FZib->TextFile.CSV && dataSet != nullptr)
        return dataSet;
    card.ReportError(card.FZib->AtLine(
        card.FZib->TextFile.CSV ? node->NodeName() + QStringLiteral(": no current dataset") : noFile));
    card.RunState.IsExit = true;
    return nullptr;
}

// "import, line N of the text file: message (line M)".
QString ImportFailure(int fileLine, int sourceLine, const QString& message)
{
    return TZib::AtLine(
        QStringLiteral("import, line %1 of the text file: %2").arg(fileLine).arg(message), sourceLine);
}

// Posts the record the last import appended to the dataset while it waits in insert state; a
// failure names its line of the file, and the record is given up.
void PostPending(TDataSet* dataSet, const TImportState::TPending& pending)
{
    if (pending.FileLine == 0 || dataSet->State() != dsInsert)
        return;
    try {
        InContext(
            [&](const QString& message) {
                return ImportFailure(pending.FileLine, pending.SourceLine, message);
            },
            [dataSet] { dataSet->CheckBrowseMode(); });
    } catch (...) {
        // The dataset's cancel events are the document's and may raise, so no scope guard here.
        try {
            dataSet->Cancel();
        } catch (...) {
        }
        throw;
    }
}

} // namespace

void TCard::FinishImport() noexcept
{
    for (const TImportState::TPending& pending : Import.TakeAllPending()) {
        auto* dataSet = qobject_cast<TDataSet*>(pending.DataSet.data());
        if (dataSet == nullptr)
            continue;
        try {
            PostPending(dataSet, pending);
        } catch (const EAbort&) {
        } catch (const Exception& error) {
            FZib->msg(error.Message());
            try {
                Ui().ShowError(error.Message());
            } catch (...) {
            }
        } catch (...) {
        }
    }
    Import.Commit([this](const Exception& error) {
        const QString text
            = QStringLiteral("import: the imported records could not be committed: ") + error.Message();
        FZib->msg(text);
        Ui().ShowError(text);
    });
}

void TCard::_import(TXmlNode* node)
{
    TDataSet* dataSet = ElementDataSet(*this, node, QStringLiteral("import: no text file is read"));
    if (dataSet == nullptr)
        return;
    TTextFileState& file = FZib->TextFile;

    std::vector<TLineField> values;
    const int lineNumber = file.CSVNO + 1;
    if (file.CSVNO >= file.CSV->Count())
        throw ERangeError(
            FZib->AtLine(QStringLiteral("import: the text file has no line %1").arg(lineNumber)));
    const TByteText line(file.CSV->Strings(file.CSVNO));
    ++file.CSVNO;
    const int sourceLine = FZib->CurrentLine();
    const auto where = [lineNumber, sourceLine](
                           const QString& message) { return ImportFailure(lineNumber, sourceLine, message); };

    // The fields of the line; false when the item is refused.
    const auto take = [&](const TItem& item, TField* field) {
        if (item.Pos < 1) {
            ReportError(FZib->AtLine(QStringLiteral("import: item \"%1\" has pos %2; positions start at 1")
                                         .arg(item.Field)
                                         .arg(item.Pos)));
            RunState.IsExit = true;
            return false;
        }
        if (field == nullptr)
            return true;
        const TFieldGroup group = GroupOf(field);
        QString text = line.Cut(int64_t(item.Pos) - 1, item.Size);
        if (IsNumberGroup(group) && (QStringView(text).trimmed().isEmpty() || text.contains(u'*')))
            text = group == TFieldGroup::Integer ? QStringLiteral("0") : QStringLiteral("0.0");
        if (!item.Format.isEmpty())
            text = FormatPicture(text,
                BuildPicture(item.Format, group == TFieldGroup::Text ? pmText : pmNumber),
                [this](const QString& lost) { FZib->msg(FZib->AtLine(QStringLiteral("import: ") + lost)); });
        SetLineField(values, field, text);
        return true;
    };
    bool refused = false;
    InContext(where, [&] {
        if (TImportState::TKnownItems* known = Import.KnownItems(node)) {
            const std::vector<TField*>& fields = known->FieldsIn(dataSet);
            for (size_t i = 0; i < known->Items.size(); ++i) {
                const TItem& item = known->Items[i];
                if (item.HasLine)
                    FZib->SetCurrentLine(item.Line);
                if (!take(item, fields[i])) {
                    refused = true;
                    return;
                }
            }
            return;
        }
        std::vector<TItem> items;
        bool plain = true;
        const QList<TXmlNode*> children = node->ChildNodes();
        for (TXmlNode* child : children) {
            if (!child->IsElement() || child->NodeName() != QLatin1String("item"))
                continue;
            TItem item;
            plain = ReadItem(*this, child, item) && plain;
            if (!take(item, item.Pos < 1 ? nullptr : dataSet->FindField(item.Field))) {
                refused = true;
                return;
            }
            items.push_back(std::move(item));
        }
        if (plain)
            Import.KeepItems(node, std::move(items));
    });
    if (refused)
        return;

    Import.Begin(dataSet->Connection());
    // The record of the line before is posted first, so that a failure names its own line.
    PostPending(dataSet, Import.TakePending(dataSet));
    InContext(where, [&] {
        // A line whose key is in the dataset already is passed over.
        QStringList keys;
        if (auto* table = qobject_cast<TTable*>(dataSet); table && FZib->FDriver != QLatin1String("DBX")) {
            const QString fields = ServerDriver() ? table->IndexFieldNames() : table->IndexFields();
            if (!fields.isEmpty())
                for (const QString& key : fields.split(u';'))
                    if (!key.trimmed().isEmpty())
                        keys << key.trimmed();
        }
        if (!keys.isEmpty()) {
            Value search = keys.size() == 1 ? Value() : Value::Array(0, int(keys.size()) - 1);
            for (int i = 0; i < keys.size(); ++i) {
                const TField* key = dataSet->FieldByName(keys[i]);
                const auto given = std::find_if(values.begin(), values.end(), [&](const TLineField& value) {
                    return value.Name.compare(keys[i], Qt::CaseInsensitive) == 0;
                });
                const QString text = given != values.end() ? given->Text : MissingKey;
                if (keys.size() == 1)
                    search = KeyValue(key, text);
                else
                    search.Element(i) = KeyValue(key, text);
            }
            if (dataSet->Locate(keys.join(u';'), search))
                return;
        }

        // The new record stays in insert state: the next import, or the end of the run, posts it.
        dataSet->Append();
        try {
            WriteFields(dataSet, values);
        } catch (...) {
            // A line that fails leaves no half-written record behind. The dataset's cancel events
            // are the document's and may raise, so no scope guard here.
            try {
                dataSet->Cancel();
            } catch (...) {
            }
            throw;
        }
        Import.Appended(dataSet, lineNumber, sourceLine);
    });
}

void TCard::_export(TXmlNode* node)
{
    TDataSet* dataSet = ElementDataSet(*this, node, QStringLiteral("export: no text file is written"));
    if (dataSet == nullptr)
        return;
    TTextFileState& file = FZib->TextFile;

    const int lineNumber = file.CSV->Count() + 1;
    const auto where = [this, lineNumber](const QString& message) {
        return FZib->AtLine(
            QStringLiteral("export, line %1 of the text file: %2").arg(lineNumber).arg(message));
    };
    InContext(where, [&] {
        TByteText line(QString(LineBytes, u' '));
        const QList<TXmlNode*> children = node->ChildNodes();
        for (TXmlNode* child : children) {
            if (!child->IsElement())
                continue;
            TItem item;
            ReadItem(*this, child, item);
            if (item.Pos < 1 || int64_t(item.Pos) + std::max(item.Size, 0) > MaxItemEnd) {
                ReportError(FZib->AtLine(item.Pos < 1
                        ? QStringLiteral("export: item \"%1\" has pos %2; positions start at 1")
                              .arg(item.Field)
                              .arg(item.Pos)
                        : QStringLiteral("export: item \"%1\" reaches past byte %2")
                              .arg(item.Field)
                              .arg(MaxItemEnd)));
                RunState.IsExit = true;
                return;
            }
            TField* field = dataSet->FindField(item.Field);
            if (field == nullptr)
                continue;
            const TFieldGroup group = GroupOf(field);
            QString text = field->AsString();
            if (!item.Format.isEmpty()) {
                if (group == TFieldGroup::Integer)
                    text = FormatFloat(item.Format, double(field->AsLargeInt()));
                else if (field->DataType() == ftCurrency || field->DataType() == ftBCD)
                    text = FormatCurr(item.Format, field->AsCurrency());
                else if (group == TFieldGroup::Floating)
                    text = FormatFloat(item.Format, field->AsFloat());
            }
            TByteText value(text);
            if (IsNumberGroup(group)) {
                // Numbers stand right-aligned in their width, or as asterisks when they do not fit.
                const int shift = item.Size - value.Bytes();
                if (shift < 0)
                    line.Replace(item.Pos - 1, TByteText(QString(std::max(item.Size, 0), u'*')));
                else
                    line.Replace(item.Pos - 1 + shift, value);
                continue;
            }
            // A text wider than its size is cut there, so that it cannot run into the next fields.
            if (item.Size > 0 && value.Bytes() > item.Size)
                value = TByteText(value.Cut(0, item.Size));
            line.Replace(item.Pos - 1, value);
        }
        file.CSV->Add(line.Text());
    });
}

} // namespace Tarquil
