/*
 * Copies report HTML through while walking its tokens once, splicing edits in at the tokens'
 * source offsets. A stack of open tables tells whether a page-break marker stands between rows,
 * and two flags follow pictures that come after a block. Inserted text is not tokenized again, so
 * it must go in finished. Two further scans of the tokens change nothing: one measures table
 * depth, the other finds the first oversized length.
 */
#include "reportmarkup.h"

#include "htmltokenizer.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarquil {
namespace {

// Names are compared with case, so these and the element names below must arrive in lower case.
bool IsColourAttribute(const QString& name)
{
    return name == QLatin1String("bgcolor") || name == QLatin1String("color")
        || name == QLatin1String("bordercolor");
}

bool IsBareHex(QStringView value)
{
    // "175591" passes; "#175591" has seven characters and fails, so a colour that already has its
    // "#" never gains a second.
    if (value.size() != 6)
        return false;
    for (QChar c : value)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

bool IsMarkerStart(const THtmlToken& token)
{
    // A self-closing div is refused, as the caller goes on to look for an end tag.
    if (token.Kind != THtmlTokenKind::StartTag || token.Name != QLatin1String("div") || token.SelfClosing)
        return false;
    const THtmlAttribute* style = token.Attribute(u"style");
    static const QRegularExpression always(QStringLiteral("page-break-(?:after|before)\\s*:\\s*always"),
        QRegularExpression::CaseInsensitiveOption);
    return style && always.match(style->Value).hasMatch();
}

// Elements that stand as blocks of their own, for the pictures that follow one.
bool IsBlockElement(const QString& name)
{
    static const QStringList names { QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("table"),
        QStringLiteral("tr"), QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("h1"),
        QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"),
        QStringLiteral("h6"), QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("li"),
        QStringLiteral("dl"), QStringLiteral("pre"), QStringLiteral("blockquote"), QStringLiteral("center"),
        QStringLiteral("hr"), QStringLiteral("body"), QStringLiteral("html") };
    return names.contains(name);
}

// One entry per open table, innermost last. With both flags false the position is between rows,
// the only place where a marker splits the table.
struct TOpenTable {
    QString StartTag; // as written
    bool InRow = false;
    bool InCell = false;
};

// The start tag's source with "#" before each bare hex colour; null when nothing changes.
QString MendedTag(const QString& html, const THtmlToken& token)
{
    QString tag;
    qsizetype copied = token.Start;
    for (const THtmlAttribute& attribute : token.Attributes) {
        // The check reads the source slice, as the copying below works with source offsets. A
        // negative ValueStart must be skipped before it is used for slicing.
        if (!IsColourAttribute(attribute.Name) || attribute.ValueStart < 0
            || !IsBareHex(
                QStringView(html).mid(attribute.ValueStart, attribute.ValueEnd - attribute.ValueStart)))
            continue;
        // In a td tag that opens with bgcolor="175591", the 13 characters before the value are
        // copied, then "#"; the rest waits for the next bare colour or the final copy.
        tag += QStringView(html).mid(copied, attribute.ValueStart - copied);
        tag += QLatin1Char('#');
        copied = attribute.ValueStart;
    }
    if (tag.isNull())
        return tag;
    tag += QStringView(html).mid(copied, token.End - copied);
    return tag;
}

} // namespace

QString PrepareReportMarkup(const QString& html)
{
    QString out;
    qsizetype copied = 0; // html before this is in `out`
    // Puts `with` in place of [start, end); equal bounds make it an insertion. Calls must come in
    // source order, because copying resumes at `copied` and only moves forward. `out` stays null
    // until the first edit.
    auto replace = [&](qsizetype start, qsizetype end, QStringView with) {
        if (out.isNull())
            out.reserve(html.size() + 64);
        out += QStringView(html).mid(copied, start - copied);
        out += with;
        copied = end;
    };
    std::vector<TOpenTable> tables;
    // A picture right after the end of a block stands in a block of its own up to the next block,
    // as it does in a browser; QTextDocument would draw it on the last line of the block before.
    bool afterBlock = false, inPictureBlock = false;
    THtmlTokenizer tokenizer(html);
    THtmlToken token;
    while (tokenizer.Next(token)) {
        const bool tag = token.Kind == THtmlTokenKind::StartTag || token.Kind == THtmlTokenKind::EndTag;
        // Must precede the other edits at this token, so that the closing div lands ahead of the
        // block's own, possibly mended, tag. With two pictures between paragraphs, the first opens
        // the div and clears afterBlock, the second opens nothing, and the next paragraph's start
        // tag closes it.
        if (inPictureBlock && tag && IsBlockElement(token.Name)) {
            replace(token.Start, token.Start, u"</div>");
            inPictureBlock = false;
        }
        if (token.Kind == THtmlTokenKind::StartTag && token.Name == QLatin1String("img") && afterBlock) {
            replace(token.Start, token.Start, u"<div>");
            inPictureBlock = true;
        }
        // Blank text and comments leave the flag alone, so a picture on the next source line still
        // follows the block. Other tokens clear it, inline end tags included.
        if (token.Kind == THtmlTokenKind::EndTag && IsBlockElement(token.Name))
            afterBlock = true;
        else if (token.Kind != THtmlTokenKind::Comment
            && !(token.Kind == THtmlTokenKind::Text && token.Text.trimmed().isEmpty()))
            afterBlock = false;
        if (token.Kind == THtmlTokenKind::StartTag) {
            const QString mended = MendedTag(html, token);
            if (!mended.isNull())
                replace(token.Start, token.End, mended);
            if (token.Name == QLatin1String("table")) {
                // The mended tag is kept, since the copy that restarts the table after a marker
                // goes straight into the output.
                tables.push_back(
                    { mended.isNull() ? html.mid(token.Start, token.End - token.Start) : mended });
            } else if (!tables.empty() && token.Name == QLatin1String("tr")) {
                tables.back().InRow = true;
                tables.back().InCell = false;
            } else if (!tables.empty()
                && (token.Name == QLatin1String("td") || token.Name == QLatin1String("th"))) {
                tables.back().InCell = true;
            } else if (tables.size() == 1 && !tables.back().InRow && !tables.back().InCell
                && IsMarkerStart(token)) {
                // An empty marker up to its end tag: the table ends before it and starts again after it.
                THtmlToken next;
                // Reads on with the same tokenizer, so the outer loop does not see the tokens
                // taken here.
                while (tokenizer.Next(next)) {
                    if (next.Kind == THtmlTokenKind::Text && next.Text.trimmed().isEmpty())
                        continue;
                    break;
                }
                if (next.Kind == THtmlTokenKind::EndTag && next.Name == QLatin1String("div")) {
                    const QString marker = QStringLiteral("</table>")
                        + html.mid(token.Start, next.End - token.Start) + tables.back().StartTag;
                    // The stack entry stays: it now stands for the restarted table, which the
                    // source's own end tag closes.
                    replace(token.Start, next.End, marker);
                } else if (next.Kind == THtmlTokenKind::EndTag && next.Name == QLatin1String("table")) {
                    tables.pop_back();
                }
            }
        } else if (token.Kind == THtmlTokenKind::EndTag && !tables.empty()) {
            if (token.Name == QLatin1String("table"))
                tables.pop_back();
            else if (token.Name == QLatin1String("tr"))
                tables.back().InRow = tables.back().InCell = false;
            else if (token.Name == QLatin1String("td") || token.Name == QLatin1String("th"))
                tables.back().InCell = false;
        }
    }
    if (inPictureBlock)
        replace(html.size(), html.size(), u"</div>");
    if (out.isNull())
        return html;
    out += QStringView(html).mid(copied);
    return out;
}

int TableNesting(const QString& html)
{
    int depth = 0, deepest = 0;
    THtmlTokenizer tokenizer(html);
    THtmlToken token;
    while (tokenizer.Next(token)) {
        if (token.Name != QLatin1String("table"))
            continue;
        // The depth test keeps a stray end tag from taking the depth below zero: an end tag
        // followed by one table still gives 1.
        if (token.Kind == THtmlTokenKind::StartTag && !token.SelfClosing)
            deepest = std::max(deepest, ++depth);
        else if (token.Kind == THtmlTokenKind::EndTag && depth > 0)
            --depth;
    }
    return deepest;
}

QString LengthBeyondLimits(const QString& html)
{
    THtmlTokenizer tokenizer(html);
    THtmlToken token;
    while (tokenizer.Next(token)) {
        if (token.Kind != THtmlTokenKind::StartTag)
            continue;
        for (const THtmlAttribute& attribute : token.Attributes) {
            const QString& name = attribute.Name;
            const bool spacing = name == QLatin1String("border") || name == QLatin1String("cellspacing")
                || name == QLatin1String("cellpadding");
            if (!spacing && name != QLatin1String("width") && name != QLatin1String("height"))
                continue;
            // A percentage is measured by its bare number: a width of 200000% is over the limit.
            QString value = attribute.Value.trimmed();
            if (value.endsWith(u'%'))
                value.chop(1);
            else if (value.endsWith(QLatin1String("px"), Qt::CaseInsensitive))
                value.chop(2);
            bool ok = false;
            const double number = value.toDouble(&ok);
            // The limits themselves pass: a border of 1000 is accepted, 1001 and -1001 are
            // reported. Text that is no number is passed over.
            if (ok && std::abs(number) > (spacing ? MaxMarkupSpacing : MaxMarkupLength))
                return name + QStringLiteral("=\"") + attribute.Value + QLatin1Char('"');
        }
    }
    return QString();
}

} // namespace Tarquil
