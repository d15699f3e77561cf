#pragma once

#include "xmlnode.h"
#include "xmlparseerror.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

namespace Tarquil {

// An XML document as an ordered tree: elements keep their attributes in document order; text, CDATA
// and comments are nodes; processing instructions and the document type are skipped, and text that
// is only white space is dropped. Internal entities expand; external ones are refused, never fetched.
// The document owns every node it creates.
class TXmlDocument {
public:
    // Deepest element nesting and largest input (bytes, or UTF-16 units for text) that load; the
    // text the document expands to (entities included) is held to the same size.
    static constexpr int MaxDepth = 512;
    static constexpr qint64 MaxSize = 64 * 1024 * 1024;
    // Most attributes one element may have (the reader's duplicate check grows with their square).
    static constexpr int MaxAttributes = 10000;

    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Each load replaces the content. A failed load raises EXmlParseError and leaves the document
    // empty. Text is taken as it is, whatever its declaration says; bytes are decoded by their byte
    // order mark, else by the declared encoding, else as UTF-8. Bytes that are not valid in their
    // encoding are an error, never silently replaced.
    void LoadFromString(const QString& text);
    void LoadFromBytes(const QByteArray& bytes);
    void LoadFromStream(QIODevice& device);
    // A file that cannot be read raises Exception.
    void LoadFromFile(const QString& fileName);

    // Removes every node; pointers to them become invalid.
    void Clear();

    // The document node: its children are the root element and the comments around it.
    TXmlNode* DocumentNode() const { return FDocumentNode; }
    // The root element; nullptr when nothing is loaded.
    TXmlNode* DocumentElement() const;
    QString Xml() const;

    // New detached nodes of this document.
    TXmlNode* CreateElement(const QString& name);
    TXmlNode* CreateTextNode(const QString& text);

private:
    friend class TXmlBuilder;
    TXmlNode* NewNode(TXmlNodeType type, const QString& name);

    // Nodes live in blocks that never move, filled one after the other: one allocation serves many
    // nodes, and pointers stay valid until Clear.
    struct TNodeBlock {
        TXmlNode* Nodes;
        int Capacity;
        int Count;
    };
    std::vector<TNodeBlock> FBlocks;
    void FreeNodes();
    TXmlNode* FDocumentNode = nullptr;
};

} // namespace Tarquil
