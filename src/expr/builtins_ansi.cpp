/*
 * Text built-ins that count in bytes of the system ANSI code page, not in characters. Handlers
 * encode their text arguments with Ansi, work on the bytes with 1-based positions, and turn byte
 * results back into text with AnsiResult.
 */
#include "expr/builtins_p.h"
#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/exceptions.h"

namespace Tarquil::Builtins {

namespace {

// As MID, on bytes: a lead byte takes its trail byte along, and a pair that would cross the end is
// left out.
QByteArray MidBytes(const QByteArray& s, int start, int count)
{
    const AnsiCodePage& cp = AnsiCodePage::System();
    if (start < 1)
        start = 1;
    if (count <= 0 || start > s.size())
        return QByteArray();
    // Summed in 64 bits, so that a very large count cannot overflow.
    const qint64 limit = qint64(start) + count;
    // p walks from character to character and e keeps the last position that still fits. For A,
    // lead, trail, lead, trail with start 1 and count 2, the limit is 3: p goes to 2, then to 4,
    // which is too far, so e stays 2 and only A is returned.
    qint64 p = start, e = start;
    while (p <= s.size()) {
        p += cp.IsLeadByte(static_cast<unsigned char>(s.at(p - 1))) ? 2 : 1;
        if (p > limit)
            break;
        e = p;
    }
    // A lead byte that ends the text moves e one position too far; the minimum brings it back to
    // the bytes that exist.
    return s.mid(start - 1, qsizetype(std::min<qint64>(e, s.size() + 1) - start));
}

} // namespace

void AddAnsiBuiltins(TBuiltinTable& t)
{
    t.Add("ANSI", TStFunction1Param([](const Value& v) { return AnsiResult(Ansi(v)); }));
    t.Add("ASC", TStFunction1Param([](const Value& v) {
        const QByteArray bytes = Ansi(v);
        if (bytes.isEmpty())
            throw ERangeError(QStringLiteral("The text is empty"));
        return Byte(static_cast<unsigned char>(bytes.at(0)));
    }));
    const TStFunction1Param length = [](const Value& v) { return Value(int32_t(Ansi(v).size())); };
    t.Add("AnsiLength", length);
    t.Add("LENB", length);
    const TStFunction3Param del = [](const Value& s, const Value& index, const Value& count) {
        QByteArray bytes = Ansi(s);
        const int i = Int(index), n = Int(count);
        // An index outside the text or a count below 1 changes nothing. The count is cut to what
        // remains: index 4 and count 10 on 5 bytes remove 2.
        if (i >= 1 && i <= bytes.size() && n > 0)
            bytes.remove(i - 1, std::min<qint64>(n, bytes.size() - i + 1));
        return AnsiResult(bytes);
    };
    t.Add("AnsiDelete", del);
    t.Add("DELB", del);
    const TStFunction3Param ins = [](const Value& source, const Value& target, const Value& index) {
        const QByteArray src = Ansi(source);
        QByteArray bytes = Ansi(target);
        // An index below 1 inserts at the front, and one past the end appends.
        const int i = std::clamp<qint64>(Int(index), 1, bytes.size() + 1);
        bytes.insert(i - 1, src);
        return AnsiResult(bytes);
    };
    t.Add("AnsiInsert", ins);
    t.Add("INSB", ins);
    const TStFunction3Param mid = [](const Value& s, const Value& start, const Value& count) {
        return AnsiResult(MidBytes(Ansi(s), Int(start), Int(count)));
    };
    t.Add("AnsiMid", mid);
    t.Add("MIDB", mid);
    const TStFunction2Param pos = [](const Value& sub, const Value& s) {
        const QByteArray needle = Ansi(sub), haystack = Ansi(s);
        if (needle.isEmpty() || haystack.isEmpty())
            return Byte(0);
        const int at = AnsiCodePage::System().BytePos(needle, haystack);
        // No match is a byte 0, while a found position is a 32-bit integer.
        return at == 0 ? Byte(0) : Value(int32_t(at));
    };
    t.Add("AnsiPos", pos);
    t.Add("FINDB", pos);
}

} // namespace Tarquil::Builtins
