// The scanner: turns an expression text into its token list once, so that a text evaluated again
// is not scanned again.

#include "expr/myexp_p.h"
#include "platform/rtl/ansicodepage.h"

#include <algorithm>

namespace Tarquil {

namespace {

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

struct TScanner {
    const char16_t* S;
    qsizetype N;
    qsizetype I = 0;
    bool FarEast;

    // Character 0 ends the text, wherever it stands.
    char16_t At(qsizetype i) const { return i < N ? S[i] : u'\0'; }

    void SkipBlanks()
    {
        // Codes 1 to 32 are blanks. The lower bound matters: 0 marks the end, and without it the
        // loop would never stop there.
        while (At(I) >= 1 && At(I) <= 32)
            ++I;
    }

    // Far-east names: ASCII name characters, a lead byte of the code page with the character after
    // it, and for the Japanese code page the half-width katakana range.
    qsizetype FarEastName(qsizetype i) const
    {
        static const AnsiCodePage& cp = AnsiCodePage::System();
        const bool japanese = cp.Number() == 932;
        for (;;) {
            const char16_t c = At(i);
            if (c == u'\0')
                return i;
            if (c == u'.' || IsDigit(c) || IsAsciiLetter(c) || c == u'_') {
                ++i;
            } else if (c < 256 && cp.IsLeadByte(static_cast<unsigned char>(c))) {
                ++i;
                // A lead byte at the very end has no partner; without this test the index would
                // pass the end of the text.
                if (At(i) != u'\0')
                    ++i;
            } else if (japanese && (c & 0xFF) >= 0xA1 && (c & 0xFF) <= 0xDF) {
                ++i;
            } else {
                return i;
            }
        }
    }
};

std::shared_ptr<TParser::TTokenList> ScanTokens(const QString& text, bool farEast)
{
    auto list = std::make_shared<TParser::TTokenList>();
    auto& out = list->Tokens;
    out.reserve(size_t(std::min<qsizetype>(text.size() / 2 + 2, 64)));
    auto fail = [&list, &out](const QString& message, const QString& detail) {
        TExprTok tok;
        tok.HasError = true;
        out.push_back(std::move(tok));
        list->ErrorMessage = message;
        list->ErrorDetail = detail;
        return list;
    };
    TScanner sc { reinterpret_cast<const char16_t*>(text.utf16()), text.size(), 0, farEast };
    const QString invalid = QStringLiteral("Invalid character");

    for (;;) {
        sc.SkipBlanks();
        if (sc.At(sc.I) == u'/' && sc.At(sc.I + 1) == u'*') {
            qsizetype j = sc.I + 2;
            while (sc.At(j) != u'\0' && sc.At(j) != u'*')
                ++j;
            if (sc.At(j) == u'*' && sc.At(j + 1) == u'/') {
                sc.I = j + 2;
            } else {
                const char16_t c = sc.At(j);
                return fail(invalid, c == u'\0' ? QStringLiteral("") : QString(QChar(c)));
            }
            sc.SkipBlanks();
        }

        const qsizetype start = sc.I;
        const char16_t c = sc.At(start);
        TExprTok tok;
        if (c == u'\0') {
            out.push_back(std::move(tok));
            return list;
        }
        switch (c) {
        case u'/':
            tok.Kind = tcSlash;
            break;
        case u'*':
            tok.Kind = tcStar;
            break;
        case u'+':
            tok.Kind = tcPlus;
            break;
        case u'-':
            tok.Kind = tcMinus;
            break;
        case u',':
            tok.Kind = tcComma;
            break;
        case u'.':
            tok.Kind = tcDot;
            break;
        case u'(':
            tok.Kind = tcLParen;
            break;
        case u')':
            tok.Kind = tcRParen;
            break;
        case u'[':
            tok.Kind = tcLArray;
            break;
        case u']':
            tok.Kind = tcRArray;
            break;
        case u'=':
            tok.Kind = tcEqual;
            break;
        case u'<':
            if (sc.At(start + 1) == u'=') {
                tok.Kind = tcLe;
                ++sc.I;
            } else if (sc.At(start + 1) == u'>') {
                tok.Kind = tcNe;
                ++sc.I;
            } else {
                tok.Kind = tcLt;
            }
            break;
        case u'>':
            if (sc.At(start + 1) == u'=') {
                tok.Kind = tcGe;
                ++sc.I;
            } else {
                tok.Kind = tcGt;
            }
            break;
        default:
            tok.Kind = tcName;
            break; // not an operator: decided below
        }
        // tcName is just a mark for "no operator". It never reaches the list, since the branches
        // below set another kind or fail.
        if (tok.Kind != tcName) {
            ++sc.I;
            out.push_back(std::move(tok));
            continue;
        }

        if (IsDigit(c)) {
            qsizetype j = start;
            // A dot belongs to the number unless a second dot follows: "1.5" is one token, while
            // "1..5" gives "1", two dots and "5". Nothing is converted here, so "1.2.3" also
            // passes as one number text.
            while (IsDigit(sc.At(j)) || (sc.At(j) == u'.' && sc.At(j + 1) != u'.'))
                ++j;
            tok.Kind = tcNumber;
            tok.Text = QString(reinterpret_cast<const QChar*>(sc.S + start), j - start);
            sc.I = j;
        } else if (c == u'#') {
            qsizetype j = start + 1;
            while (sc.At(j) == u'.' || IsDigit(sc.At(j)) || IsAsciiLetter(sc.At(j)))
                ++j;
            tok.Kind = tcHex;
            tok.Text = QString(reinterpret_cast<const QChar*>(sc.S + start), j - start);
            sc.I = j;
        } else if (c == u'\'') {
            qsizetype j = start + 1;
            QString value;
            for (;;) {
                const char16_t d = sc.At(j);
                if (d == u'\0') {
                    return fail(QStringLiteral("Unterminated string constant"), QString());
                }
                // A doubled quote stands for one quote: j steps onto the second, which is then
                // appended, so 'it''s' gives it's. A single quote ends the text, and '' gives an
                // empty one.
                if (d == u'\'') {
                    if (sc.At(j + 1) != u'\'')
                        break;
                    ++j;
                }
                value.append(QChar(d));
                ++j;
            }
            tok.Kind = tcString;
            // The value is made now because BuildTrees points string nodes straight at Literal and
            // EvalRef reads it without any preparation.
            tok.Literal = Value(value);
            tok.LiteralReady = true;
            tok.Text = value;
            sc.I = j + 1;
        } else if (IsAsciiLetter(c) || c == u'_' || c == u'?') {
            qsizetype j = start;
            if (sc.FarEast) {
                j = sc.FarEastName(start);
                if (j == start) {
                    // A name cannot begin with "?" here; stop with an error rather than stand still.
                    return fail(invalid, QString(QChar(c)));
                }
            } else {
                // The first character is taken without a test because "?" may begin a name but not
                // continue one. Dots do continue it, so a.b is one identifier.
                ++j;
                while (IsAsciiLetter(sc.At(j)) || IsDigit(sc.At(j)) || sc.At(j) == u'_' || sc.At(j) == u'.')
                    ++j;
            }
            tok.Text = QString(reinterpret_cast<const QChar*>(sc.S + start), j - start);
            tok.Upper = TParser::UpperName(tok.Text);
            sc.I = j;
            if (tok.Upper == u"DIV")
                tok.Kind = tcDIV;
            else if (tok.Upper == u"MOD")
                tok.Kind = tcMOD;
            else if (tok.Upper == u"AND")
                tok.Kind = tcAND;
            else if (tok.Upper == u"OR")
                tok.Kind = tcOR;
            else if (tok.Upper == u"NOT")
                tok.Kind = tcNOT;
            else
                tok.Kind = tcIdentifier;
        } else {
            return fail(invalid, QString(QChar(c)));
        }
        out.push_back(std::move(tok));
    }
}

} // namespace

std::shared_ptr<const TParser::TTokenList> TParser::TTokenList::Scan(const QString& text, bool farEast)
{
    std::shared_ptr<TTokenList> list = ScanTokens(text, farEast);
    // The list holds at least its end or error token, so Last is never negative: "a+b" gives four
    // tokens and Last 3.
    list->Last = int(list->Tokens.size()) - 1;
    return list;
}

// Changes ASCII letters alone, so no locale matters and the length stays. result shares the buffer
// of name until the first write, so a name without lower-case letters is not copied.
QString TParser::UpperName(const QString& name)
{
    QString result = name;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            result[i] = QChar(c - 32);
    }
    return result;
}

// Looks in FRecent by buffer address, then in FCache by the text itself, and scans when both miss.
// The caller gets a bare pointer whose owner is the cache or, for a long text, hold; hold must
// therefore live as long as the pointer is used.
const TParser::TTokenList* TParser::Tokens(const QString& text, std::shared_ptr<const TTokenList>& hold)
{
    // A string buffer held by a recent entry cannot be freed or changed, so the same address and
    // size mean the same text. Static and raw data (no capacity) go through the hash.
    const bool owned = text.capacity() > 0;
    // The multiplication spreads the address over the upper bits and the shift keeps the top
    // RecentSetBits of them. Times RecentWays gives the first slot of a set: with 4 ways, set 3
    // would start at 12.
    const size_t set = size_t((quint64(reinterpret_cast<quintptr>(text.constData())) * 0x9E3779B97F4A7C15ull)
                           >> (64 - RecentSetBits))
        * RecentWays;
    if (owned && FRecent) {
        TRecent* ways = &FRecent[set];
        for (int w = 0; w < RecentWays; ++w) {
            const TRecent& r = ways[w];
            // A hit stays in its way: texts used in turn would otherwise reorder the set each time.
            if (r.Text.constData() == text.constData() && r.Text.size() == text.size() && r.Tokens
                && r.FarEast == FFarEast)
                return r.Tokens.get();
        }
    }
    std::shared_ptr<const TTokenList> list;
    auto& cache = FCache[FFarEast ? 1 : 0];
    auto it = cache.constFind(text);
    if (it != cache.constEnd()) {
        list = it.value();
    } else {
        list = TTokenList::Scan(text, FFarEast);
        if (text.size() > 4096) {
            hold = list;
            return list.get();
        }
        // Bounded by entries and by text, so that long generated texts cannot hoard memory.
        if (cache.size() >= 4096 || FCacheChars + text.size() > 256 * 1024
            || FCompiledBytes > MaxCompiledBytes)
            ClearCache();
        // Inserted after the clearing, which would otherwise drop the new list as well. The
        // character sum covers both far-east settings: 262000 held plus 200 new exceeds 262144 and
        // empties both.
        cache.insert(text, list);
        FCacheChars += text.size();
    }
    if (owned) {
        if (!FRecent)
            FRecent = std::make_unique<TRecent[]>(RecentSize);
        // The oldest way makes room at the front.
        TRecent* ways = &FRecent[set];
        Retire(std::move(ways[RecentWays - 1].Tokens));
        std::rotate(ways, ways + RecentWays - 1, ways + RecentWays);
        ways[0] = TRecent { text, FFarEast, list };
    }
    return list.get();
}

void TParser::Retire(std::shared_ptr<const TTokenList> list)
{
    // While FActive is above 0, bare pointers handed out by Tokens may be in use, so the list is
    // kept in FRetired. Otherwise this reference simply ends with the parameter.
    if (FActive > 0 && list)
        FRetired.push_back(std::move(list));
}

void TParser::ClearCache()
{
    // Both levels and their counters are reset together, or the limits in Tokens would count texts
    // that are gone.
    for (auto& cache : FCache) {
        for (const auto& old : std::as_const(cache))
            Retire(old);
        cache.clear();
    }
    if (FRecent) {
        for (int i = 0; i < RecentSize; ++i)
            Retire(std::move(FRecent[i].Tokens));
        FRecent.reset();
    }
    FCacheChars = 0;
    FCompiledBytes = 0;
}

} // namespace Tarquil
