/*
 * Implements the nodes of an XML tree: linking and moving them, keeping attributes, and writing a
 * subtree back as plain text or markup. A link has two sides, the parent's child list and the
 * child's parent pointer, and the tree methods change both together. Additions first pass
 * CheckNewChild, which changes nothing, then Detach from the old parent, then link, so a refused
 * call leaves the tree as it was. Text and Xml walk the tree with their own stack of node and
 * child position, and Xml passes text and attribute values to the escaping helpers.
 */
#include "xmlnode.h"

#include "platform/rtl/exceptions.h"

#include <utility>
#include <vector>

namespace Tarquil {

namespace {

void AppendEscapedText(QString& out, const QString& text)
{
    // One pass over the source characters, so the references written here are not escaped again:
    // R&D becomes R&amp;D.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        // XML forbids ]]> in plain text, so escaping > keeps that sequence out.
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '\r': // a parser would turn a raw CR into LF
            out += QLatin1String("&#13;");
            break;
        default:
            out += c;
        }
    }
}

void AppendEscapedValue(QString& out, const QString& value)
{
    for (QChar c : value) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        // Kept as references: attribute normalisation would turn them into blanks.
        case '\t':
            out += QLatin1String("&#9;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            out += c;
        }
    }
}

void AppendCData(QString& out, const QString& text)
{
    out += QLatin1String("<![CDATA[");
    // "]]>" cannot stand inside a section: split it across two.
    QString body = text;
    // For a]]>b the first section holds a]] and the second >b, so their texts join to the original
    // again.
    body.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    out += body;
    out += QLatin1String("]]>");
}

// Leaves the tag open after the last attribute, because Xml ends it differently for elements with
// and without children.
void AppendStartTag(QString& out, const QString& name, const QList<TXmlAttribute>& attributes)
{
    out += u'<';
    out += name;
    for (const TXmlAttribute& attribute : attributes) {
        out += u' ';
        out += attribute.Name;
        out += QLatin1String("=\"");
        AppendEscapedValue(out, attribute.Value);
        out += u'"';
    }
}

} // namespace

// Public so that the document's deque can construct nodes in place; the private TKey still keeps
// creation to the class and its friends.
TXmlNode::TXmlNode(TKey, TXmlDocument* document, TXmlNodeType type, QString name)
    : FDocument(document)
    , FType(type)
    , FName(std::move(name))
{
}

QString TXmlNode::NodeValue() const
{
    switch (FType) {
    case TXmlNodeType::Text:
    case TXmlNodeType::CData:
    case TXmlNodeType::Comment:
        return FValue;
    case TXmlNodeType::Element:
        // Exactly one child is required: an element holding text, a comment and more text gives
        // null here, while Text joins both pieces.
        if (FChildren.size() == 1) {
            const TXmlNode* child = FChildren.first();
            if (child->FType == TXmlNodeType::Text || child->FType == TXmlNodeType::CData)
                return child->FValue;
        }
        return QString();
    case TXmlNodeType::Document:
        break;
    }
    return QString();
}

QString TXmlNode::Text() const
{
    if (FType == TXmlNodeType::Text || FType == TXmlNodeType::CData)
        return FValue;
    if (FType == TXmlNodeType::Comment)
        return QString();
    QString out;
    // Iterative walk: trees built in code have no depth limit.
    std::vector<std::pair<const TXmlNode*, qsizetype>> stack;
    stack.emplace_back(this, 0);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next >= node->FChildren.size()) {
            stack.pop_back();
            continue;
        }
        // The position is advanced before emplace_back, which may move the stack's entries and
        // leave the references node and next dangling; neither is used after it.
        const TXmlNode* child = node->FChildren.at(next++);
        if (child->FType == TXmlNodeType::Text || child->FType == TXmlNodeType::CData)
            out += child->FValue;
        else if (child->FType == TXmlNodeType::Element)
            stack.emplace_back(child, 0);
    }
    return out;
}

QString TXmlNode::Xml() const
{
    QString out;
    std::vector<std::pair<const TXmlNode*, qsizetype>> stack;
    // A position of -1 marks a node whose start is not written yet; from 0 on it is the index of
    // the next child.
    stack.emplace_back(this, -1);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next < 0) {
            // First visit.
            next = 0;
            switch (node->FType) {
            case TXmlNodeType::Text:
                AppendEscapedText(out, node->FValue);
                stack.pop_back();
                continue;
            case TXmlNodeType::CData:
                AppendCData(out, node->FValue);
                stack.pop_back();
                continue;
            case TXmlNodeType::Comment:
                out += QLatin1String("<!--");
                out += node->FValue;
                out += QLatin1String("-->");
                stack.pop_back();
                continue;
            case TXmlNodeType::Element:
                AppendStartTag(out, node->FName, node->FAttributes);
                if (node->FChildren.isEmpty()) {
                    out += QLatin1String("/>");
                    stack.pop_back();
                    continue;
                }
                out += u'>';
                break;
            case TXmlNodeType::Document:
                break;
            }
        }
        if (next < node->FChildren.size()) {
            const TXmlNode* child = node->FChildren.at(next++);
            stack.emplace_back(child, -1);
            continue;
        }
        // Reached once no children are left: for an element with two children, next goes from 0 to
        // 2 and the end tag follows. A childless element has already closed itself above.
        if (node->FType == TXmlNodeType::Element) {
            out += QLatin1String("</");
            out += node->FName;
            out += u'>';
        }
        stack.pop_back();
    }
    return out;
}

bool TXmlNode::HasAttribute(const QString& name) const
{
    for (const TXmlAttribute& attribute : FAttributes) {
        if (attribute.Name == name)
            return true;
    }
    return false;
}

QString TXmlNode::GetAttribute(const QString& name) const
{
    for (const TXmlAttribute& attribute : FAttributes) {
        if (attribute.Name == name)
            return attribute.Value;
    }
    return QString();
}

void TXmlNode::SetAttribute(const QString& name, const QString& value)
{
    if (FType != TXmlNodeType::Element)
        throw EInvalidOperation(QStringLiteral("Only elements have attributes"));
    // A present attribute is never null.
    const QString stored = value.isNull() ? QStringLiteral("") : value;
    // Walking by non-const reference detaches the list from snapshots given out by Attributes, so
    // a caller's loop keeps seeing the old values.
    for (TXmlAttribute& attribute : FAttributes) {
        if (attribute.Name == name) {
            attribute.Value = stored;
            return;
        }
    }
    FAttributes.append(TXmlAttribute { name, stored });
}

void TXmlNode::RemoveAttribute(const QString& name)
{
    FAttributes.removeIf([&name](const TXmlAttribute& attribute) { return attribute.Name == name; });
}

void TXmlNode::CheckNewChild(TXmlNode* child) const
{
    if (!child)
        throw EInvalidOperation(QStringLiteral("No node to add"));
    if (child->FDocument != FDocument)
        throw EInvalidOperation(QStringLiteral("The node belongs to another document"));
    if (FType != TXmlNodeType::Element && FType != TXmlNodeType::Document)
        throw EInvalidOperation(QStringLiteral("A %1 node cannot have children").arg(FName));
    if (child->FType == TXmlNodeType::Document)
        throw EInvalidOperation(QStringLiteral("The document node cannot be a child"));
    // Starting at this node catches the node itself as well as its ancestors. A cycle would make
    // this walk and those in Text and Xml run without end.
    for (const TXmlNode* node = this; node; node = node->FParent) {
        if (node == child)
            throw EInvalidOperation(QStringLiteral("A node cannot be added to itself or its descendants"));
    }
}

void TXmlNode::Detach()
{
    // A node without a parent passes through unchanged, so new and moved nodes take the same path.
    // Its own children stay attached, so a subtree moves whole.
    if (FParent) {
        FParent->FChildren.removeOne(this);
        FParent = nullptr;
    }
}

TXmlNode* TXmlNode::AppendChild(TXmlNode* child)
{
    CheckNewChild(child);
    child->Detach();
    FChildren.append(child);
    child->FParent = this;
    return child;
}

TXmlNode* TXmlNode::InsertBefore(TXmlNode* child, TXmlNode* before)
{
    if (!before)
        return AppendChild(child);
    CheckNewChild(child);
    if (before->FParent != this)
        throw EInvalidOperation(QStringLiteral("The reference node is not a child of this node"));
    // Detaching would take the reference node itself out of the list, and indexOf would then find
    // nothing.
    if (child == before)
        return child;
    child->Detach();
    // The index is looked up after Detach, since a move within the same parent shifts it: in a, b,
    // c, moving a before c finds c at 1 and gives b, a, c.
    FChildren.insert(FChildren.indexOf(before), child);
    child->FParent = this;
    return child;
}

TXmlNode* TXmlNode::RemoveChild(TXmlNode* child)
{
    if (!child || child->FParent != this)
        throw EInvalidOperation(QStringLiteral("The node is not a child of this node"));
    child->Detach();
    return child;
}

} // namespace Tarquil
