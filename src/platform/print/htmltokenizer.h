#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace Tarquil {

struct THtmlAttribute {
    QString Name; // lower case
    QString Value; // entities decoded
    // Where the value stands in the source (without its quotes); both -1 for a bare name.
    qsizetype ValueStart = -1;
    qsizetype ValueEnd = -1;
};

enum class THtmlTokenKind { Text, StartTag, EndTag, Comment, Other };

struct THtmlToken {
    THtmlTokenKind Kind = THtmlTokenKind::Other;
    QString Name; // tags: lower case
    QList<THtmlAttribute> Attributes;
    bool SelfClosing = false; // "<br/>"
    QString Text; // text: entities decoded; the contents of style, script and title: as written
    qsizetype Start = 0, End = 0; // the token's source range
    // Text or an attribute held an entity the table below does not know (it stays as written).
    bool UnknownEntity = false;

    const THtmlAttribute* Attribute(QStringView name) const;
};

// Splits HTML into tags, text and comments the way a lenient reader does: names in any letter case,
// values quoted or bare, a "<" that opens no tag is text, a tag or comment left open at the end is
// text. As QTextDocument's reader, it knows no elements whose contents are raw text: a tag inside
// a style or title element is a tag. Never throws; every character of the source belongs to
// exactly one token.
class THtmlTokenizer {
public:
    explicit THtmlTokenizer(QStringView html);

    // False once the source is used up.
    bool Next(THtmlToken& token);

private:
    void ReadText(THtmlToken& token);
    bool ReadTag(THtmlToken& token);
    void ReadAttributes(THtmlToken& token);

    QStringView FHtml;
    qsizetype FPos = 0;
};

// Decodes the character references of `text`; `unknown` is set when a named one is not known.
QString DecodeEntities(QStringView text, bool* unknown = nullptr);

} // namespace Tarquil
