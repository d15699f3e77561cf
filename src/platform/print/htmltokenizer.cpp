#include "htmltokenizer.h"

#include <QHash>

namespace Tarquil {
namespace {

// HTML 4's ISO 8859-1 entities, U+00A0 to U+00FF in order.
const char* const Latin1Entities[96] = { "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect",
    "uml", "copy", "ordf", "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute",
    "micro", "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc",
    "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde",
    "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave",
    "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml",
    "igrave", "iacute", "icirc", "iuml", "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml",
    "divide", "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml" };

struct TEntity {
    const char* Name;
    char16_t Code;
};

const TEntity OtherEntities[] = { { "quot", 34 }, { "amp", 38 }, { "apos", 39 }, { "lt", 60 }, { "gt", 62 },
    { "OElig", 338 }, { "oelig", 339 }, { "Scaron", 352 }, { "scaron", 353 }, { "Yuml", 376 },
    { "fnof", 402 }, { "circ", 710 }, { "tilde", 732 }, { "ensp", 8194 }, { "emsp", 8195 },
    { "thinsp", 8201 }, { "zwnj", 8204 }, { "zwj", 8205 }, { "lrm", 8206 }, { "rlm", 8207 },
    { "ndash", 8211 }, { "mdash", 8212 }, { "lsquo", 8216 }, { "rsquo", 8217 }, { "sbquo", 8218 },
    { "ldquo", 8220 }, { "rdquo", 8221 }, { "bdquo", 8222 }, { "dagger", 8224 }, { "Dagger", 8225 },
    { "bull", 8226 }, { "hellip", 8230 }, { "permil", 8240 }, { "prime", 8242 }, { "Prime", 8243 },
    { "lsaquo", 8249 }, { "rsaquo", 8250 }, { "euro", 8364 }, { "trade", 8482 }, { "larr", 8592 },
    { "uarr", 8593 }, { "rarr", 8594 }, { "darr", 8595 }, { "harr", 8596 } };

const QHash<QString, char16_t>& Entities()
{
    static const QHash<QString, char16_t> table = [] {
        QHash<QString, char16_t> entities;
        for (int i = 0; i < 96; ++i)
            entities.insert(QString::fromLatin1(Latin1Entities[i]), char16_t(0xA0 + i));
        for (const TEntity& entity : OtherEntities)
            entities.insert(QString::fromLatin1(entity.Name), entity.Code);
        return entities;
    }();
    return table;
}

bool IsNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
        || c == u'_' || c == u':' || c == u'.';
}

bool IsLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

void AppendCode(QString& out, uint code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code > 0xFFFF) {
        out += QChar::highSurrogate(code);
        out += QChar::lowSurrogate(code);
    } else {
        out += QChar(char16_t(code));
    }
}

} // namespace

const THtmlAttribute* THtmlToken::Attribute(QStringView name) const
{
    for (const THtmlAttribute& attribute : Attributes)
        if (attribute.Name == name)
            return &attribute;
    return nullptr;
}

QString DecodeEntities(QStringView text, bool* unknown)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (j < n && text[j] == u'#') {
            ++j;
            const bool hex = j < n && (text[j] == u'x' || text[j] == u'X');
            if (hex)
                ++j;
            const qsizetype digits = j;
            uint code = 0;
            while (j < n && j - digits < 8
                && (text[j].isDigit()
                    || (hex
                        && ((text[j] >= u'a' && text[j] <= u'f') || (text[j] >= u'A' && text[j] <= u'F'))))) {
                const char16_t d = text[j].unicode();
                const uint value = d <= u'9' ? d - u'0' : (d | 0x20) - u'a' + 10;
                code = code * (hex ? 16 : 10) + value;
                ++j;
            }
            if (j > digits && j < n && text[j] == u';') {
                AppendCode(out, code);
                i = j + 1;
                continue;
            }
            if (unknown)
                *unknown = true;
            out += c;
            ++i;
            continue;
        }
        while (j < n && j - i <= 10 && (IsLetter(text[j]) || text[j].isDigit()))
            ++j;
        if (j == i + 1) {
            out += c; // a lone "&"
            ++i;
            continue;
        }
        if (j < n && text[j] == u';') {
            auto it = Entities().constFind(text.mid(i + 1, j - i - 1).toString());
            if (it != Entities().constEnd()) {
                out += QChar(*it);
                i = j + 1;
                continue;
            }
        }
        if (unknown)
            *unknown = true;
        out += c;
        ++i;
    }
    return out;
}

THtmlTokenizer::THtmlTokenizer(QStringView html)
    : FHtml(html)
{
}

bool THtmlTokenizer::Next(THtmlToken& token)
{
    token = THtmlToken();
    if (FPos >= FHtml.size())
        return false;
    token.Start = FPos;
    if (FHtml[FPos] == u'<') {
        if (ReadTag(token))
            return true;
        const qsizetype start = token.Start;
        token = THtmlToken();
        token.Start = FPos = start;
    }
    ReadText(token);
    return true;
}

void THtmlTokenizer::ReadText(THtmlToken& token)
{
    // Up to the next "<" that opens a tag, a comment or a declaration.
    qsizetype end = FPos + 1;
    const qsizetype n = FHtml.size();
    while (end < n) {
        end = FHtml.indexOf(u'<', end);
        if (end < 0) {
            end = n;
            break;
        }
        if (end + 1 < n) {
            const QChar next = FHtml[end + 1];
            if (IsLetter(next) || next == u'/' || next == u'!' || next == u'?')
                break;
        }
        ++end;
    }
    token.Kind = THtmlTokenKind::Text;
    token.Text = DecodeEntities(FHtml.mid(FPos, end - FPos), &token.UnknownEntity);
    FPos = end;
    token.End = end;
}

bool THtmlTokenizer::ReadTag(THtmlToken& token)
{
    const qsizetype n = FHtml.size();
    qsizetype p = FPos + 1;
    if (p >= n)
        return false;
    if (FHtml.mid(p).startsWith(u"!--")) {
        const qsizetype end = FHtml.indexOf(u"-->", p + 3);
        if (end < 0)
            return false;
        token.Kind = THtmlTokenKind::Comment;
        token.Text = FHtml.mid(p + 3, end - p - 3).toString();
        FPos = end + 3;
        token.End = FPos;
        return true;
    }
    if (FHtml[p] == u'!' || FHtml[p] == u'?') {
        const qsizetype end = FHtml.indexOf(u'>', p);
        if (end < 0)
            return false;
        token.Kind = THtmlTokenKind::Other;
        FPos = end + 1;
        token.End = FPos;
        return true;
    }
    const bool closing = FHtml[p] == u'/';
    if (closing)
        ++p;
    if (p >= n || !IsLetter(FHtml[p]))
        return false;
    const qsizetype nameStart = p;
    while (p < n && IsNameChar(FHtml[p]))
        ++p;
    token.Name = FHtml.mid(nameStart, p - nameStart).toString().toLower();
    token.Kind = closing ? THtmlTokenKind::EndTag : THtmlTokenKind::StartTag;
    FPos = p;
    ReadAttributes(token);
    if (FPos > n)
        return false;
    token.End = FPos;
    return true;
}

void THtmlTokenizer::ReadAttributes(THtmlToken& token)
{
    const qsizetype n = FHtml.size();
    qsizetype p = FPos;
    while (true) {
        while (p < n && IsSpace(FHtml[p]))
            ++p;
        if (p >= n) {
            FPos = n + 1; // an open tag: the caller reads it as text
            return;
        }
        const QChar c = FHtml[p];
        if (c == u'>') {
            FPos = p + 1;
            return;
        }
        if (c == u'/') {
            if (p + 1 < n && FHtml[p + 1] == u'>') {
                token.SelfClosing = true;
                FPos = p + 2;
                return;
            }
            ++p;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < n && !IsSpace(FHtml[p]) && FHtml[p] != u'>' && FHtml[p] != u'=' && FHtml[p] != u'/')
            ++p;
        if (p == nameStart) { // a stray "=" or quote
            ++p;
            continue;
        }
        THtmlAttribute attribute;
        attribute.Name = FHtml.mid(nameStart, p - nameStart).toString().toLower();
        while (p < n && IsSpace(FHtml[p]))
            ++p;
        if (p < n && FHtml[p] == u'=') {
            ++p;
            while (p < n && IsSpace(FHtml[p]))
                ++p;
            if (p < n && (FHtml[p] == u'"' || FHtml[p] == u'\'')) {
                const QChar quote = FHtml[p];
                const qsizetype end = FHtml.indexOf(quote, p + 1);
                if (end < 0) {
                    FPos = n + 1;
                    return;
                }
                attribute.ValueStart = p + 1;
                attribute.ValueEnd = end;
                p = end + 1;
            } else {
                attribute.ValueStart = p;
                while (p < n && !IsSpace(FHtml[p]) && FHtml[p] != u'>')
                    ++p;
                attribute.ValueEnd = p;
            }
            attribute.Value
                = DecodeEntities(FHtml.mid(attribute.ValueStart, attribute.ValueEnd - attribute.ValueStart),
                    &token.UnknownEntity);
        }
        token.Attributes.append(std::move(attribute));
    }
}

} // namespace Tarquil
