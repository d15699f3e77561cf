/*
 * Turns report HTML into a TReportDocument, or into a reason when the markup needs something the
 * document cannot hold. ReadReportDocument runs one TReader, whose Read parses, checks the nesting
 * of the finished tree, imports it and then places the page breaks of the markers; each step
 * relies on the one before. A refusal travels as an exception from whatever depth it arises. The
 * parser's state is the vector of nodes, whose last entry tells which element is open; the
 * importer's is the cursor's flow with flags for the pending block and white space.
 */
#include "reportdocument.h"

#include "htmltokenizer.h"
#include "printfonts.h"
#include "reportmarkup.h"

#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

// Reading follows QTextDocument's HTML import in two passes, as Qt does it: the parser builds a
// tree of nodes (an element's own text is the text right after its start tag; text after an end
// tag goes into a tagless node), and the importer turns the nodes into blocks and tables with its
// rules for white space, merged blocks and margins. Only the subset below is read; anything else
// is refused with a reason, and the caller lays that document out with QTextDocument itself.

namespace Tarquil {
namespace {

// IsHeading tests for the range from H1 to H6, so these six have to stay together and in order.
// Root is the id of the node at index 0, which has no tag.
enum class TId {
    Root,
    Text, // a tagless node
    Html,
    Head,
    Body,
    Title,
    Meta,
    Link,
    Style,
    Script,
    P,
    Div,
    H1,
    H2,
    H3,
    H4,
    H5,
    H6,
    B,
    Strong,
    I,
    Em,
    U,
    S,
    Big,
    Small,
    Font,
    Span,
    A,
    Br,
    Img,
    Table,
    Tbody,
    Tr,
    Td,
    Th,
};

// Table covers the table, tbody and tr elements, which give structure but hold no text. Cells are
// Block, so the importer gives them a block as it does a paragraph. None hides an element with
// everything below it.
enum class TDisplay { Inline, Block, Table, None };

struct TElement {
    const char* Name;
    TId Id;
    TDisplay Display;
};

// Names may share an id, as s and strike do. End tags are matched by name and not by id, so the
// end of a strike does not close an s.
const TElement Elements[] = {
    { "html", TId::Html, TDisplay::Block },
    { "head", TId::Head, TDisplay::None },
    { "body", TId::Body, TDisplay::Block },
    { "title", TId::Title, TDisplay::None },
    { "meta", TId::Meta, TDisplay::None },
    { "link", TId::Link, TDisplay::None },
    { "style", TId::Style, TDisplay::None },
    { "script", TId::Script, TDisplay::None },
    { "p", TId::P, TDisplay::Block },
    { "div", TId::Div, TDisplay::Block },
    { "h1", TId::H1, TDisplay::Block },
    { "h2", TId::H2, TDisplay::Block },
    { "h3", TId::H3, TDisplay::Block },
    { "h4", TId::H4, TDisplay::Block },
    { "h5", TId::H5, TDisplay::Block },
    { "h6", TId::H6, TDisplay::Block },
    { "b", TId::B, TDisplay::Inline },
    { "strong", TId::Strong, TDisplay::Inline },
    { "i", TId::I, TDisplay::Inline },
    { "em", TId::Em, TDisplay::Inline },
    { "u", TId::U, TDisplay::Inline },
    { "s", TId::S, TDisplay::Inline },
    { "strike", TId::S, TDisplay::Inline },
    { "big", TId::Big, TDisplay::Inline },
    { "small", TId::Small, TDisplay::Inline },
    { "font", TId::Font, TDisplay::Inline },
    { "span", TId::Span, TDisplay::Inline },
    { "a", TId::A, TDisplay::Inline },
    { "br", TId::Br, TDisplay::Inline },
    { "img", TId::Img, TDisplay::Inline },
    { "table", TId::Table, TDisplay::Table },
    { "tbody", TId::Tbody, TDisplay::Table },
    { "tr", TId::Tr, TDisplay::Table },
    { "td", TId::Td, TDisplay::Block },
    { "th", TId::Th, TDisplay::Block },
};

// The hash is built on first use and points into Elements, which lives as long as the program. A
// null result is how StartTag and ReadStyleSheet recognise an element outside the subset.
const TElement* FindElement(const QString& name)
{
    static const QHash<QString, const TElement*> table = [] {
        QHash<QString, const TElement*> elements;
        for (const TElement& element : Elements)
            elements.insert(QString::fromLatin1(element.Name), &element);
        return elements;
    }();
    return table.value(name, nullptr);
}

bool IsHeading(TId id)
{
    // Relies on the order of TId.
    return id >= TId::H1 && id <= TId::H6;
}

bool IsCell(TId id)
{
    return id == TId::Td || id == TId::Th;
}

// The character format properties a node inherits (those of the subset).
struct TProps {
    QStringList Families; // empty: the document's font
    // Point size and pixel size exclude each other: ApplyDeclaration sets one and puts the other
    // back to -1. Zero or less means that the document's size stays.
    double PointSize = -1;
    int PixelSize = -1;
    // A step on the size scale in StyleOf, where 0 is the document's own size. HasSizeAdjust tells
    // a real 0, as h4 sets it, from no step at all.
    int SizeAdjust = 0;
    bool HasSizeAdjust = false;
    int Weight = -1; // -1: the document's font
    int Italic = -1;
    int Underline = -1;
    int Strike = -1;
    QColor Color;
    QColor Background; // of cells (inherited from rows only)
    // Unset is not the same as left: a block taken over by an element without alignment keeps the
    // one it has.
    std::optional<Qt::Alignment> Align; // the block format's
    TCellAlign VAlign = TCellAlign::Top;
    bool HasVAlign = false;
};

// What makes two styles the same, cheaper to compare than their fonts.
struct TStyleKey {
    QStringList Families;
    double PointSize;
    int PixelSize, SizeAdjust, Weight, Italic, Underline, Strike;
    bool HasSizeAdjust;
    QRgb Color;
    bool HasColor;

    // Alignment and backgrounds are left out because they belong to blocks and cells, while
    // StyleOf builds only a font and a text colour. Without a step, SizeAdjust is held at 0 so
    // that a leftover number cannot split equal styles.
    explicit TStyleKey(const TProps& props)
        : Families(props.Families)
        , PointSize(props.PointSize)
        , PixelSize(props.PixelSize)
        , SizeAdjust(props.HasSizeAdjust ? props.SizeAdjust : 0)
        , Weight(props.Weight)
        , Italic(props.Italic)
        , Underline(props.Underline)
        , Strike(props.Strike)
        , HasSizeAdjust(props.HasSizeAdjust)
        , Color(props.Color.rgba())
        , HasColor(props.Color.isValid())
    {
    }
    bool operator==(const TStyleKey& other) const
    {
        // The numbers are compared first and the family lists last. The colour value counts only
        // when a colour is set.
        return PointSize == other.PointSize && PixelSize == other.PixelSize && SizeAdjust == other.SizeAdjust
            && Weight == other.Weight && Italic == other.Italic && Underline == other.Underline
            && Strike == other.Strike && HasSizeAdjust == other.HasSizeAdjust && HasColor == other.HasColor
            && (!HasColor || Color == other.Color) && Families == other.Families;
    }
};

size_t qHash(const TStyleKey& key, size_t seed = 0)
{
    // Has to agree with operator==, so an unset colour hashes as 0 whatever its value.
    // HasSizeAdjust is left out, which can at worst put two different keys in one bucket.
    return qHashMulti(seed, key.Families, key.PointSize, key.PixelSize, key.SizeAdjust, key.Weight,
        key.Italic, key.Underline, key.Strike, key.HasColor ? key.Color : 0u);
}

// The nodes stand in one vector in document order and refer to each other by index, because the
// vector moves them as it grows. A parent has a lower index than its children, which lets Import
// walk the whole tree in a single loop.
struct TNode {
    QString Tag; // empty for a text node
    TId Id = TId::Text;
    TDisplay Display = TDisplay::Inline;
    int Parent = 0;
    int Depth = 0; // ancestors
    int TableDepth = 0; // tables among them and itself
    // ResolveParent enters elements here and text nodes are left out. NewNode can therefore
    // recycle a text node without leaving a stale index behind.
    std::vector<int> Children; // element children
    QString Text;
    TProps Props;
    double MarginTop = 0;
    double MarginBottom = 0;
    bool BreakBefore = false;
    bool BreakAfter = false;
    // A div that does nothing but ask for a page break. StartTag does not apply its attributes;
    // Read places the break once the blocks exist.
    bool Marker = false;
    bool HasHref = false;
    // img
    QString Source;
    // -1 when the attribute is absent, -2 when it is there but does not read as a number of zero
    // or more; the same goes for the height.
    int ImageWidth = -1;
    int ImageHeight = -1;
    // table
    double Border = 0;
    double Spacing = 2;
    double Padding = 0;
    // A default QTextLength is variable, which stands for no width given. Tables and cells both
    // use this field.
    QTextLength Width;
    QColor BorderColor = QColor(Qt::darkGray);
    bool Collapse = false;
    // cell
    int RowSpan = 1;
    int ColSpan = 1;

    bool IsBlock() const { return Display == TDisplay::Block; }
    bool MayNotHaveChildren() const
    {
        return Id == TId::Img || Id == TId::Br || Id == TId::Meta || Id == TId::Link;
    }
};

struct TDeclaration {
    QString Property; // lower case
    QString Value;
};

// A stylesheet of the subset: rules on element names only.
struct TStyleSheet {
    QHash<QString, QList<TDeclaration>> Rules;
};

// Compared with TNode::Depth, where the root counts 0: an element at depth 1000 is still read and
// one at 1001 is refused.
constexpr int MaxNesting = 1000;
// Lengths past these take pages, fonts and pictures beyond any report: refused.
constexpr double MaxPointSize = 1000;
constexpr int MaxPixelSize = 1500;
constexpr double MaxLength = MaxMarkupLength;
constexpr double MaxPercent = MaxMarkupLength;
constexpr double MaxSpacing = MaxMarkupSpacing;
constexpr int MaxTableNesting = 32;

// Thrown by Outside and caught in ReadReportDocument, so the helpers between them need no error
// results. The reason is a noun phrase, such as "justified text", that a caller can build into a
// sentence.
class EOutsideSubset {
public:
    QString Reason;
};

[[noreturn]] void Outside(const QString& reason)
{
    throw EOutsideSubset { reason };
}

// Cuts at semicolons and then at the first colon, so a value may hold further colons. Empty parts
// pass, as after a trailing semicolon; a part with no colon, or nothing before it, is refused.
// Property names come out in lower case, while values keep theirs.
QList<TDeclaration> ReadDeclarations(QStringView text)
{
    QList<TDeclaration> declarations;
    for (QStringView part : text.split(u';')) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype colon = part.indexOf(u':');
        if (colon <= 0)
            Outside(QStringLiteral("the style \"%1\"").arg(part.toString()));
        QString value = part.mid(colon + 1).trimmed().toString();
        // Priorities are not modelled: declarations are applied in order and the last one wins,
        // which would be the wrong result here.
        if (value.endsWith(QLatin1String("!important"), Qt::CaseInsensitive))
            Outside(QStringLiteral("the style \"%1\"").arg(part.toString()));
        declarations.append({ part.left(colon).trimmed().toString().toLower(), value });
    }
    return declarations;
}

void ReadStyleSheet(const QString& css, TStyleSheet& sheet)
{
    QString text = css;
    static const QRegularExpression comments(
        QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
    // Comments have to go first, as a brace or comma inside one would be taken for structure.
    text.remove(comments);
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'{', pos);
        if (open < 0) {
            // Without a further opening brace only blanks may remain; a selector with no body or
            // other stray text is refused.
            if (!QStringView(text).mid(pos).trimmed().isEmpty())
                Outside(QStringLiteral("the style sheet"));
            return;
        }
        const qsizetype close = text.indexOf(u'}', open);
        if (close < 0)
            Outside(QStringLiteral("the style sheet"));
        const QString selectors = text.mid(pos, open - pos);
        const QList<TDeclaration> declarations
            = ReadDeclarations(QStringView(text).mid(open + 1, close - open - 1));
        for (const QString& selector : selectors.split(u',')) {
            const QString name = selector.trimmed().toLower();
            static const QRegularExpression plainName(QStringLiteral("^[a-z][a-z0-9]*$"));
            // The pattern turns away classes, ids and combinations such as "p b"; the lookup turns
            // away well-formed names that are not elements of the subset. An empty entry, as in
            // "h1,,p", fails the pattern.
            if (!plainName.match(name).hasMatch() || !FindElement(name))
                Outside(QStringLiteral("the style sheet selector \"%1\"").arg(selector.trimmed()));
            // Added to what is there, also from an earlier style element: after "p{color:red}
            // p{color:blue}" the list for p holds both, and applying them in order ends with blue.
            // In a comma list each name gets the declarations.
            sheet.Rules[name] += declarations;
        }
        pos = close + 1;
    }
}

QStringList ReadFamilies(const QString& value)
{
    // Cuts at commas before the quotes come off and drops empty entries: "'Arial', , serif" gives
    // Arial and serif. An empty value gives an empty list, which stands for the document's font.
    QStringList families;
    for (const QString& part : value.split(u',')) {
        QString family = part.trimmed();
        if (family.size() >= 2
            && ((family.startsWith(u'"') && family.endsWith(u'"'))
                || (family.startsWith(u'\'') && family.endsWith(u'\''))))
            family = family.mid(1, family.size() - 2);
        if (!family.isEmpty())
            families.append(family);
    }
    return families;
}

std::optional<Qt::Alignment> ReadAlign(const QString& value)
{
    // An unknown word gives no alignment, and the callers store that too, so it clears whatever
    // the element inherited. AlignAbsolute keeps left and right as written in right-to-left text
    // as well.
    const QString lower = value.trimmed().toLower();
    if (lower == QLatin1String("left"))
        return Qt::AlignLeft | Qt::AlignAbsolute;
    if (lower == QLatin1String("right"))
        return Qt::AlignRight | Qt::AlignAbsolute;
    if (lower == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (lower == QLatin1String("justify"))
        Outside(QStringLiteral("justified text"));
    return std::nullopt;
}

// A length attribute as Qt reads it: "50%" a percentage, else a number of pixels.
QTextLength ReadLength(const QString& value)
{
    // For example, "40%" gives a percentage of 40, "120" and "120px" both a fixed 120, and "wide"
    // a variable length, the same as no width at all.
    QString text = value.trimmed();
    bool ok = false;
    if (text.endsWith(u'%')) {
        text.chop(1);
        const double percent = text.toDouble(&ok);
        if (ok && std::abs(percent) > MaxPercent)
            Outside(QStringLiteral("the width \"%1\"").arg(value));
        return ok ? QTextLength(QTextLength::PercentageLength, percent) : QTextLength();
    }
    if (text.endsWith(QLatin1String("px"), Qt::CaseInsensitive))
        text.chop(2);
    const double pixels = text.toDouble(&ok);
    if (ok && std::abs(pixels) > MaxLength)
        Outside(QStringLiteral("the width \"%1\"").arg(value));
    return ok ? QTextLength(QTextLength::FixedLength, pixels) : QTextLength();
}

// Leaves `target` alone when the value is not a number, so the caller's default stays. The limit
// is tested on the absolute value, and a negative number within it is passed on.
void ReadNumber(const QString& value, double& target, double limit)
{
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (ok && std::abs(number) > limit)
        Outside(QStringLiteral("the length \"%1\"").arg(value));
    if (ok)
        target = number;
}

// An unreadable value keeps the caller's default, and so does a fraction such as "1.5". The
// callers bring the result into range.
void ReadInteger(const QString& value, int& target)
{
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (ok)
        target = number;
}

// Applies one CSS declaration of the subset to `node`.
void ApplyDeclaration(TNode& node, const TDeclaration& declaration)
{
    // StartTag calls this for the style sheet's rules first and ApplyAttributes for the style
    // attribute after them, so the element's own style wins. An unknown property is refused, since
    // leaving it out could change how the report looks; a colour that does not read is passed over
    // and the inherited one stays.
    const QString& property = declaration.Property;
    const QString value = declaration.Value.trimmed();
    const QString lower = value.toLower();
    TProps& props = node.Props;
    if (property == QLatin1String("font-family")) {
        props.Families = ReadFamilies(value);
    } else if (property == QLatin1String("font-size")) {
        // The words are steps on the scale in StyleOf: with a document font of 10 points, "large"
        // is step 1 and gives 12 points.
        static const QHash<QString, int> keywords = { { QStringLiteral("small"), -1 },
            { QStringLiteral("medium"), 0 }, { QStringLiteral("large"), 1 }, { QStringLiteral("x-large"), 2 },
            { QStringLiteral("xx-large"), 3 } };
        bool ok = false;
        if (keywords.contains(lower)) {
            props.SizeAdjust = keywords.value(lower);
            props.HasSizeAdjust = true;
        } else if (lower.endsWith(QLatin1String("pt"))) {
            const double size = lower.chopped(2).toDouble(&ok);
            if (!ok)
                Outside(QStringLiteral("the font size \"%1\"").arg(value));
            if (size > MaxPointSize)
                Outside(QStringLiteral("the font size \"%1\"").arg(value));
            // A negative size becomes 0, which StyleOf passes over, so the text keeps the
            // document's size.
            props.PointSize = std::max(size, 0.0);
            props.PixelSize = -1;
        } else if (lower.endsWith(QLatin1String("px"))) {
            // Whole pixels only: "12px" is read, "12.5px" is refused.
            const int size = lower.chopped(2).toInt(&ok);
            if (!ok)
                Outside(QStringLiteral("the font size \"%1\"").arg(value));
            if (size > MaxPixelSize)
                Outside(QStringLiteral("the font size \"%1\"").arg(value));
            props.PixelSize = std::max(size, 0);
            props.PointSize = -1;
        } else {
            Outside(QStringLiteral("the font size \"%1\"").arg(value));
        }
    } else if (property == QLatin1String("font-weight")) {
        bool ok = false;
        const int number = lower.toInt(&ok);
        if (lower == QLatin1String("bold"))
            props.Weight = QFont::Bold;
        else if (lower == QLatin1String("normal"))
            props.Weight = QFont::Normal;
        else if (ok && number >= 100 && number <= 900)
            props.Weight = number;
        else
            Outside(QStringLiteral("the font weight \"%1\"").arg(value));
    } else if (property == QLatin1String("font-style")) {
        if (lower == QLatin1String("italic") || lower == QLatin1String("oblique"))
            props.Italic = 1;
        else if (lower == QLatin1String("normal"))
            props.Italic = 0;
        else
            Outside(QStringLiteral("the font style \"%1\"").arg(value));
    } else if (property == QLatin1String("text-decoration")) {
        // Underline and strike-out are separate properties, so an underlined span inside struck
        // text shows both. "none" is the value that takes them off, and it takes off both.
        if (lower == QLatin1String("underline")) {
            props.Underline = 1;
        } else if (lower == QLatin1String("line-through")) {
            props.Strike = 1;
        } else if (lower == QLatin1String("none")) {
            props.Underline = 0;
            props.Strike = 0;
        } else {
            Outside(QStringLiteral("the text decoration \"%1\"").arg(value));
        }
    } else if (property == QLatin1String("color")) {
        const QColor color = ReadHtmlColor(value);
        if (color.isValid())
            props.Color = color;
    } else if (property == QLatin1String("background-color")) {
        // A background is stored for tables and cells, and a row's reaches its cells; a block or a
        // stretch of text has no place to keep one.
        if (!IsCell(node.Id) && node.Id != TId::Tr && node.Id != TId::Table)
            Outside(QStringLiteral("a background on <%1>").arg(node.Tag));
        const QColor color = ReadHtmlColor(value);
        if (color.isValid())
            props.Background = color;
    } else if (property == QLatin1String("text-align")) {
        props.Align = ReadAlign(value);
    } else if (property == QLatin1String("page-break-after")
        || property == QLatin1String("page-break-before")) {
        if (node.Id != TId::P && node.Id != TId::Div && !IsHeading(node.Id) && node.Id != TId::Table)
            Outside(QStringLiteral("a page break on <%1>").arg(node.Tag));
        // Any other value switches the break off again, so "auto" in an element's style undoes a
        // rule of the style sheet.
        const bool always = lower == QLatin1String("always");
        if (property == QLatin1String("page-break-after"))
            node.BreakAfter = always;
        else
            node.BreakBefore = always;
    } else if (property == QLatin1String("border-collapse")) {
        if (node.Id != TId::Table)
            Outside(QStringLiteral("border-collapse on <%1>").arg(node.Tag));
        node.Collapse = lower == QLatin1String("collapse");
    } else {
        Outside(QStringLiteral("the style property \"%1\"").arg(property));
    }
}

// The declarations Qt gives an element of itself (its default style sheet).
void ApplyElementDefaults(TNode& node)
{
    // Runs after the parent's properties are copied and before the style sheet and the attributes,
    // so it overrides the first and gives way to the other two.
    TProps& props = node.Props;
    switch (node.Id) {
    case TId::B:
    case TId::Strong:
        props.Weight = QFont::Bold;
        break;
    case TId::H1:
    case TId::H2:
    case TId::H3:
    case TId::H4:
    case TId::H5:
        props.Weight = QFont::Bold;
        props.HasSizeAdjust = true;
        // With a document font of 10 points, h1 at step 3 comes to 20 points, h4 at step 0 to 10
        // and h5 at step -1 to 8.
        props.SizeAdjust = node.Id == TId::H1 ? 3
            : node.Id == TId::H2              ? 2
            : node.Id == TId::H3              ? 1
            : node.Id == TId::H4              ? 0
                                              : -1;
        break;
    case TId::Big:
        props.HasSizeAdjust = true;
        props.SizeAdjust = 1;
        break;
    case TId::Small:
        props.HasSizeAdjust = true;
        props.SizeAdjust = -1;
        break;
    case TId::Th:
        props.Weight = QFont::Bold;
        // Both kinds of cell set their alignment outright, so the text of a cell does not start
        // from one inherited from around it.
        props.Align = Qt::AlignHCenter;
        break;
    case TId::Td:
        props.Align = Qt::AlignLeft;
        break;
    case TId::I:
    case TId::Em:
        props.Italic = 1;
        break;
    case TId::U:
        props.Underline = 1;
        break;
    case TId::S:
        props.Strike = 1;
        break;
    default:
        break;
    }
    // Qt's margins of block elements, in pixels.
    struct TMargins {
        TId Id;
        double Top, Bottom;
    };
    static const TMargins margins[] = { { TId::H1, 18, 12 }, { TId::H2, 16, 12 }, { TId::H3, 14, 12 },
        { TId::H4, 12, 12 }, { TId::H5, 12, 4 }, { TId::P, 12, 12 } };
    for (const TMargins& margin : margins)
        if (margin.Id == node.Id) {
            // Margins are kept in the node and not in TProps, so elements inside a paragraph do
            // not inherit them.
            node.MarginTop = margin.Top;
            node.MarginBottom = margin.Bottom;
        }
}

bool IsHarmlessAttribute(const QString& name)
{
    // None of these changes the layout. Classes and ids have no effect because the style sheet
    // admits element names alone.
    return name == QLatin1String("id") || name == QLatin1String("class") || name == QLatin1String("name")
        || name == QLatin1String("title") || name == QLatin1String("lang") || name == QLatin1String("xmlns");
}

class TReader {
public:
    TReader(QStringView html, const QFont& defaultFont)
        : FHtml(html)
        , FDefaultFont(defaultFont)
    {
    }

    std::unique_ptr<TReportDocument> Read();

private:
    // Parser
    void Parse();
    int Last() const { return int(FNodes.size()) - 1; }
    TNode& NewNode(int parent);
    void StartTag(const THtmlToken& token);
    void EndTag(const THtmlToken& token);
    void ResolveParent(TNode& node);
    void InitializeProperties(TNode& node);
    void ApplyAttributes(TNode& node, const THtmlToken& token);
    bool IsBreakMarker(const THtmlToken& token) const;

    // Importer
    void Import();
    bool CloseTag(int index);
    void ProcessBlockNode(const TNode& node, int index);
    bool AppendNodeText(const TNode& node);
    void AppendBlock(double top, double bottom, std::optional<Qt::Alignment> align, int style);
    void StartTable(int index);
    void AppendImage(const TNode& node);
    int StyleOf(const TProps& props);
    int Depth(int index) const;
    TReportBlock& CursorBlock();

    // A view of the caller's text, which has to outlive the reader; IsBreakMarker reads ahead in
    // it.
    QStringView FHtml;
    QFont FDefaultFont;
    std::vector<TNode> FNodes;
    TStyleSheet FSheet;
    bool FEatSpace = false; // Qt skips the white space after a comment
    bool FContentSeen = false; // text or an element of the body

    struct TFlowState {
        TReportFlow* Flow = nullptr;
        int TableNode = -1; // the table whose cell this flow is
    };
    // One entry for each table open around the cursor, the innermost last. The pointers stay good
    // because tables are held by unique_ptr and a table's cells are complete before its entry is
    // made.
    struct TTableState {
        TReportTable* Table = nullptr;
        TReportFlow* Parent = nullptr; // the flow the table stands in
        int Node = 0;
        std::vector<int> CellNodes; // the node each cell came from; -1 for a position no cell covered
    };
    std::unique_ptr<TReportDocument> FDocument;
    TReportFlow* FFlow = nullptr; // where the cursor is
    std::vector<TTableState> FTables;
    // Finds the place of a style in FDocument->Styles, so that equal formatting shares one font.
    QHash<TStyleKey, int> FStyleIndex;
    // What becomes of the next blank. Preserve and Collapse both let one through and go over to
    // Remove, which drops blanks until other text comes; Collapse is the state right after a
    // picture.
    enum class TCompress { Preserve, Remove, Collapse };
    TCompress FCompress = TCompress::Remove;
    // True while the cursor's block may still be taken over by the next block element; text or a
    // picture put into it ends that.
    bool FHasBlock = true;
    bool FBlockTagClosed = false;
    bool FForceBlockMerging = false;
    bool FWritten = false; // anything inserted into the document yet (Qt's cursor position > 0)
};

TNode& TReader::NewNode(int parent)
{
    // Adds a node at the end, or recycles the last one when it is a text node with nothing worth
    // keeping, so that end tags in a row do not pile up empty nodes. The returned reference is
    // good until the next call, which may move the vector.
    TNode& last = FNodes.back();
    bool reuse = false;
    if (FNodes.size() > 1 && last.Tag.isEmpty()) {
        if (last.Text.isEmpty()) {
            reuse = true;
        } else if (last.Text.size() == 1 && last.Text[0].isSpace()) {
            // A single blank after a block element is dropped when the next node begins.
            int sibling = Last() - 1;
            // Climbs from the node before the blank to the one beside it, stopping early at
            // anything not inline. After a paragraph that is the paragraph, a block, so the blank
            // goes; after a bold word it is the inline bold element, so the blank stays as the gap
            // between words.
            while (sibling > 0 && FNodes[size_t(sibling)].Parent != last.Parent
                && FNodes[size_t(sibling)].Display == TDisplay::Inline)
                sibling = FNodes[size_t(sibling)].Parent;
            reuse = FNodes[size_t(sibling)].Display != TDisplay::Inline;
        }
    }
    if (reuse) {
        last = TNode();
    } else {
        FNodes.emplace_back();
    }
    TNode& node = FNodes.back();
    node.Parent = parent;
    // Provisional for an element: ResolveParent may choose another parent and then counts both
    // depths anew.
    node.Depth = FNodes[size_t(parent)].Depth + 1;
    node.TableDepth = FNodes[size_t(parent)].TableDepth;
    return node;
}

bool TReader::IsBreakMarker(const THtmlToken& token) const
{
    if (token.Name != QLatin1String("div") || token.SelfClosing)
        return false;
    const THtmlAttribute* style = token.Attribute(u"style");
    if (!style)
        return false;
    static const QRegularExpression always(QStringLiteral("page-break-(?:after|before)\\s*:\\s*always"),
        QRegularExpression::CaseInsensitiveOption);
    if (!always.match(style->Value).hasMatch())
        return false;
    // Empty up to its end tag, as the runtime writes it.
    THtmlTokenizer rest(FHtml.mid(token.End));
    // A second tokenizer reads ahead, so the main one keeps its place. Blank text may come before
    // the end tag; anything else, a comment included, or the end of the input makes this an
    // ordinary div.
    THtmlToken next;
    while (rest.Next(next)) {
        if (next.Kind == THtmlTokenKind::Text && next.Text.trimmed().isEmpty())
            continue;
        return next.Kind == THtmlTokenKind::EndTag && next.Name == QLatin1String("div");
    }
    return false;
}

void TReader::InitializeProperties(TNode& node)
{
    const TNode& parent = FNodes[size_t(node.Parent)];
    // The properties are copied as a whole, which is also how valign on a row reaches its cells.
    // This needs the final parent, so for elements it runs after ResolveParent.
    node.Props = parent.Props;
    if (parent.Display == TDisplay::None)
        node.Display = TDisplay::None;
    // A table's alignment places the table itself and must not become that of the text within it.
    if (parent.Id == TId::Table)
        node.Props.Align.reset();
    // Row colours reach their cells; nothing else inherits a background.
    if (!(parent.Id == TId::Tr && IsCell(node.Id)))
        node.Props.Background = QColor();
    ApplyElementDefaults(node);
}

void TReader::ApplyAttributes(TNode& node, const THtmlToken& token)
{
    TProps& props = node.Props;
    // Attributes are taken in the order written, so where align and a text-align style meet on one
    // element, the later of the two holds.
    for (const THtmlAttribute& attribute : token.Attributes) {
        const QString& key = attribute.Name;
        const QString& value = attribute.Value;
        if (key == QLatin1String("style")) {
            for (const TDeclaration& declaration : ReadDeclarations(value))
                ApplyDeclaration(node, declaration);
            continue;
        }
        if (key == QLatin1String("align")) {
            if (node.Id == TId::Img)
                Outside(QStringLiteral("a picture with align"));
            if (node.Id == TId::Tr)
                Outside(QStringLiteral("a row with align"));
            // On inline elements align is passed over without a refusal, as it has no block to act
            // on.
            if (node.Display == TDisplay::Inline)
                continue;
            props.Align = ReadAlign(value);
            continue;
        }
        if (key == QLatin1String("valign")) {
            if (!IsCell(node.Id) && node.Id != TId::Tr)
                Outside(QStringLiteral("valign on <%1>").arg(node.Tag));
            const QString lower = value.trimmed().toLower();
            props.HasVAlign = true;
            if (lower == QLatin1String("middle") || lower == QLatin1String("center"))
                props.VAlign = TCellAlign::Middle;
            else if (lower == QLatin1String("bottom"))
                props.VAlign = TCellAlign::Bottom;
            else
                props.VAlign = TCellAlign::Top;
            if (lower == QLatin1String("center"))
                props.VAlign = TCellAlign::Top; // not a value Qt reads
            continue;
        }
        // From here on each element has its own list of attributes. A hidden element may carry
        // others as well, since nothing of it is shown.
        if (IsHarmlessAttribute(key) || node.Display == TDisplay::None)
            continue;
        bool known = true;
        switch (node.Id) {
        case TId::Font:
            if (key == QLatin1String("size") && !value.isEmpty()) {
                // A signed size is a step from the document's size, while a bare one counts from
                // 3: "5" and "+2" both give step 2, and "1" gives step -2.
                int n = value.toInt();
                if (value[0] != u'+' && value[0] != u'-')
                    n -= 3;
                props.SizeAdjust = n;
                props.HasSizeAdjust = true;
            } else if (key == QLatin1String("face")) {
                props.Families = ReadFamilies(value);
            } else if (key == QLatin1String("color")) {
                const QColor color = ReadHtmlColor(value);
                if (color.isValid())
                    props.Color = color;
            } else {
                // An empty size also ends up here and is accepted without effect.
                known = key == QLatin1String("size");
            }
            break;
        case TId::A:
            if (key == QLatin1String("href"))
                node.HasHref = !value.isEmpty();
            else
                known = key == QLatin1String("target");
            break;
        case TId::Img:
            if (key == QLatin1String("src")) {
                node.Source = value;
            } else if (key == QLatin1String("width")) {
                // Marks the attribute as given before it is read, so an unreadable or negative
                // width ends as -2 and not as -1. A width of "80.6" is rounded to 81.
                node.ImageWidth = -2;
                double width = -1;
                ReadNumber(value, width, MaxLength);
                if (width >= 0)
                    node.ImageWidth = int(std::lround(width));
            } else if (key == QLatin1String("height")) {
                node.ImageHeight = -2;
                double height = -1;
                ReadNumber(value, height, MaxLength);
                if (height >= 0)
                    node.ImageHeight = int(std::lround(height));
            } else {
                known = key == QLatin1String("alt") || key == QLatin1String("border");
            }
            break;
        case TId::Tr:
            if (key == QLatin1String("bgcolor")) {
                const QColor color = ReadHtmlColor(value);
                if (color.isValid())
                    props.Background = color;
            } else {
                known = false;
            }
            break;
        case TId::Td:
        case TId::Th:
            if (key == QLatin1String("width")) {
                node.Width = ReadLength(value);
            } else if (key == QLatin1String("bgcolor")) {
                const QColor color = ReadHtmlColor(value);
                if (color.isValid())
                    props.Background = color;
            } else if (key == QLatin1String("rowspan")) {
                ReadInteger(value, node.RowSpan);
                node.RowSpan = std::max(1, node.RowSpan);
            } else if (key == QLatin1String("colspan")) {
                ReadInteger(value, node.ColSpan);
                // Zero and negative spans count as 1. The ceiling matters because StartTable keeps
                // an entry for each column a cell covers.
                node.ColSpan = std::clamp(node.ColSpan, 1, 20480);
            } else {
                known = false;
            }
            break;
        case TId::Table:
            if (key == QLatin1String("border")) {
                ReadNumber(value, node.Border, MaxSpacing);
            } else if (key == QLatin1String("bgcolor")) {
                const QColor color = ReadHtmlColor(value);
                if (color.isValid())
                    props.Background = color;
            } else if (key == QLatin1String("bordercolor")) {
                const QColor color = ReadHtmlColor(value);
                if (color.isValid())
                    node.BorderColor = color;
            } else if (key == QLatin1String("cellspacing")) {
                ReadNumber(value, node.Spacing, MaxSpacing);
            } else if (key == QLatin1String("cellpadding")) {
                ReadNumber(value, node.Padding, MaxSpacing);
            } else if (key == QLatin1String("width")) {
                node.Width = ReadLength(value);
            } else {
                known = false;
            }
            break;
        default:
            known = false;
            break;
        }
        if (!known)
            Outside(QStringLiteral("the attribute %1 of <%2>").arg(key, node.Tag));
    }
    // Comes after the loop because href may stand anywhere among the attributes, and the link
    // colour replaces one set by a style. An anchor without a target address keeps the look of the
    // text around it.
    if (node.Id == TId::A && node.HasHref) {
        props.Color = QGuiApplication::palette().color(QPalette::Link);
        props.Underline = 1;
    }
}

void TReader::ResolveParent(TNode& node)
{
    // A paragraph cannot hold another. The loop looks for the nearest block around the new one,
    // and if that is a paragraph, the new one moves up to its parent: with p, b inside it and then
    // a second p, the search goes from b to the first p, and the second becomes its sibling. If
    // the nearest block is something else, the proposed parent stays.
    int p = node.Parent;
    if (node.Id == TId::P) {
        while (p && !FNodes[size_t(p)].IsBlock())
            p = FNodes[size_t(p)].Parent;
        if (!p || FNodes[size_t(p)].Id != TId::P)
            p = node.Parent;
    }
    if (node.Id == FNodes[size_t(p)].Id && node.Id == TId::P)
        p = FNodes[size_t(p)].Parent;
    // Makes up for left-out end tags: a td that starts while another is open climbs to the row,
    // and a tr climbs past the open cell and row to the tbody or table.
    auto allowed = [&](TId parent) {
        switch (node.Id) {
        case TId::Tr:
            return parent == TId::Table || parent == TId::Tbody;
        case TId::Td:
        case TId::Th:
            return parent == TId::Tr;
        case TId::Tbody:
            return parent == TId::Table;
        case TId::Body:
            return parent != TId::Head;
        default:
            return true;
        }
    };
    while ((p && !allowed(FNodes[size_t(p)].Id)) || FNodes[size_t(p)].MayNotHaveChildren())
        p = FNodes[size_t(p)].Parent;
    // Arriving at the root means that none of the open elements can hold this one.
    if ((node.Id == TId::Tr || IsCell(node.Id) || node.Id == TId::Tbody) && !p)
        Outside(QStringLiteral("<%1> outside a table").arg(node.Tag));
    node.Parent = p;
    node.Depth = FNodes[size_t(p)].Depth + 1;
    node.TableDepth = FNodes[size_t(p)].TableDepth + (node.Id == TId::Table ? 1 : 0);
    // Deeper markup takes time and stack out of proportion: QTextDocument's path refuses it too.
    if (node.Depth > MaxNesting)
        Outside(QStringLiteral("markup nested deeper than %1 elements").arg(MaxNesting));
    if (node.TableDepth > MaxTableNesting)
        Outside(QStringLiteral("tables nested deeper than %1").arg(MaxTableNesting));
    // Last() is this node's index, since nothing has been added after NewNode made it.
    FNodes[size_t(p)].Children.push_back(Last());
}

void TReader::StartTag(const THtmlToken& token)
{
    const TElement* element = FindElement(token.Name);
    if (!element)
        Outside(QStringLiteral("the element <%1>").arg(token.Name));
    // The document's frame comes first; Qt merges what comes after a late one in ways of its own.
    const bool frame = element->Id == TId::Html || element->Id == TId::Head || element->Id == TId::Body;
    if (frame && FContentSeen)
        Outside(QStringLiteral("<%1> after the document's content").arg(token.Name));
    // Hidden elements do not count, so a style or title may come before the body tag.
    if (element->Display != TDisplay::None && !frame)
        FContentSeen = true;
    // The last node tells where parsing stands: an element there is still open, and a text node
    // hangs in the element that was open when it was made. Climbing over text nodes gives the
    // innermost open element.
    int p = Last();
    while (p && FNodes[size_t(p)].Tag.isEmpty())
        p = FNodes[size_t(p)].Parent;
    TNode& node = NewNode(p);
    node.Tag = token.Name;
    node.Id = element->Id;
    node.Display = element->Display;
    ResolveParent(node);
    InitializeProperties(node);
    if (node.Display != TDisplay::None) {
        // Applies the rules read so far, so a style element affects the elements that start after
        // it. The element's attributes follow and can override them.
        auto rules = FSheet.Rules.constFind(node.Tag);
        if (rules != FSheet.Rules.constEnd())
            for (const TDeclaration& declaration : *rules)
                ApplyDeclaration(node, declaration);
    }
    if (node.Id == TId::Div && IsBreakMarker(token)) {
        node.Marker = true;
    } else {
        ApplyAttributes(node, token);
    }
    if (node.MayNotHaveChildren() || token.SelfClosing) {
        // The parent is copied first because NewNode may move the vector, after which `node` must
        // not be used. The text node it adds closes the element: what follows goes beside it and
        // not into it.
        const int parent = node.Parent;
        // A line separator keeps the break inside its block, where a new paragraph would bring
        // margins with it.
        if (node.Id == TId::Br)
            node.Text = QChar(QChar::LineSeparator);
        NewNode(parent);
        InitializeProperties(FNodes.back());
    }
}

void TReader::EndTag(const THtmlToken& token)
{
    int p = Last();
    // An element that cannot have children is already followed by a text node beside it, so
    // climbing from there would miss it. Looking one node back lets the end tag of a picture find
    // its start.
    if (p > 0 && FNodes[size_t(p - 1)].Tag == token.Name && FNodes[size_t(p - 1)].MayNotHaveChildren())
        --p;
    // Whatever is still open inside the element ends with it: with b, then i, then the end of b,
    // both are closed and i is not opened again.
    while (p && FNodes[size_t(p)].Tag != token.Name)
        p = FNodes[size_t(p)].Parent;
    if (!p)
        return; // an end tag without its start, as in broken markup
    const int parent = FNodes[size_t(p)].Parent;
    NewNode(parent);
    // The text after an end tag takes its look from the element around the one just closed.
    InitializeProperties(FNodes.back());
}

void TReader::Parse()
{
    FNodes.clear();
    FNodes.reserve(size_t(FHtml.size() / 16) + 16);
    // Node 0 is its own parent, and the loops that climb the tree stop at index 0.
    FNodes.emplace_back();
    TNode& root = FNodes.back();
    root.Id = TId::Root;
    root.Display = TDisplay::Block;
    root.Tag.clear();

    THtmlTokenizer tokenizer(FHtml);
    THtmlToken token;
    while (tokenizer.Next(token)) {
        if (token.UnknownEntity)
            Outside(QStringLiteral("an entity Qt's table may know differently"));
        switch (token.Kind) {
        case THtmlTokenKind::Text: {
            QStringView text(token.Text);
            // Text inside hidden elements, such as a title, is not content, so the body tag may
            // still follow it.
            if (!text.trimmed().isEmpty() && FNodes.back().Display != TDisplay::None)
                FContentSeen = true;
            if (FEatSpace) {
                while (!text.isEmpty() && text.front().isSpace())
                    text = text.mid(1);
            }
            // The last node takes the text, whether it is an element just started or the text node
            // an end tag left. Pieces split by a comment add up in the same node.
            FNodes.back().Text += text;
            break;
        }
        case THtmlTokenKind::StartTag:
            StartTag(token);
            break;
        case THtmlTokenKind::EndTag:
            // As Qt does: the style sheet is the style element's own text, comments left out.
            if (token.Name == QLatin1String("style") && FNodes.back().Id == TId::Style)
                ReadStyleSheet(FNodes.back().Text, FSheet);
            EndTag(token);
            break;
        case THtmlTokenKind::Comment:
        case THtmlTokenKind::Other:
            break;
        }
        FEatSpace
            = token.Kind == THtmlTokenKind::Comment || (FEatSpace && token.Kind == THtmlTokenKind::Comment);
    }
}

int TReader::Depth(int index) const
{
    return FNodes[size_t(index)].Depth;
}

int TReader::StyleOf(const TProps& props)
{
    // Gives an index into FDocument->Styles and adds an entry only for a combination not met
    // before.
    const TStyleKey key(props);
    auto found = FStyleIndex.constFind(key);
    if (found != FStyleIndex.constEnd())
        return *found;
    QFont font(FDefaultFont);
    // Without families of its own the text keeps those of FDefaultFont, which ReadReportDocument
    // has already passed through PrintFont.
    if (!props.Families.isEmpty())
        font.setFamilies(PrintFamilies(props.Families, FDefaultFont));
    if (props.PointSize > 0)
        font.setPointSizeF(props.PointSize);
    else if (props.PixelSize > 0)
        font.setPixelSize(props.PixelSize);
    if (props.HasSizeAdjust) {
        // The step is looked up two places on, so step 0 gives 1.0, and steps beyond the ends are
        // held there. With a document font of 12 points, step 2 gives 18 points, and steps 4 and 6
        // both give 28.8. The factor scales the document's font, so the result replaces a size set
        // just above.
        static const double scale[7] = { 0.7, 0.8, 1.0, 1.2, 1.5, 2, 2.4 };
        const double factor = scale[std::clamp(props.SizeAdjust + 2, 0, 6)];
        // QFont reports a point size of -1 for a font set up in pixels, which then has to be
        // scaled in pixels.
        if (FDefaultFont.pointSize() <= 0)
            font.setPixelSize(int(std::lround(factor * FDefaultFont.pixelSize())));
        else
            font.setPointSizeF(factor * FDefaultFont.pointSizeF());
    }
    if (props.Weight >= 0)
        font.setWeight(QFont::Weight(props.Weight));
    if (props.Italic >= 0)
        font.setItalic(props.Italic > 0);
    if (props.Underline >= 0)
        font.setUnderline(props.Underline > 0);
    if (props.Strike >= 0)
        font.setStrikeOut(props.Strike > 0);
    const int index = int(FDocument->Styles.size());
    FDocument->Styles.push_back({ font, props.Color });
    FStyleIndex.insert(key, index);
    return index;
}

TReportBlock& TReader::CursorBlock()
{
    // Relies on the flow ending in a block. Import opens one in the root, StartTable puts one into
    // each cell and another behind each table, so this holds wherever the cursor stands.
    return *FFlow->Items.back().Block;
}

void TReader::AppendBlock(double top, double bottom, std::optional<Qt::Alignment> align, int style)
{
    TReportItem item;
    item.Block = std::make_unique<TReportBlock>();
    item.Block->TopMargin = top;
    item.Block->BottomMargin = bottom;
    if (align)
        item.Block->Align = *align;
    item.Block->Style = style;
    FFlow->Items.push_back(std::move(item));
    // Blanks at the start of a block are dropped.
    FCompress = TCompress::Remove;
}

bool TReader::CloseTag(int index)
{
    // Walks up from the node before `index` and acts on each element that ended, innermost first.
    // Say the body has depth 2, a paragraph in it 3 and a bold word in that 4: a new node in the
    // body has depth 3, so `endDepth` is 2, and the bold and the paragraph are closed but the body
    // is not. The result tells whether a block ended.
    int closed = index - 1;
    const int endDepth = Depth(index) - 1;
    int depth = Depth(closed);
    bool blockTagClosed = false;
    while (depth > endDepth) {
        const TNode& node = FNodes[size_t(closed)];
        switch (node.Id) {
        case TId::Tr:
            blockTagClosed = true;
            break;
        case TId::Table:
            // A table without cells was not entered in FTables, so the node is compared before the
            // cursor moves out to the parent flow.
            if (!FTables.empty() && FTables.back().Node == closed) {
                FFlow = FTables.back().Parent;
                FTables.pop_back();
            }
            // Overrides what the cells and rows inside have just set: the block behind the table
            // is already there, so text that follows needs no new one.
            blockTagClosed = false;
            FCompress = TCompress::Remove;
            break;
        case TId::Td:
        case TId::Th:
            blockTagClosed = true;
            FCompress = TCompress::Remove;
            break;
        case TId::Br:
            // The source often has a line end after a break, and it would otherwise indent the new
            // line by a blank.
            FCompress = TCompress::Remove;
            break;
        case TId::Div:
            // The end of a div counts as the end of a block only if the div held elements and the
            // text before the cursor does not already end in a line break.
            if (FWritten && !node.Children.empty()) {
                const QString& text = FFlow->Items.back().Block ? FFlow->Items.back().Block->Text : QString();
                if (text.isEmpty() || text.back() != QChar(QChar::LineSeparator))
                    blockTagClosed = true;
            }
            break;
        default:
            if (node.IsBlock())
                blockTagClosed = true;
            break;
        }
        closed = node.Parent;
        --depth;
    }
    return blockTagClosed;
}

void TReader::StartTable(int index)
{
    const TNode& node = FNodes[size_t(index)];
    auto table = std::make_unique<TReportTable>();
    table->Border = node.Border;
    table->Spacing = node.Spacing;
    table->Padding = node.Padding;
    table->Width = node.Width;
    if (node.Props.Align)
        table->Align = *node.Props.Align & Qt::AlignHorizontal_Mask;
    table->Background = node.Props.Background;
    table->BorderColor = node.BorderColor;
    table->Collapse = node.Collapse;
    table->BreakBefore = node.BreakBefore;
    if (node.BreakAfter)
        Outside(QStringLiteral("a page break after a table"));

    // The grid, as Qt's scan of rows and cells places them.
    std::vector<int> rows;
    for (int child : node.Children) {
        const TNode& c = FNodes[size_t(child)];
        if (c.Id == TId::Tr)
            rows.push_back(child);
        else if (c.Id == TId::Tbody)
            for (int row : c.Children)
                if (FNodes[size_t(row)].Id == TId::Tr)
                    rows.push_back(row);
    }
    struct TSpan {
        int Row, Col, RowSpan, ColSpan;
    };
    std::vector<TSpan> spanForColumn;
    std::vector<std::pair<int, TSpan>> placed; // node, span
    int effectiveRow = 0;
    for (int row : rows) {
        int column = 0;
        for (int cellNode : FNodes[size_t(row)].Children) {
            const TNode& c = FNodes[size_t(cellNode)];
            if (!IsCell(c.Id))
                continue;
            // Steps over columns that a cell from a row above still covers. If the first cell of
            // row 0 spans two rows, then in row 1 the test is 0 + 2 > 1, and the row's first cell
            // goes to column 1.
            while (column < int(spanForColumn.size())) {
                const TSpan& span = spanForColumn[size_t(column)];
                if (span.Row + span.RowSpan > effectiveRow)
                    column += span.ColSpan;
                else
                    break;
            }
            const TSpan span { effectiveRow, column, c.RowSpan, c.ColSpan };
            placed.emplace_back(cellNode, span);
            if (int(spanForColumn.size()) < column + c.ColSpan) {
                spanForColumn.resize(size_t(column + c.ColSpan));
                table->ColumnWidths.resize(size_t(column + c.ColSpan));
            }
            for (int i = column; i < column + c.ColSpan; ++i) {
                // The first cell that gives a width settles it for the column. A spanning cell
                // shares its width out: 300 pixels over three columns make 100 each. For a
                // percentage value(100.) returns the percentage itself, so 30% becomes 10% for
                // each column.
                if (table->ColumnWidths[size_t(i)].type() == QTextLength::VariableLength) {
                    QTextLength width = c.Width;
                    if (c.ColSpan > 1 && width.type() != QTextLength::VariableLength)
                        width = QTextLength(width.type(), width.value(100.) / c.ColSpan);
                    table->ColumnWidths[size_t(i)] = width;
                }
                spanForColumn[size_t(i)] = span;
            }
            column += c.ColSpan;
        }
        table->Columns = std::max(table->Columns, column);
        ++effectiveRow;
    }
    table->Rows = effectiveRow;
    // Nothing has been added to the flow or to FTables at this point, so the cursor stays in its
    // block and CloseTag finds no table to leave.
    if (table->Rows == 0 || table->Columns == 0)
        return; // Qt makes no table of it
    table->ColumnWidths.resize(size_t(table->Columns));
    // Multiplied as qint64 so that the test itself cannot overflow. Below the limit the product
    // fits the int arithmetic used for the grid from here on.
    if (table->Rows * qint64(table->Columns) > 4'000'000)
        Outside(QStringLiteral("a table of %1 x %2 cells").arg(table->Rows).arg(table->Columns));
    table->Grid.assign(size_t(table->Rows * table->Columns), -1);
    // The look of the table around its cells. Cells that come from the markup get their own style
    // in ProcessBlockNode; the ones added for uncovered positions keep this one.
    const int cellStyle = StyleOf(node.Props);
    std::vector<int> cellNodes;
    for (const auto& [cellNode, span] : placed) {
        const TNode& c = FNodes[size_t(cellNode)];
        TReportCell cell;
        cell.Row = span.Row;
        cell.Column = span.Col;
        // A span that runs past the last row is cut: in a table of three rows, a cell in row 1
        // with a span of 5 covers 2.
        cell.RowSpan = std::min(span.RowSpan, table->Rows - span.Row);
        cell.ColumnSpan = std::min(span.ColSpan, table->Columns - span.Col);
        cell.Background = c.Props.Background;
        cell.VAlign = c.Props.VAlign;
        const int id = int(table->Cells.size());
        // Let the second cell of row 0 span two rows and row 1 hold one cell spanning two columns.
        // That cell starts in column 0, which is free, and runs into column 1, which the cell
        // above still holds, so the table is refused.
        bool free = true;
        for (int r = cell.Row; r < cell.Row + cell.RowSpan; ++r)
            for (int k = cell.Column; k < cell.Column + cell.ColumnSpan; ++k)
                free = free && table->Grid[size_t(r * table->Columns + k)] < 0;
        if (!free)
            Outside(QStringLiteral("overlapping cell spans"));
        for (int r = cell.Row; r < cell.Row + cell.RowSpan; ++r)
            for (int k = cell.Column; k < cell.Column + cell.ColumnSpan; ++k)
                table->Grid[size_t(r * table->Columns + k)] = id;
        table->Cells.push_back(std::move(cell));
        cellNodes.push_back(cellNode);
    }
    // Positions no cell covers hold empty cells.
    for (int r = 0; r < table->Rows; ++r)
        for (int k = 0; k < table->Columns; ++k)
            if (table->Grid[size_t(r * table->Columns + k)] < 0) {
                TReportCell cell;
                cell.Row = r;
                cell.Column = k;
                table->Grid[size_t(r * table->Columns + k)] = int(table->Cells.size());
                table->Cells.push_back(std::move(cell));
                // Keeps this list in step with Cells, where a cell and its node share one
                // position. No node has the index -1, so the cursor does not enter such a cell.
                cellNodes.push_back(-1);
            }
    // Gives each cell the block that CursorBlock relies on. For a cell from the markup,
    // ProcessBlockNode takes this block over instead of adding one.
    for (TReportCell& cell : table->Cells) {
        TReportItem item;
        item.Block = std::make_unique<TReportBlock>();
        item.Block->Style = cellStyle;
        cell.Flow.Items.push_back(std::move(item));
    }

    TReportItem item;
    item.Table = std::move(table);
    // Stays good when the flow's list of items grows, since the item moves but the table it owns
    // does not.
    TReportTable* created = item.Table.get();
    TReportFlow* parent = FFlow;
    parent->Items.push_back(std::move(item));
    // The block after the table.
    TReportItem after;
    // Content behind the table goes here, and the flow ends in a block again. Its look is that of
    // the element around the table.
    after.Block = std::make_unique<TReportBlock>();
    after.Block->Style = StyleOf(FNodes[size_t(node.Parent)].Props);
    parent->Items.push_back(std::move(after));
    // The cursor stays in the parent flow for now; ProcessBlockNode moves it when the first cell
    // comes.
    FTables.push_back({ created, parent, index, std::move(cellNodes) });
}

void TReader::AppendImage(const TNode& node)
{
    TReportBlock& block = CursorBlock();
    // A line separator counts as white space for trimmed(), so a block holding just a line break
    // would pass the first test; hence the second.
    if (!block.Text.trimmed().isEmpty() || block.Text.contains(QChar(QChar::LineSeparator)))
        Outside(QStringLiteral("a picture beside text"));
    // Nothing but blanks can be left here. Dropping them keeps the rule that a block holds either
    // text or pictures.
    block.Text.clear();
    block.Runs.clear();
    block.Images.push_back({ node.Source, node.ImageWidth, node.ImageHeight });
    // A source is listed once, however often the report shows it.
    if (!node.Source.isEmpty() && !FDocument->Pictures.contains(node.Source))
        FDocument->Pictures.append(node.Source);
    FWritten = true;
}

void TReader::ProcessBlockNode(const TNode& node, int index)
{
    if (IsCell(node.Id) && !FTables.empty()) {
        TTableState& state = FTables.back();
        // The cell this node became.
        const auto found = std::find(state.CellNodes.cbegin(), state.CellNodes.cend(), index);
        if (found != state.CellNodes.cend())
            FFlow = &state.Table->Cells[size_t(found - state.CellNodes.cbegin())].Flow;
        // The cell already has an empty block, so the cell's format goes there.
        FHasBlock = true;
        FCompress = TCompress::Remove;
    }
    double top = 0, bottom = 0;
    std::optional<Qt::Alignment> align;
    int style = StyleOf(node.Props);
    if (FHasBlock) {
        TReportBlock& block = CursorBlock();
        // Block elements that open one inside the other before any text share one block, and on
        // each side the larger margin holds: a cell's block starts at 0, and a paragraph opening
        // in it raises both margins to 12. The alignment changes only if the new element has one.
        top = block.TopMargin;
        bottom = block.BottomMargin;
        align = block.Align;
    }
    top = std::max(top, node.MarginTop);
    bottom = std::max(bottom, node.MarginBottom);
    if (node.Props.Align)
        align = node.Props.Align;
    if (FHasBlock) {
        TReportBlock& block = CursorBlock();
        block.TopMargin = top;
        block.BottomMargin = bottom;
        if (align)
            block.Align = *align;
        block.Style = style;
        // A break asked for by any of the elements sharing the block is kept.
        block.BreakBefore = block.BreakBefore || node.BreakBefore;
        block.BreakAfter = block.BreakAfter || node.BreakAfter;
    } else {
        AppendBlock(top, bottom, align, style);
        CursorBlock().BreakBefore = node.BreakBefore;
        CursorBlock().BreakAfter = node.BreakAfter;
    }
    if (node.Marker) {
        // QTextDocument's path reads the marker as a block holding one mark character.
        CursorBlock().Marker = true;
        // With FHasBlock false, the next block element opens a block of its own. Loose text can
        // still land in the marker's block, which Read sorts out at the end.
        FWritten = true;
        FCompress = TCompress::Preserve;
        FForceBlockMerging = false;
        FHasBlock = false;
        FBlockTagClosed = false;
        return;
    }
    FForceBlockMerging = node.Id == TId::Body || node.Id == TId::Html;
    FHasBlock = true;
    FBlockTagClosed = false;
}

bool TReader::AppendNodeText(const TNode& node)
{
    // The result tells Import whether anything went into the block, which then is no longer open
    // for another block element to take over.
    if (node.Text.isEmpty())
        return false;
    const bool preWrap = node.Id == TId::Br;
    if (preWrap)
        FCompress = TCompress::Preserve;
    QString text;
    text.reserve(node.Text.size());
    // For "a", two blanks, a line end and "b", the "a" sets Preserve, the first blank is written
    // as a space and sets Remove, the next two characters are dropped, and "b" follows: "a b".
    // No-break spaces count as ordinary characters. Since FCompress outlives the call, runs of
    // blanks also shrink across element borders.
    for (QChar ch : node.Text) {
        if (ch.isSpace() && ch != QChar::Nbsp && ch != QChar::ParagraphSeparator) {
            if (FCompress == TCompress::Collapse)
                FCompress = TCompress::Remove;
            else if (FCompress == TCompress::Remove)
                continue;
            if (!preWrap) {
                FCompress = TCompress::Remove;
                ch = u' ';
            }
        } else {
            FCompress = TCompress::Preserve;
        }
        // A block is one paragraph, so a character that would split it cannot be kept.
        if (ch == u'\n' || ch == QChar::ParagraphSeparator)
            Outside(QStringLiteral("a paragraph separator in text"));
        text += ch;
    }
    if (text.isEmpty())
        return false;
    TReportBlock& block = CursorBlock();
    // A block of pictures has no text, so a blank behind one is kept as a flag on that picture;
    // other text is refused.
    if (!block.Images.empty()) {
        if (!text.trimmed().isEmpty())
            Outside(QStringLiteral("a picture beside text"));
        block.Images.back().BlankAfter = true;
        return true;
    }
    // The runs cover the text without gaps, and neighbours of equal style are joined. The text is
    // appended after its run, because the run starts at the length the text had before.
    const int style = StyleOf(node.Props);
    if (!block.Runs.empty() && block.Runs.back().Style == style)
        block.Runs.back().Length += int(text.size());
    else
        block.Runs.push_back({ int(block.Text.size()), int(text.size()), style });
    block.Text += text;
    FWritten = true;
    return true;
}

void TReader::Import()
{
    FDocument->Root.Items.clear();
    FFlow = &FDocument->Root;
    // Gives the root flow its first block, which the first block element takes over.
    AppendBlock(0, 0, std::nullopt, StyleOf(TProps()));
    FHasBlock = true;
    FForceBlockMerging = false;
    FCompress = TCompress::Remove;
    FBlockTagClosed = false;
    // Text before the first tag belongs to the root.
    if (AppendNodeText(FNodes[0]))
        FHasBlock = false;
    for (int index = 1; index < int(FNodes.size()); ++index) {
        const TNode& node = FNodes[size_t(index)];
        // When the parent is the node just before, no element has ended in between. In all other
        // cases CloseTag works through those that did.
        if (node.Parent != index - 1) {
            FBlockTagClosed = CloseTag(index);
            // An inline element that follows a closed block must not continue it, even if that
            // block is empty, so the block is given up.
            if (FBlockTagClosed && !node.IsBlock() && node.Id != TId::Text) {
                FHasBlock = false;
            } else if (FBlockTagClosed && FHasBlock) {
                // Collapsed block tags start from the format of the new node.
                TReportBlock& block = CursorBlock();
                // The block belongs to an element that ended without content and is now used
                // again. Its margins are cleared so that they do not add to those of the new node,
                // and its break after becomes a break before, since the same block will hold what
                // comes next.
                const bool breakAfter = block.BreakAfter;
                block.TopMargin = 0;
                block.BottomMargin = 0;
                block.Align = node.Props.Align.value_or(Qt::AlignLeft);
                block.BreakAfter = false;
                if (breakAfter)
                    block.BreakBefore = true;
            }
        }
        // Tested after the closing above, so blocks that end in front of a hidden element are
        // still closed.
        if (node.Display == TDisplay::None)
            continue;

        // Special nodes.
        if (node.Id == TId::Body) {
            if (node.Props.Background.isValid())
                Outside(QStringLiteral("a page background"));
            FCompress = TCompress::Remove;
        } else if (node.Id == TId::Table) {
            StartTable(index);
            FHasBlock = false;
            FCompress = TCompress::Remove;
            continue;
        } else if (node.Id == TId::Tr || node.Id == TId::Tbody) {
            continue;
        } else if (node.Id == TId::Img) {
            AppendImage(node);
            // Lets one blank after the picture through, which AppendNodeText records as
            // BlankAfter.
            FCompress = TCompress::Collapse;
            FHasBlock = false;
            continue;
        }

        const bool onlyBlanks = std::all_of(node.Text.cbegin(), node.Text.cend(),
            [](QChar c) { return c.isSpace() && c != QChar(QChar::LineSeparator); });
        // Text that follows a closed block without a block element of its own, as "b" right behind
        // a paragraph "a", gets a block without margins. Blanks alone do not open one, but a line
        // break does.
        if (FBlockTagClosed && !FHasBlock && !node.IsBlock() && !node.Text.isEmpty() && !onlyBlanks
            && node.Display == TDisplay::Inline) {
            AppendBlock(0, 0, node.Props.Align, StyleOf(node.Props));
            FHasBlock = true;
        }
        // The block comes first, since the element's own text goes into it.
        if (node.IsBlock())
            ProcessBlockNode(node, index);
        if (AppendNodeText(node))
            FHasBlock = false;
    }
}

std::unique_ptr<TReportDocument> TReader::Read()
{
    FDocument = std::make_unique<TReportDocument>();
    FDocument->DefaultFont = FDefaultFont;
    Parse();
    // Nesting the subset does not hold: blocks inside blocks or inline elements, tables inside
    // blocks, text directly inside tables and rows.
    for (int index = 1; index < int(FNodes.size()); ++index) {
        // The tree is checked once it is complete, as ResolveParent may have moved elements away
        // from where they were written, and before Import, which drops text in tables and rows
        // without looking at it.
        const TNode& node = FNodes[size_t(index)];
        if (node.Display == TDisplay::None)
            continue;
        const TNode& parent = FNodes[size_t(node.Parent)];
        // Blocks and tables may stand only in these. Cells are left out of the first test because
        // the tr test below covers them.
        const bool container
            = parent.Id == TId::Root || parent.Id == TId::Html || parent.Id == TId::Body || IsCell(parent.Id);
        if ((node.IsBlock() && !IsCell(node.Id) && !container) || (node.Id == TId::Table && !container))
            Outside(QStringLiteral("<%1> inside <%2>").arg(node.Tag, parent.Tag));
        // Catches text behind an end tag, such as a word between two rows. The last test in this
        // loop catches text right behind the start tag of the table, tbody or tr.
        if ((parent.Id == TId::Table || parent.Id == TId::Tr || parent.Id == TId::Tbody) && node.Tag.isEmpty()
            && !node.Text.trimmed().isEmpty())
            Outside(QStringLiteral("text inside <%1> outside its cells").arg(parent.Tag));
        if ((parent.Id == TId::Table || parent.Id == TId::Tbody) && node.Id != TId::Tr
            && node.Id != TId::Tbody && !node.Tag.isEmpty())
            Outside(QStringLiteral("<%1> inside <%2>").arg(node.Tag, parent.Tag));
        if (parent.Id == TId::Tr && !IsCell(node.Id) && !node.Tag.isEmpty())
            Outside(QStringLiteral("<%1> inside <tr>").arg(node.Tag));
        if (node.Marker && (parent.Id == TId::Table || parent.Id == TId::Tr || parent.Id == TId::Tbody))
            Outside(QStringLiteral("a page break inside a table's rows"));
        if ((node.Id == TId::Table || node.Id == TId::Tr || node.Id == TId::Tbody)
            && !node.Text.trimmed().isEmpty())
            Outside(QStringLiteral("text inside <%1> outside its cells").arg(node.Tag));
    }
    Import();
    // Each marker starts a page at the next item of its flow; a marker in a cell breaks nothing.
    std::vector<TReportFlow*> flows { &FDocument->Root };
    // A list of flows still to visit takes the place of recursion into nested tables. Its pointers
    // stay good while items are inserted, because the cells belong to tables held by unique_ptr.
    while (!flows.empty()) {
        TReportFlow* flow = flows.back();
        flows.pop_back();
        for (size_t i = 0; i < flow->Items.size(); ++i) {
            TReportItem& item = flow->Items[i];
            if (item.Table) {
                for (TReportCell& cell : item.Table->Cells)
                    flows.push_back(&cell.Flow);
                continue;
            }
            if (!item.Block->Marker)
                continue;
            // Text after the marker went into its block: it moves to a block of its own.
            TReportBlock& marker = *item.Block;
            if (!marker.Text.trimmed().isEmpty()) {
                TReportItem split;
                split.Block = std::make_unique<TReportBlock>();
                split.Block->Text = marker.Text;
                split.Block->Runs = marker.Runs;
                split.Block->Images = marker.Images;
                split.Block->Align = marker.Align;
                split.Block->Style = marker.Style;
                split.Block->BreakAfter = marker.BreakAfter;
                // Put in right behind the marker and before the next item is looked up, so the
                // break falls on the moved text.
                flow->Items.insert(flow->Items.begin() + qsizetype(i) + 1, std::move(split));
            }
            // Looked up again because the insertion may have moved the items, after which `item`
            // must not be used.
            TReportBlock& mark = *flow->Items[i].Block;
            mark.Text.clear();
            mark.Runs.clear();
            mark.Images.clear();
            mark.TopMargin = 0;
            mark.BottomMargin = 0;
            mark.BreakAfter = false;
            const bool inCell = flow != &FDocument->Root;
            // A marker at the end of the root flow has no item behind it, so it causes no break.
            if (!inCell && i + 1 < flow->Items.size()) {
                TReportItem& next = flow->Items[i + 1];
                if (next.Table)
                    next.Table->BreakBefore = true;
                else
                    next.Block->BreakBefore = true;
            }
        }
    }
    // Hands the document over and leaves the reader without one, so a reader serves for a single
    // Read.
    return std::move(FDocument);
}

} // namespace

QColor ReadHtmlColor(const QString& value)
{
    const QString text = value.trimmed();
    static const QRegularExpression bareHex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    // Six hex digits without the sign, as in "FF8000", get it added. Everything else goes to Qt's
    // own reading of colours, and callers test the result with isValid.
    if (bareHex.match(text).hasMatch())
        return QColor::fromString(QLatin1Char('#') + text);
    return QColor::fromString(text);
}

std::unique_ptr<TReportDocument> ReadReportDocument(
    QStringView html, const QFont& defaultFont, QString& reason)
{
    try {
        // The default font goes through PrintFont first, so that text without a family of its own
        // prints in the same kind of font as the rest.
        TReader reader(html, PrintFont(defaultFont));
        return reader.Read();
    } catch (const EOutsideSubset& outside) {
        // `reason` is written on a refusal alone and keeps its old text after a success. Other
        // exceptions pass through to the caller.
        reason = outside.Reason;
        return nullptr;
    }
}

} // namespace Tarquil
