/*
 * Loads an XML document of cards, starts one card per level that has any, and owns what the cards
 * share: evaluator, data module, pictures and dataset lists. Loading only records a parse error;
 * Run reports it when there is no document element, and otherwise ScanCards fills the deck and
 * runs the start card. The other methods serve running cards with line-keyed messages, default
 * names, other runtimes by address and pictures for the viewer. ReleaseData cuts the dataset lists
 * back, and both reloading and destruction go through it before the cards disappear.
 */
#include "myzib.h"

#include "buildlog.h"
#include "card.h"
#include "expr/builtins.h"
#include "expr/myexp.h"
#include "expr/mysys.h"
#include "forms/myHtm.h"
#include "interpolation_p.h"
#include "logsink.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/net/transfer.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/sheet/sheetoutput.h"
#include "platform/ui/uiservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>

namespace Tarquil {

// ---------------------------------------------------------------- TDeck

TDeck::TDeck(TZib* zib)
    : FZib(zib)
{
}

TDeck::~TDeck()
{
    Clear();
}

// The deck owns the card. The returned pointer survives later additions, since the vector moves
// only the unique_ptr, and ends with Clear or the deck. Names are not checked for duplicates.
TCard* TDeck::Add(const QString& name)
{
    FDeck.push_back(std::make_unique<TCard>(this));
    TCard* card = FDeck.back().get();
    card->FName = name;
    return card;
}

void TDeck::Clear()
{
    // Destroys the cards one by one, newest first, an order that vector::clear does not promise.
    while (!FDeck.empty())
        FDeck.pop_back();
}

// Searches from the end, so of several cards whose names fold to the same key the one added last
// is found; -1 when there is none.
int TDeck::IndexOf(const QString& name) const
{
    QString key = TParser::UpperName(name);
    for (int i = Count() - 1; i >= 0; --i)
        if (TParser::UpperName(FDeck[size_t(i)]->FName) == key)
            return i;
    return -1;
}

TCard* TDeck::Card(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("Index out of range"));
    return FDeck[size_t(index)].get();
}

// ---------------------------------------------------------------- TZib

TZib::TZib(TComponent* owner)
    : TComponent(owner)
{
    FDeck = std::make_unique<TDeck>(this);
    FInterpolation = std::make_unique<TInterpolationCache>();
    // Without a screen FDpi keeps its initial value.
    if (auto* screen = QGuiApplication::primaryScreen())
        FDpi = qRound(screen->logicalDotsPerInch());
    FDM = new TDM(this);
    FImages = new TJPEGImageList();
    FInputStream.setBuffer(&FInputData);
    FEvaluator = new TParser(this);
    // The evaluator is handed the data module and the address of DataSets, so FDM has to exist by
    // now and the destructor deletes the evaluator before it.
    FEvaluator->SetDM(FDM);
    FEvaluator->SetDataSets(&DataSets);
    RegisterBuiltins(*FEvaluator);
    FEvaluator->SetVar(QStringLiteral("username"), Value(Settings().Values(QStringLiteral("USERNAME"))));
    FEvaluator->SetVar(QStringLiteral("password"), Value(Settings().Values(QStringLiteral("PASSWORD"))));
}

TZib::~TZib()
{
    // Comes first because ReleaseData looks up the living objects under FDM and walks the lists.
    // It also switches off the handlers that lead into the cards, which are destroyed only later.
    ReleaseData(0, 0, 0, true);
    delete FEvaluator;
    FEvaluator = nullptr;
    FZibes.clear();
    delete FImages;
    FImages = nullptr;
    delete FDM;
    FDM = nullptr;
    FDeck.reset();
    FHtmForm.reset();
    Sheet.Excelid.reset();
}

// Builds the form on the first call and returns the same viewer afterwards. The scale relates 96
// dots per inch to the screen: an FDpi of 120 gives 0.8, and an unusable FDpi of 0 or less gives
// 1.0. The picture callback captures this runtime, which owns the form.
THtmlViewer* TZib::Viewer()
{
    if (!FHtmForm) {
        FHtmForm = std::make_unique<THtmForm>();
        THtmlViewer* viewer = FHtmForm->Viewer.get();
        viewer->PrintScale = FDpi > 0 ? 96.0 / FDpi : 1.0;
        viewer->OnImageRequest = [this](const QString& source) { return ViewerImage(source); };
    }
    return FHtmForm->Viewer.get();
}

// A parse error is stored for ReportLoadError, not thrown. Unlike LoadFromStream, this keeps the
// deck and its data, so cards scanned later are added to those already there.
void TZib::LoadFromString(const QString& text)
{
    FLoadError.clear();
    FDefaultNames.clear();
    try {
        FXML.LoadFromString(text);
    } catch (const EXmlParseError& error) {
        FLoadError = error.Reason();
        FLoadLine = error.Line();
        FLoadColumn = error.Column();
    }
}

void TZib::LoadFromStream(QIODevice& stream)
{
    // A new deck: the data the old cards opened carries handlers that point at them, so it goes
    // first (pending edits posted, events off).
    if (FDeck->Count() > 0)
        ReleaseData(0, 0, 0, true);
    FDeck = std::make_unique<TDeck>(this);
    FLoadError.clear();
    // The names are keyed by node address. A node of the new document may land on an old address
    // and would then inherit a name that is not its own.
    FDefaultNames.clear();
    try {
        FXML.LoadFromStream(stream);
    } catch (const EXmlParseError& error) {
        FLoadError = error.Reason();
        FLoadLine = error.Line();
        FLoadColumn = error.Column();
    }
}

// Finds a file whose path was written with backslashes or in another letter case. A path that
// exists as written is returned at once; otherwise each part is tried exactly, then against the
// directory's entries without regard to case. With "data/cards.xml" on disk, "Data\Cards.XML"
// becomes "data/cards.xml". A part without a match stays as written, so opening the result fails
// in the caller, not here.
QString ResolvePath(const QString& fileName)
{
    QString path = QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString resolved = absolute ? QStringLiteral("/") : QString();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString candidate = resolved + part;
        if (!QFileInfo::exists(candidate)) {
            QDir dir(resolved.isEmpty() ? QStringLiteral(".") : resolved);
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString& entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    candidate = resolved + entry;
                    break;
                }
            }
        }
        resolved = candidate + QLatin1Char('/');
    }
    // Each round leaves a slash at the end for the next part; the last one is dropped.
    resolved.chop(1);
    return resolved;
}

// A file that cannot be opened throws, with the name as the caller wrote it; a file that opens but
// does not parse only leaves FLoadError set.
void TZib::LoadFromFile(const QString& fileName)
{
    QFile file(ResolvePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

void TZib::ReportLoadError()
{
    QString text = QStringLiteral("the document is empty or not well-formed");
    if (!FLoadError.isEmpty())
        text += QStringLiteral(" (line %1, column %2: %3)")
                    .arg(Value(FLoadLine).AsString(), Value(FLoadColumn).AsString(), FLoadError);
    WriteLogLine(text);
    Ui().ShowError(text);
}

QString TZib::Run()
{
    TXmlNode* root = FXML.DocumentElement();
    if (root == nullptr) {
        ReportLoadError();
        return HTML;
    }
    ScanCards(root);
    return HTML;
}

// Adds the cards and templates of one level to the deck, then runs that level's start card. Other
// elements are scanned recursively, and a start card found inside them runs at once, before the
// one chosen here. With ids "a" and "b" card "a" starts; with "a", none, "b", none the fourth card
// does. Templates are never chosen.
void TZib::ScanCards(TXmlNode* node)
{
    static const QString cardName = QStringLiteral("card");
    static const QString templateName = QStringLiteral("template");
    static const QString idName = QStringLiteral("id");
    TCard* first = nullptr;
    TCard* lastWithoutId = nullptr;
    const QList<TXmlNode*> children = node->ChildNodes();
    for (int i = 0; i < children.size(); ++i) {
        TXmlNode* child = children[i];
        if (!child->IsElement())
            continue;
        const QString& name = child->NodeName();
        if (name == cardName) {
            QString id = child->GetAttribute(idName);
            TCard* card = FDeck->Add(id.isNull() ? QString("") : id);
            card->AssignCardNode(child);
            if (first == nullptr)
                first = card;
            if (id.isEmpty())
                lastWithoutId = card;
        } else if (name == templateName) {
            // The position counts all child nodes of this level, including the skipped ones that
            // are not elements. With several templates the last position stays.
            Template = i;
            TCard* card = FDeck->Add(templateName);
            card->AssignCardNode(child);
        } else {
            ScanCards(child);
        }
    }
    // When some cards lack an id, the last of them starts, as stored documents expect.
    TCard* selected = lastWithoutId != nullptr ? lastWithoutId : first;
    if (selected != nullptr) {
        selected->FMyStyle = FFormStyle;
        // The start card makes its own window.
        selected->Form.NEO = nullptr;
        selected->Run(nullptr);
    }
}

// Zero-padded to six digits, so that keys of ordinary line numbers sort as text in numeric order:
// 42 gives "000042", -7 gives "-000007". The wider type lets the smallest int be negated without
// overflow.
QString TZib::LineKey(int line)
{
    int64_t number = line;
    bool negative = number < 0;
    QString digits = Value(negative ? -number : number).AsString().rightJustified(6, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString TZib::AtLine(const QString& message, int line)
{
    return message + QStringLiteral(" (line ") + Value(line).AsString() + QLatin1Char(')');
}

void TZib::msg(const QString& text)
{
    QString key = LineKey(fCurrentLine);
    WriteLogLine(key + QLatin1Char('=') + text);
    // The log gets every message, but the list keeps only the first for each line: a key already
    // present is left alone.
    if (FLogMessage != nullptr && FLogMessage->IndexOfName(key) < 0)
        FLogMessage->Add(key + QLatin1Char('=') + text);
}

void TZib::NoteShown(const QString& text)
{
    if (FBuildLog != nullptr)
        FBuildLog->Shown(text);
}

void TZib::TakeSettings()
{
    FDriver = Settings().Values(QStringLiteral("DRIVER"));
    Setup.FontName = Settings().Values(QStringLiteral("FONTNAME"));
    // Start-up always writes a size; without one the runtime keeps its own.
    const QString fontSize = Settings().Values(QStringLiteral("FONTSIZE"));
    if (!fontSize.isEmpty())
        Setup.FontSize = StrToInt(fontSize);
}

// Numbers elements in the order they are first asked for: "A1", "A2" and so on. Asking again for
// the same element gives the same name until the next load clears the table. Entries are never
// removed singly, so size plus one is always an unused number.
QString TZib::DefaultName(const TXmlNode* element)
{
    auto found = FDefaultNames.constFind(element);
    if (found == FDefaultNames.constEnd())
        found = FDefaultNames.insert(element, int(FDefaultNames.size()) + 1);
    return QLatin1Char('A') + Value(*found).AsString();
}

void TZib::AddZib(const QString& href, TZib* zib)
{
    FZibes.append({ href, QPointer<TZib>(zib) });
}

// Entries hold a QPointer, which turns null when its runtime is destroyed. Such entries stay in
// the list but are passed over, so a later one with the same address can still be found.
TZib* TZib::FindZib(const QString& href) const
{
    for (const auto& entry : FZibes)
        if (entry.first.compare(href, Qt::CaseInsensitive) == 0 && entry.second)
            return entry.second;
    return nullptr;
}

// ---------------------------------------------------------------- pictures

namespace {

// The extension of a file name or address with its dot, as written.
QString ExtractFileExt(const QString& name)
{
    // Stops at the first separator from the right, so a dot in a directory name does not count:
    // "x/pic.JPG" gives ".JPG", "a.b/c" gives an empty string.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        QChar c = name[i];
        if (c == QLatin1Char('.'))
            return name.mid(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            break;
    }
    return QString();
}

} // namespace

// Serves a picture either from FImages, when the address contains "::" and a number, or by
// download. `stream` is set only on success, so the caller must initialise it. It points to the
// member buffer, whose content the next successful request replaces.
void TZib::ViewerImageRequest(QObject* /*sender*/, const QString& src, QIODevice*& stream) noexcept
{
    auto hand = [&](const QByteArray& jpeg) {
        // FInputStream works directly on FInputData, and a QBuffer must not have its array changed
        // while open; hence close, assign, open.
        FInputStream.close();
        FInputData = jpeg;
        FInputStream.open(QIODevice::ReadOnly);
        stream = &FInputStream;
    };
    try {
        qsizetype mark = src.indexOf(QLatin1String("::"));
        if (mark >= 0) {
            // "x::12.jpg" gives "12" and so the entry at index 11, as the numbers in addresses
            // start at 1. The digits are checked by hand because toInt would also take a sign or
            // blanks; toInt itself then rejects a number too large for int.
            QString digits = src.mid(mark + 2);
            qsizetype dot = digits.indexOf(QLatin1Char('.'));
            if (dot >= 0)
                digits.truncate(dot);
            bool ok = !digits.isEmpty();
            for (QChar c : digits)
                ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            int number = ok ? digits.toInt(&ok) : 0;
            if (ok && number >= 1 && number <= FImages->Count())
                hand(FImages->Data(number - 1));
            return;
        }
        QByteArray data;
        QBuffer temp(&data);
        temp.open(QIODevice::WriteOnly);
        if (!DownloadToStream(src, temp))
            return;
        // The extension decides, not the content. A bitmap is converted to JPEG because
        // ViewerImage decodes whatever arrives as "JPG"; other extensions show no picture.
        QString ext = ExtractFileExt(src).toUpper();
        if (ext == QLatin1String(".BMP")) {
            QImage bitmap;
            if (!bitmap.loadFromData(data, "BMP"))
                return;
            TJPEGImage jpeg;
            jpeg.Assign(bitmap);
            hand(jpeg.Data());
        } else if (ext == QLatin1String(".JPG")) {
            TJPEGImage jpeg;
            jpeg.LoadFromData(data);
            hand(jpeg.Data());
        }
    } catch (...) {
        // A picture that cannot be had shows none.
    }
}

QImage TZib::ViewerImage(const QString& src) noexcept
{
    try {
        QIODevice* stream = nullptr;
        ViewerImageRequest(this, src, stream);
        if (stream == nullptr)
            return QImage();
        // Decodes from FInputData itself; the stream pointer only tells that a picture was
        // delivered.
        return QImage::fromData(FInputData, "JPG");
    } catch (...) {
        return QImage();
    }
}

// ---------------------------------------------------------------- data release

void TZib::SwitchOffEvents(const QList<QObject*>& objects) noexcept
{
    // Clears the handlers by type; other objects and null entries pass through unchanged. The
    // objects must be alive, since the cast reads them. An event newly added to one of these three
    // classes needs its line here, or it can still fire during release.
    for (QObject* object : objects) {
        if (auto* dataSet = qobject_cast<TDataSet*>(object)) {
            for (TDataSetNotifyEvent* event :
                { &dataSet->BeforeOpen, &dataSet->AfterOpen, &dataSet->BeforeClose, &dataSet->AfterClose,
                    &dataSet->BeforeInsert, &dataSet->AfterInsert, &dataSet->BeforeEdit, &dataSet->AfterEdit,
                    &dataSet->BeforePost, &dataSet->AfterPost, &dataSet->BeforeCancel, &dataSet->AfterCancel,
                    &dataSet->BeforeDelete, &dataSet->AfterDelete, &dataSet->BeforeScroll,
                    &dataSet->AfterScroll, &dataSet->BeforeRefresh, &dataSet->AfterRefresh,
                    &dataSet->OnNewRecord, &dataSet->OnCalcFields })
                *event = nullptr;
            dataSet->OnPostError = nullptr;
            dataSet->OnDeleteError = nullptr;
            dataSet->OnEditError = nullptr;
        } else if (auto* field = qobject_cast<TField*>(object)) {
            field->OnValidate = nullptr;
            field->OnChange = nullptr;
        } else if (auto* source = qobject_cast<TDataSource*>(object)) {
            source->OnStateChange = nullptr;
            source->OnDataChange = nullptr;
            source->OnUpdateData = nullptr;
        }
    }
}

// Cuts the lists back to the given lengths: with srcPos 2, the data sources from index 2 on go and
// the first two stay. Luq runs parallel to Lup and shares lupPos. `tearDown` extends the switching
// off and the posting of edits to everything under FDM, while freeing still follows the list
// positions.
void TZib::ReleaseData(int srcPos, int lnkPos, int lupPos, bool tearDown, bool showErrors) noexcept
{
    try {
        // Only objects still alive under the data module are touched.
        QSet<QObject*> live;
        if (FDM != nullptr)
            for (QObject* object : FDM->findChildren<QObject*>())
                live.insert(object);
        // The lists hold plain pointers that may outlive their objects. Looking up the address
        // does not read the object, so this test has to precede any other use of an entry.
        auto alive = [&](QObject* object) { return object != nullptr && live.contains(object); };
        srcPos = qMax(0, srcPos);
        lnkPos = qMax(0, lnkPos);
        lupPos = qMax(0, lupPos);

        // What goes: the entries past the given lengths, and on tear-down everything.
        QList<QObject*> going;
        for (int i = srcPos; i < DataSources.Count(); ++i)
            going.append(DataSources.Objects(i));
        for (int i = lnkPos; i < DataSets.Count(); ++i)
            going.append(DataSets.Objects(i));
        for (int i = lupPos; i < Lup.Count(); ++i) {
            going.append(Lup.Objects(i));
            if (i < Luq.Count())
                going.append(Luq.Objects(i));
        }
        QList<QObject*> switchOff;
        if (tearDown) {
            switchOff = live.values();
        } else {
            for (QObject* object : going) {
                if (!alive(object))
                    continue;
                switchOff.append(object);
                // Children are destroyed with their parent, so their handlers have to be silent as
                // well.
                switchOff.append(object->findChildren<QObject*>());
            }
        }
        // Events off before anything is posted or freed: no document block runs on a runtime
        // being taken apart.
        SwitchOffEvents(switchOff);

        // Pending edits are kept, whatever kind of dataset holds them.
        QList<TDataSet*> pending;
        for (QObject* object : switchOff)
            if (auto* dataSet = qobject_cast<TDataSet*>(object); dataSet && alive(dataSet))
                if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
                    pending.append(dataSet);
        for (TDataSet* dataSet : pending) {
            // A failed post must not stop the release: the error is logged, shown if asked for,
            // and the edit is cancelled so that the dataset leaves its edit state. Showing and
            // cancelling have their own catch blocks, so a failure in one does not prevent the
            // next step or the remaining datasets.
            try {
                dataSet->Post();
            } catch (const Exception& error) {
                QString text = QStringLiteral("%1: %2").arg(dataSet->Name(), error.Message());
                WriteLogLine(text);
                try {
                    if (showErrors)
                        Ui().ShowError(text);
                } catch (...) {
                }
                try {
                    dataSet->Cancel();
                } catch (...) {
                }
            }
        }

        // `live` is a snapshot and still contains objects deleted since. This set records them, so
        // an object that stands in two lists, or is a child of one already released, is not freed
        // twice.
        QSet<QObject*> freed;
        auto release = [&](QObject* object) {
            if (!alive(object) || freed.contains(object))
                return;
            freed.insert(object);
            // Children and fields are noted before the object goes, as it cannot be asked for them
            // afterwards.
            for (QObject* inner : object->findChildren<QObject*>())
                freed.insert(inner);
            if (auto* dataSet = qobject_cast<TDataSet*>(object)) {
                for (int f = 0; f < dataSet->FieldCount(); ++f)
                    freed.insert(dataSet->Fields(f));
                FreeDataSet(dataSet);
                return;
            }
            delete object;
        };
        // Runs backwards so that deleting an entry does not shift those still to be visited.
        for (int i = DataSources.Count() - 1; i >= srcPos; --i) {
            release(DataSources.Objects(i));
            DataSources.Delete(i);
        }
        for (int i = DataSets.Count() - 1; i >= lnkPos; --i) {
            release(DataSets.Objects(i));
            DataSets.Delete(i);
        }
        for (int i = Lup.Count() - 1; i >= lupPos; --i) {
            // Luq may be shorter than Lup. With three entries in Lup, two in Luq and lupPos 1,
            // index 2 releases only from Lup and index 1 from both, Luq's object first.
            if (i < Luq.Count()) {
                release(Luq.Objects(i));
                Luq.Delete(i);
            }
            release(Lup.Objects(i));
            Lup.Delete(i);
        }
    } catch (...) {
        // Reached from a noexcept function that destructors call, so the failure is logged and
        // goes no further.
        WriteLogLine(QStringLiteral("the runtime's datasets could not all be released"));
    }
}

} // namespace Tarquil
