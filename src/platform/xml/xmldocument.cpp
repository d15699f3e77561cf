#include "xmldocument.h"

#include "xmldecode_p.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <functional>
#include <new>
#include <vector>

namespace Tarquil {

namespace {

// Gives nodes without a name of their own a fixed one. The strings are static because a reference
// is returned. NewNode never asks for an element's name here.
const QString& TypeName(TXmlNodeType type)
{
    static const QString document = QStringLiteral("#document");
    static const QString text = QStringLiteral("#text");
    static const QString cdata = QStringLiteral("#cdata-section");
    static const QString comment = QStringLiteral("#comment");
    switch (type) {
    case TXmlNodeType::Document:
        return document;
    case TXmlNodeType::Text:
        return text;
    case TXmlNodeType::CData:
        return cdata;
    case TXmlNodeType::Comment:
    case TXmlNodeType::Element:
        break;
    }
    return comment;
}

// True for an empty string too. It tests just the four characters XML counts as white space, so a
// no-break space is content.
bool IsXmlSpace(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u != ' ' && u != '\t' && u != '\n' && u != '\r')
            return false;
    }
    return true;
}

// Line and column of character offsets, counted forward as the parse moves on. CR LF, CR and LF each
// end a line, as the XML reader counts them.
class TLineCursor {
public:
    explicit TLineCursor(const QString& text)
        : FText(text)
    {
    }

    void Locate(qsizetype offset, int& line, int& column)
    {
        // Offsets outside the text are clamped, which keeps the scan within bounds.
        offset = qBound<qsizetype>(0, offset, FText.size());
        // An offset behind the last one restarts the count from the top; going forward, each
        // character is scanned once.
        if (offset < FOffset) {
            FOffset = 0;
            FLine = 1;
            FLineStart = 0;
        }
        const QChar* data = FText.constData();
        for (qsizetype i = FOffset; i < offset; ++i) {
            const char16_t c = data[i].unicode();
            if (c == '\r' || (c == '\n' && (i == 0 || data[i - 1].unicode() != '\r'))) {
                ++FLine;
                FLineStart = i + 1;
            } else if (c == '\n') {
                FLineStart = i + 1;
            }
        }
        FOffset = offset;
        line = FLine;
        column = int(offset - FLineStart + 1);
    }

private:
    // A reference, so the text must outlive the cursor.
    const QString& FText;
    qsizetype FOffset = 0;
    int FLine = 1;
    qsizetype FLineStart = 0;
};

// Element and attribute names repeat all through a document: each distinct name is held once and
// the nodes share it.
class TNameTable {
public:
    const QString& Intern(QStringView name)
    {
        if (2 * (FCount + 1) > qsizetype(FSlots.size()))
            Grow();
        const size_t mask = FSlots.size() - 1;
        for (size_t i = qHash(name) & mask;; i = (i + 1) & mask) {
            QString& slot = FSlots[i];
            if (slot.isNull()) {
                slot = name.toString();
                ++FCount;
                return slot;
            }
            if (slot == name)
                return slot;
        }
    }

private:
    void Grow()
    {
        std::vector<QString> old(FSlots.empty() ? 64 : 2 * FSlots.size());
        old.swap(FSlots);
        const size_t mask = FSlots.size() - 1;
        for (QString& name : old) {
            if (name.isNull())
                continue;
            size_t i = qHash(name) & mask;
            while (!FSlots[i].isNull())
                i = (i + 1) & mask;
            FSlots[i] = std::move(name);
        }
    }

    std::vector<QString> FSlots; // a power of two in size, at most half full; null is free
    qsizetype FCount = 0;
};

} // namespace

// Builds a document's tree from the reader's tokens, without recursion.
class TXmlBuilder {
public:
    TXmlBuilder(TXmlDocument& document, const QString& text)
        : FDocument(document)
        , FText(text)
        , FCursor(text)
        , FParent(document.DocumentNode())
    {
    }

    void Run()
    {
        CheckAttributeCounts();
        QXmlStreamReader reader(FText);
        // Prefixes are kept as part of the names and xmlns attributes stay in their place.
        reader.setNamespaceProcessing(false);
        for (;;) {
            const qint64 before = reader.characterOffset();
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                FlushText();
                StartElement(reader, before);
                break;
            case QXmlStreamReader::EndElement:
                FlushText();
                FParent = FParent->ParentNode();
                --FDepth;
                break;
            case QXmlStreamReader::Characters:
                if (reader.isCDATA()) {
                    FlushText();
                    AddLeaf(TXmlNodeType::CData, reader.text().toString(), before);
                } else {
                    if (FPending.isEmpty())
                        FPendingStart = before;
                    Spend(reader.text().size(), before);
                    FPending += reader.text();
                }
                break;
            case QXmlStreamReader::Comment:
                FlushText();
                AddLeaf(TXmlNodeType::Comment, reader.text().toString(), before);
                break;
            case QXmlStreamReader::EntityReference:
                Fail(QStringLiteral("The entity \"%1\" cannot be resolved: external entities are not loaded")
                         .arg(reader.name().toString()),
                    before);
                break;
            case QXmlStreamReader::Invalid:
                throw EXmlParseError(
                    reader.errorString(), int(reader.lineNumber()), int(reader.columnNumber() + 1));
            case QXmlStreamReader::EndDocument:
                FlushText();
                return;
            case QXmlStreamReader::DTD:
                CheckEntities(reader, before);
                break;
            case QXmlStreamReader::NoToken:
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::ProcessingInstruction:
                FlushText();
                break;
            }
        }
    }

private:
    void StartElement(const QXmlStreamReader& reader, qint64 before)
    {
        // The reader stands after the start tag; its "<" is the last one before (a raw "<" cannot
        // occur inside an attribute value).
        const qint64 end = reader.characterOffset();
        qsizetype start = end > 0 ? FText.lastIndexOf(u'<', qMin<qsizetype>(end - 1, FText.size() - 1)) : -1;
        if (start < 0)
            start = before;
        if (++FDepth > TXmlDocument::MaxDepth)
            Fail(QStringLiteral("Elements are nested more than %1 levels deep").arg(TXmlDocument::MaxDepth),
                start);
        TXmlNode* node = FDocument.NewNode(TXmlNodeType::Element, FNames.Intern(reader.qualifiedName()));
        FCursor.Locate(start, node->FLine, node->FColumn);
        const QXmlStreamAttributes attributes = reader.attributes();
        node->FAttributes.reserve(attributes.size());
        for (const QXmlStreamAttribute& attribute : attributes) {
            Spend(attribute.value().size(), start);
            QString value = attribute.value().toString();
            if (value.isNull())
                value = QStringLiteral("");
            node->FAttributes.append(
                TXmlAttribute { FNames.Intern(attribute.qualifiedName()), std::move(value) });
        }
        Attach(node);
        FParent = node;
    }

    // The reader compares each attribute of a start tag with every one before it, before it hands the
    // tag over: a tag with too many attributes is refused before the reader sees it. Counted here
    // are the "=" outside quotes in each start tag; markup that entities bring is held short by the
    // reader's own expansion limit.
    void CheckAttributeCounts()
    {
        const qsizetype n = FText.size();
        const auto skipPast = [&](QStringView end, qsizetype from) {
            const qsizetype at = FText.indexOf(end, from);
            return at < 0 ? n : at + end.size();
        };
        for (qsizetype i = FText.indexOf(u'<'); i >= 0 && i < n; i = FText.indexOf(u'<', i)) {
            const QStringView rest = QStringView(FText).mid(i);
            if (rest.startsWith(u"<!--")) {
                i = skipPast(u"-->", i + 4);
            } else if (rest.startsWith(u"<![CDATA[")) {
                i = skipPast(u"]]>", i + 9);
            } else if (rest.startsWith(u"<?")) {
                i = skipPast(u"?>", i + 2);
            } else if (rest.startsWith(u"<!")) {
                i = DeclarationEnd(i + 2);
            } else {
                int count = 0;
                QChar quote;
                qsizetype j = i + 1;
                for (; j < n; ++j) {
                    const QChar c = FText.at(j);
                    if (!quote.isNull()) {
                        if (c == quote)
                            quote = QChar();
                    } else if (c == u'"' || c == u'\'') {
                        quote = c;
                    } else if (c == u'=') {
                        if (++count > TXmlDocument::MaxAttributes)
                            Fail(QStringLiteral("An element has more than %1 attributes")
                                     .arg(TXmlDocument::MaxAttributes),
                                i);
                    } else if (c == u'>' || c == u'<') {
                        break;
                    }
                }
                i = j;
            }
        }
    }

    // Where a "<!" declaration that starts before `from` ends: after its ">", past quoted texts,
    // comments, processing instructions and a bracketed internal subset.
    qsizetype DeclarationEnd(qsizetype from) const
    {
        const qsizetype n = FText.size();
        int depth = 0;
        for (qsizetype j = from; j < n; ++j) {
            const QChar c = FText.at(j);
            const QStringView rest = QStringView(FText).mid(j);
            qsizetype end = -1;
            if (c == u'"' || c == u'\'')
                end = FText.indexOf(c, j + 1);
            else if (rest.startsWith(u"<!--"))
                end = FText.indexOf(QLatin1String("-->"), j + 4) + 2;
            else if (rest.startsWith(u"<?"))
                end = FText.indexOf(QLatin1String("?>"), j + 2) + 1;
            else if (c == u'[')
                ++depth;
            else if (c == u']')
                --depth;
            else if (c == u'>' && depth <= 0)
                return j + 1;
            else
                continue;
            if (c == u'[' || c == u']')
                continue;
            if (end < j)
                return n;
            j = end;
        }
        return n;
    }

    // The reader expands a whole run of text before it hands it over, so the text that declared
    // entities would expand to is added up from the references before the body is read.
    void CheckEntities(const QXmlStreamReader& reader, qint64 offset)
    {
        const QXmlStreamEntityDeclarations declarations = reader.entityDeclarations();
        if (declarations.isEmpty())
            return;
        QHash<QString, QString> values;
        for (const QXmlStreamEntityDeclaration& declaration : declarations) {
            if (!declaration.systemId().isEmpty() || !declaration.publicId().isEmpty())
                Fail(QStringLiteral("The external entity \"%1\" is not supported")
                         .arg(declaration.name().toString()),
                    offset);
            values.insert(declaration.name().toString(), declaration.value().toString());
        }
        QHash<QString, qint64> lengths;
        // One more than allowed, so reaching it means "too much". Capping sums here also keeps
        // them from overflowing when entities multiply each other.
        const qint64 limit = TXmlDocument::MaxSize + 1;
        // Expanded length of one entity, each worked out once. An entity met again while its own
        // length is being worked out refers to itself: it counts as over the limit.
        std::function<qint64(const QString&, int)> expanded = [&](const QString& name, int depth) -> qint64 {
            const auto known = lengths.constFind(name);
            if (known != lengths.constEnd())
                return *known;
            if (depth > MaxEntityDepth)
                Fail(QStringLiteral("Entities are nested more than %1 levels deep").arg(MaxEntityDepth),
                    offset);
            // Entered before the references are followed, so a cycle finds this value and stops
            // instead of recursing forever.
            lengths.insert(name, limit);
            const QString value = values.value(name);
            // The characters of the references count as well: with a 10-character "a", the value
            // "&a;&a;" comes to 6 + 10 + 10 = 26.
            qint64 length = value.size();
            ForEachReference(value, 0, [&](const QString& inner) {
                // Names not declared in the DTD, such as the built-in amp, add nothing.
                if (values.contains(inner))
                    length = qMin(limit, length + expanded(inner, depth + 1));
            });
            lengths.insert(name, length);
            return length;
        };
        qint64 total = 0;
        // The scan begins behind the DTD, so a declared entity costs something only where the body
        // refers to it.
        ForEachReference(FText, reader.characterOffset(), [&](const QString& name) {
            if (values.contains(name))
                total = qMin(limit, total + expanded(name, 0));
        });
        if (total >= limit)
            Fail(QStringLiteral("The document expands to more than %1 MiB of text")
                     .arg(TXmlDocument::MaxSize / (1024 * 1024)),
                offset);
    }

    // Calls visit with the name in each "&name;", skipping character references such as "&#65;"
    // and names over 255 characters. The search resumes just behind the "&", not behind the ";",
    // so in "&x &a;" the odd "x &a" is visited first and "a" is still found.
    template <typename Visit> static void ForEachReference(const QString& text, qsizetype from, Visit visit)
    {
        for (qsizetype at = text.indexOf(u'&', from); at >= 0; at = text.indexOf(u'&', at + 1)) {
            const qsizetype end = text.indexOf(u';', at + 1);
            if (end < 0)
                return;
            if (end - at <= 256 && text.at(at + 1) != u'#')
                visit(text.mid(at + 1, end - at - 1));
        }
    }

    void AddLeaf(TXmlNodeType type, QString value, qint64 start)
    {
        // Charged before the node is made. Plain text is charged in Run while it is collected,
        // which is why FlushText doesn't call Spend.
        Spend(value.size(), start);
        TXmlNode* node = FDocument.NewNode(type, QString());
        node->FValue = std::move(value);
        FCursor.Locate(start, node->FLine, node->FColumn);
        Attach(node);
    }

    void FlushText()
    {
        if (FPending.isEmpty())
            return;
        if (!IsXmlSpace(FPending)) {
            TXmlNode* node = FDocument.NewNode(TXmlNodeType::Text, QString());
            // A copy of its own, so that the pending buffer keeps its room for the next run.
            node->FValue = QString(FPending.constData(), FPending.size());
            FCursor.Locate(FPendingStart, node->FLine, node->FColumn);
            Attach(node);
        }
        FPending.resize(0);
    }

    // Sets both directions of the link, which must agree. These pointers don't own the node; the
    // document does.
    void Attach(TXmlNode* node)
    {
        node->FParent = FParent;
        FParent->FChildren.append(node);
    }

    // Entities can make a small input expand into a huge tree; the expanded text is held to the
    // input limit.
    void Spend(qsizetype characters, qint64 offset)
    {
        // A running total for the whole document: text, CDATA, comments and attribute values. A
        // total of exactly MaxSize still passes.
        FSpent += characters;
        if (FSpent > TXmlDocument::MaxSize)
            Fail(QStringLiteral("The document expands to more than %1 MiB of text")
                     .arg(TXmlDocument::MaxSize / (1024 * 1024)),
                offset);
    }

    [[noreturn]] void Fail(const QString& reason, qint64 offset)
    {
        int line = 0;
        int column = 0;
        FCursor.Locate(offset, line, column);
        throw EXmlParseError(reason, line, column);
    }

    static constexpr int MaxEntityDepth = 256;

    TXmlDocument& FDocument;
    const QString& FText;
    TLineCursor FCursor;
    TXmlNode* FParent;
    int FDepth = 0;
    qint64 FSpent = 0;
    QString FPending;
    qint64 FPendingStart = 0;
    TNameTable FNames;
};

TXmlDocument::TXmlDocument()
{
    // Creates the document node, so FDocumentNode is set from the start and the other methods
    // needn't test it for null.
    Clear();
}

TXmlDocument::~TXmlDocument()
{
    FreeNodes();
}

void TXmlDocument::FreeNodes()
{
    for (const TNodeBlock& block : FBlocks) {
        for (int i = 0; i < block.Count; ++i)
            block.Nodes[i].~TXmlNode();
        ::operator delete(block.Nodes);
    }
    FBlocks.clear();
}

void TXmlDocument::Clear()
{
    FreeNodes();
    FDocumentNode = NewNode(TXmlNodeType::Document, QString());
}

TXmlNode* TXmlDocument::NewNode(TXmlNodeType type, const QString& name)
{
    if (FBlocks.empty() || FBlocks.back().Count == FBlocks.back().Capacity) {
        // Small documents take little; large ones grow to blocks of 32 KB. The block is listed
        // before its memory is taken, so that a failed allocation leaves nothing behind.
        const int capacity = FBlocks.empty() ? 16 : qBound(16, 2 * FBlocks.back().Capacity, 256);
        FBlocks.push_back(TNodeBlock { nullptr, 0, 0 });
        FBlocks.back().Nodes = static_cast<TXmlNode*>(::operator new(sizeof(TXmlNode) * size_t(capacity)));
        FBlocks.back().Capacity = capacity;
    }
    TNodeBlock& block = FBlocks.back();
    TXmlNode* node = new (block.Nodes + block.Count)
        TXmlNode(TXmlNode::TKey {}, this, type, type == TXmlNodeType::Element ? name : TypeName(type));
    ++block.Count;
    return node;
}

// The first element at the top level, passing over comments before it; null when the document is
// empty.
TXmlNode* TXmlDocument::DocumentElement() const
{
    for (TXmlNode* node : FDocumentNode->FChildren) {
        if (node->IsElement())
            return node;
    }
    return nullptr;
}

QString TXmlDocument::Xml() const
{
    return FDocumentNode->Xml();
}

// The new element belongs to the document at once but isn't placed in the tree here.
TXmlNode* TXmlDocument::CreateElement(const QString& name)
{
    return NewNode(TXmlNodeType::Element, name);
}

TXmlNode* TXmlDocument::CreateTextNode(const QString& text)
{
    TXmlNode* node = NewNode(TXmlNodeType::Text, QString());
    node->FValue = text;
    return node;
}

void TXmlDocument::LoadFromString(const QString& text)
{
    Clear();
    // Counted in UTF-16 units, whereas LoadFromBytes counts bytes. Position 0, 0 marks an error
    // with no place in the text.
    if (text.size() > MaxSize)
        throw EXmlParseError(
            QStringLiteral("The document is larger than %1 MiB").arg(MaxSize / (1024 * 1024)), 0, 0);
    try {
        TXmlBuilder(*this, text).Run();
    } catch (...) {
        // Drops the half-built tree before the error goes on to the caller.
        Clear();
        throw;
    }
}

void TXmlDocument::LoadFromBytes(const QByteArray& bytes)
{
    Clear();
    // Checked before decoding, so an oversized input isn't converted first.
    if (bytes.size() > MaxSize)
        throw EXmlParseError(
            QStringLiteral("The document is larger than %1 MiB").arg(MaxSize / (1024 * 1024)), 0, 0);
    LoadFromString(DecodeXmlBytes(bytes));
}

void TXmlDocument::LoadFromStream(QIODevice& device)
{
    // Done before the readability check, so even a refused stream leaves no old content behind.
    Clear();
    if (!device.isReadable())
        throw Exception(QStringLiteral("The document's stream cannot be read"));
    // Read up to one byte past the limit: enough to tell an oversized stream without reading it all.
    QByteArray bytes;
    while (bytes.size() <= MaxSize) {
        // Asks for at most 1 MiB at a time and never beyond MaxSize + 1 in total. At that size the
        // loop ends and LoadFromBytes refuses the data.
        const QByteArray chunk = device.read(qMin<qint64>(1024 * 1024, MaxSize + 1 - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    LoadFromBytes(bytes);
}

void TXmlDocument::LoadFromFile(const QString& fileName)
{
    Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

} // namespace Tarquil
