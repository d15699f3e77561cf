/*
 * Registers the text built-ins for length, case, trimming, cutting, searching, comparing and
 * conversion; where two names mean the same, they share one handler. Positions in expressions
 * count from 1, with 0 for not found, so the code converts to and from Qt's 0-based indexes. Two
 * families live side by side: code-unit routines, where only the ASCII letters have case, and Ansi
 * routines that use one locale picked from the system code page. Mid and Like also keep the halves
 * of a double-byte character together at the end of a result.
 */
#include "expr/builtins_p.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/trim.h"

#include <QCollator>
#include <QLocale>

namespace Tarquil::Builtins {

namespace {

// Shifts by 32, the distance between the two ASCII letter ranges. Accented and other letters stay
// as they are, unlike in AnsiUpperCase and AnsiLowerCase. s is a copy, so the caller's text does
// not change.
QString AsciiCase(QString s, bool upper)
{
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (upper && u >= u'a' && u <= u'z')
            c = QChar(u - 32);
        else if (!upper && u >= u'A' && u <= u'Z')
            c = QChar(u + 32);
    }
    return s;
}

Value Position(const QString& sub, const QString& s)
{
    // indexOf finds an empty text at index 0, which would come out as position 1; here it counts
    // as not found.
    if (sub.isEmpty())
        return Value(0);
    // A miss is -1 in Qt and so becomes 0; "b" in "abc" gives 2.
    return Value(int32_t(s.indexOf(sub) + 1));
}

// Returns the first difference between code units, not just a sign: "ab" against "ad" gives -2.
// When one text is the start of the other, the difference in length decides.
int CompareCodes(const QString& a, const QString& b, bool ignoreCase)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        int x = a.at(i).unicode(), y = b.at(i).unicode();
        if (ignoreCase) {
            // Folding to upper case puts a character such as "_" (95) after the letters; folding
            // to lower case would put it before them.
            if (x >= 'a' && x <= 'z')
                x -= 32;
            if (y >= 'a' && y <= 'z')
                y -= 32;
        }
        if (x != y)
            return x - y;
    }
    return int(a.size() - b.size());
}

// The locale whose collation and case rules go with the ANSI code page.
QLocale CodePageLocale()
{
    switch (AnsiCodePage::System().Number()) {
    case 950:
        return QLocale(QLocale::Chinese, QLocale::Taiwan);
    case 936:
        return QLocale(QLocale::Chinese, QLocale::China);
    case 932:
        return QLocale(QLocale::Japanese, QLocale::Japan);
    case 949:
        return QLocale(QLocale::Korean, QLocale::SouthKorea);
    case 874:
        return QLocale(QLocale::Thai, QLocale::Thailand);
    case 1250:
        return QLocale(QLocale::Polish, QLocale::Poland);
    case 1251:
        return QLocale(QLocale::Russian, QLocale::Russia);
    case 1253:
        return QLocale(QLocale::Greek, QLocale::Greece);
    case 1254:
        return QLocale(QLocale::Turkish, QLocale::Turkey);
    case 1255:
        return QLocale(QLocale::Hebrew, QLocale::Israel);
    case 1256:
        return QLocale(QLocale::Arabic, QLocale::SaudiArabia);
    case 1257:
        return QLocale(QLocale::Lithuanian, QLocale::Lithuania);
    case 1258:
        return QLocale(QLocale::Vietnamese, QLocale::Vietnam);
    // Code pages without a case above, 1252 among them, use US English.
    default:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}

const QLocale& AnsiLocale()
{
    // Chosen on first use and then kept, so a later change of the code page has no effect on case
    // rules or collation.
    static const QLocale locale = CodePageLocale();
    return locale;
}

QCollator MakeCollator(Qt::CaseSensitivity cs)
{
    QCollator collator(AnsiLocale());
    collator.setCaseSensitivity(cs);
    return collator;
}

int AnsiCompare(const QString& a, const QString& b, bool ignoreCase)
{
    // Both collators are built on the first call and reused, so they share the locale fixed by
    // AnsiLocale.
    static const QCollator sensitive = MakeCollator(Qt::CaseSensitive);
    static const QCollator insensitive = MakeCollator(Qt::CaseInsensitive);
    const int order = (ignoreCase ? insensitive : sensitive).compare(a, b);
    // Reduced to -1, 0 or 1, because only the sign of a collator's answer has a meaning.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Copies up to count code units from the 1-based start, but leaves out a double-byte character
// that the end would cut. For "A", a lead byte and its trail byte from start 1, count 2 gives "A"
// alone and count 3 gives all three. A start below 1 becomes 1 without shortening count.
QString Mid(const QString& s, int start, int count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || start > s.size())
        return QString();
    const AnsiCodePage& cp = AnsiCodePage::System();
    // 64-bit, since start plus a large count can pass the int range.
    const qint64 limit = qint64(start) + count;
    qint64 p = start, e = start;
    while (p <= s.size()) {
        const char16_t u = s.at(p - 1).unicode();
        // p steps over a whole character, two units after a lead byte, while e keeps the last end
        // that still fits.
        p += u < 256 && cp.IsLeadByte(static_cast<unsigned char>(u)) ? 2 : 1;
        if (p > limit)
            break;
        e = p;
    }
    // A lead byte as the last unit of s can move e past the end, so e is capped at size + 1.
    return s.mid(start - 1, qsizetype(std::min<qint64>(e, s.size() + 1) - start));
}

// Looks for the longest common run in one forward pass over s1 and returns it as it stands in s2.
// A start character is tried only at its first place in s2, so this is no full
// longest-common-substring search. "xxabcy" and "zabcz" give "abc".
QString Like(const QString& s1, const QString& s2)
{
    QString best;
    const qsizetype n1 = s1.size(), n2 = s2.size();
    qsizetype i = 0; // 0-based throughout
    while (i < n1) {
        qsizetype j = s2.indexOf(s1.at(i));
        if (j < 0) {
            ++i;
            continue;
        }
        const qsizetype start = j;
        while (i < n1 && j < n2) {
            if (IsLeadChar(s1.at(i))) {
                // A double-width pair: its first halves need only both be lead characters.
                if (!IsLeadChar(s2.at(j)))
                    break;
                ++i;
                ++j;
                // The second halves must be equal. If not, both indexes step back to the lead
                // characters, so that half a pair does not count towards the run.
                if (i >= n1 || j >= n2 || s1.at(i) != s2.at(j)) {
                    --i;
                    --j;
                    break;
                }
            } else if (s1.at(i) == u' ' || s1.at(i) != s2.at(j)) {
                // A space ends a run even when both texts have one here.
                break;
            }
            ++i;
            ++j;
        }
        // Strictly longer, so the first of several equally long runs is kept.
        if (j - start > best.size())
            best = s2.mid(start, j - start);
        // Moves on even when the run was empty, as it is for a space; without it the loop would
        // not end.
        ++i;
    }
    return best;
}

// Ends each line with a break tag, the last one included: "a", CR, LF, "b" gives two tags. A line
// end at the very end adds no further empty line, and an empty text stays empty.
QString Html(const QString& s)
{
    QString out;
    out.reserve(s.size() + 16);
    qsizetype b = 0;
    const qsizetype n = s.size();
    while (b < n) {
        qsizetype e = b;
        while (e < n && s.at(e) != u'\r' && s.at(e) != u'\n')
            ++e;
        out += QStringView(s).mid(b, e - b);
        out += QLatin1String("<br/>");
        // CR LF counts as one line end, a lone CR or LF also as one, and LF CR as two.
        if (e < n && s.at(e) == u'\r' && e + 1 < n && s.at(e + 1) == u'\n')
            ++e;
        b = e + 1;
    }
    return out;
}

} // namespace

void AddTextBuiltins(TBuiltinTable& t)
{
    const TStFunction1Param len = [](const Value& v) { return Value(int32_t(Text(v).size())); };
    t.Add("LEN", len);
    t.Add("LENGTH", len);
    t.Add("UPPER", TStFunction1Param([](const Value& v) { return Value(AsciiCase(Text(v), true)); }));
    t.Add("LOWER", TStFunction1Param([](const Value& v) { return Value(AsciiCase(Text(v), false)); }));
    t.Add("AnsiUpperCase",
        TStFunction1Param([](const Value& v) { return Value(AnsiLocale().toUpper(Text(v))); }));
    t.Add("AnsiLowerCase",
        TStFunction1Param([](const Value& v) { return Value(AnsiLocale().toLower(Text(v))); }));
    t.Add("TRIM", TStFunction1Param([](const Value& v) { return Value(Trim(Text(v))); }));
    t.Add("LTRIM", TStFunction1Param([](const Value& v) { return Value(TrimLeft(Text(v))); }));
    t.Add("RTRIM", TStFunction1Param([](const Value& v) { return Value(TrimRight(Text(v))); }));

    // An index outside the text or a count below 1 leaves the text as it is, and a count that
    // reaches too far is cut: "abcde", 4, 10 gives "abc".
    const TStFunction3Param del = [](const Value& s, const Value& index, const Value& count) {
        QString text = Text(s);
        const int i = Int(index), n = Int(count);
        if (i >= 1 && i <= text.size() && n > 0)
            text.remove(i - 1, std::min<qint64>(n, text.size() - i + 1));
        return Value(text);
    };
    t.Add("DELETE", del);
    t.Add("DEL", del);
    // The text to insert comes first, the receiving text second. Unlike in DELETE, the index is
    // pulled into range: 0 or less inserts at the front, and one past the end appends.
    const TStFunction3Param ins = [](const Value& source, const Value& target, const Value& index) {
        const QString src = Text(source);
        QString text = Text(target);
        const int i = std::clamp<qint64>(Int(index), 1, text.size() + 1);
        text.insert(i - 1, src);
        return Value(text);
    };
    t.Add("INSERT", ins);
    t.Add("INS", ins);
    t.Add("MID", TStFunction3Param([](const Value& s, const Value& start, const Value& count) {
        return Value(Mid(Text(s), Int(start), Int(count)));
    }));

    // A null argument answers with a Byte 0, while Position answers with an int32_t.
    const TStFunction2Param pos = [](const Value& sub, const Value& s) {
        if (sub.IsNull() || s.IsNull())
            return Byte(0);
        return Position(Text(sub), Text(s));
    };
    t.Add("POS", pos);
    t.Add("FIND", pos);
    // Takes the text first and the part to find second, the reverse of POS, and has no null test
    // of its own.
    t.Add("INSTR",
        TStFunction2Param([](const Value& s, const Value& sub) { return Position(Text(sub), Text(s)); }));
    const TStFunction3Param replace = [](const Value& s, const Value& oldText, const Value& newText) {
        QString text = Text(s);
        const QString from = Text(oldText), to = Text(newText);
        // With an empty search text, QString::replace would insert the new text around every
        // character.
        if (!from.isEmpty())
            text.replace(from, to, Qt::CaseSensitive);
        return Value(text);
    };
    t.Add("REPLACE", replace);
    t.Add("REPLACEB", replace);
    // The cast keeps the low 16 bits: 65601 is 65536 + 65 and gives "A".
    const TStFunction1Param chr = [](const Value& v) { return Value(QString(QChar(char16_t(Int(v))))); };
    t.Add("CHR", chr);
    t.Add("CHAR", chr);
    t.Add("Ord", TStFunction1Param([](const Value& v) {
        // Text answers with the code of its first unit, 65 for "A"; other values go through Int().
        if (v.IsText())
            return v.RawText().isEmpty() ? Byte(0) : Word(v.RawText().at(0).unicode());
        return Value(Int(v));
    }));
    t.Add("CompareStr", TStFunction2Param([](const Value& a, const Value& b) {
        return Value(int32_t(CompareCodes(Text(a), Text(b), false)));
    }));
    t.Add("CompareText", TStFunction2Param([](const Value& a, const Value& b) {
        return Value(int32_t(CompareCodes(Text(a), Text(b), true)));
    }));
    t.Add("AnsiCompareStr", TStFunction2Param([](const Value& a, const Value& b) {
        return Value(int32_t(AnsiCompare(Text(a), Text(b), false)));
    }));
    t.Add("AnsiCompareText", TStFunction2Param([](const Value& a, const Value& b) {
        return Value(int32_t(AnsiCompare(Text(a), Text(b), true)));
    }));
    t.Add("HTML", TStFunction1Param([](const Value& v) { return Value(Html(Text(v))); }));
    t.Add("LIKE", TStFunction2Param([](const Value& a, const Value& b) {
        if (a.IsNull() || b.IsNull())
            return Value(QString());
        return Value(Like(Text(a), Text(b)));
    }));
    t.Add("LEADBYTE", TStFunction2Param([](const Value& s, const Value& index) {
        const QString text = Text(s);
        const int i = Int(index);
        // The range test has to come before at(), which must not be called with an index outside
        // the text.
        return Value(i >= 1 && i <= text.size() && IsLeadChar(text.at(i - 1)));
    }));
    t.Add("VarToStr",
        TStFunction1Param([](const Value& v) { return v.IsNull() ? Value(QString()) : Value(Text(v)); }));
    // Integers and floats are turned into text and text passes through unchanged; a kind that
    // meets none of the three tests gives an empty Value, not an empty text.
    t.Add("STR", TStFunction1Param([](const Value& v) {
        if (IsIntegerKind(v.Kind()))
            return Value(Value(v.AsInt64()).AsString());
        if (IsFloatKind(v.Kind()))
            return Value(FloatToStr(v.AsDouble()));
        if (v.IsText())
            return v;
        return Value();
    }));
    const TStFunction1Param val = [](const Value& v) {
        // The comparison with the empty text comes first: a number fails there.
        if (ValueCompare(v, Value(QString())) == 0)
            return Value::FromInteger(-1, varShortInt);
        const QString text = Text(v);
        // The dot alone picks the conversion: "12.5" goes to StrToFloat, while "12" and also "1e3"
        // go to StrToInt.
        if (text.contains(u'.'))
            return Value(StrToFloat(text));
        return Value(StrToInt(text));
    };
    t.Add("VALUE", val);
    t.Add("VAL", val);
    t.Add("ISNUMBER", TStFunction1Param([](const Value& v) {
        int32_t n = 0;
        // Only the success flag counts and n is discarded. The test is for a 32-bit integer, so it
        // is narrower than what VAL converts.
        return Value(TryStrToInt(Text(v), n));
    }));
}

} // namespace Tarquil::Builtins
