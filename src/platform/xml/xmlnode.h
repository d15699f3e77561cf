#pragma once

#include <QList>
#include <QString>

namespace Tarquil {

class TXmlDocument;

enum class TXmlNodeType { Document, Element, Text, CData, Comment };

struct TXmlAttribute {
    QString Name;
    QString Value;
};

// One node of a TXmlDocument. Nodes belong to their document and live exactly as long as it does,
// also after they are removed from the tree, so a pointer taken during a loop never dangles.
class TXmlNode {
    struct TKey {
        explicit TKey() = default;
    };
    friend class TXmlDocument;
    friend class TXmlBuilder;

public:
    TXmlNode(TKey, TXmlDocument* document, TXmlNodeType type, QString name);
    TXmlNode(const TXmlNode&) = delete;
    TXmlNode& operator=(const TXmlNode&) = delete;

    TXmlNodeType NodeType() const { return FType; }
    bool IsElement() const { return FType == TXmlNodeType::Element; }
    // The element's name as written (prefix included); "#text", "#cdata-section", "#comment" or
    // "#document" for the other kinds.
    const QString& NodeName() const { return FName; }
    // Text, CDATA and comment: their text. Element whose only child is a text or CDATA node: that
    // text. Anything else: a null string.
    QString NodeValue() const;
    // Text and CDATA of the node and all its descendants, in document order (comments left out).
    QString Text() const;
    // The node written back as markup: attributes in document order, text and values escaped.
    QString Xml() const;

    // Source position of the node's first character, 1-based; 0 for nodes built in code.
    int Line() const { return FLine; }
    int Column() const { return FColumn; }

    TXmlDocument* OwnerDocument() const { return FDocument; }
    TXmlNode* ParentNode() const { return FParent; }

    // A snapshot of the children: changing the tree while a loop walks it leaves the loop's list as
    // it was taken. Const, so that a loop over the result shares the list instead of copying it.
    const QList<TXmlNode*> ChildNodes() const { return FChildren; }
    qsizetype ChildCount() const { return FChildren.size(); }
    bool HasChildNodes() const { return !FChildren.isEmpty(); }
    TXmlNode* FirstChild() const { return FChildren.isEmpty() ? nullptr : FChildren.first(); }

    // Attributes in document order (a snapshot, like ChildNodes).
    const QList<TXmlAttribute> Attributes() const { return FAttributes; }
    qsizetype AttributeCount() const { return FAttributes.size(); }
    bool HasAttribute(const QString& name) const;
    // The value; a null string when the attribute is missing, an empty one when it is present and
    // empty. Names are matched exactly.
    QString GetAttribute(const QString& name) const;
    // Replaces the value in place, or adds the attribute at the end.
    void SetAttribute(const QString& name, const QString& value);
    void RemoveAttribute(const QString& name);

    // Tree changes. A node that already has a parent is moved. Adding a node of another document,
    // a node to itself or to one of its descendants, or a child to a node that cannot have children
    // raises EInvalidOperation.
    TXmlNode* AppendChild(TXmlNode* child);
    TXmlNode* InsertBefore(TXmlNode* child, TXmlNode* before);
    // Detaches the child; it stays valid (and owned by the document). EInvalidOperation when it is
    // not a child of this node.
    TXmlNode* RemoveChild(TXmlNode* child);

private:
    void CheckNewChild(TXmlNode* child) const;
    void Detach();

    TXmlDocument* FDocument;
    TXmlNode* FParent = nullptr;
    TXmlNodeType FType;
    int FLine = 0;
    int FColumn = 0;
    QString FName;
    QString FValue;
    QList<TXmlAttribute> FAttributes;
    QList<TXmlNode*> FChildren;
};

} // namespace Tarquil
