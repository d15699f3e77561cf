/*
 * Converts text to and from the bytes of one code page, and searches and slices such bytes without
 * splitting a double-byte character. The constructor settles on a converter name and fills the
 * lead-byte table; the other methods only read these and build converters anew for each call, so
 * no conversion state outlives a call. Positions in the search and the slice count from 1, those
 * in the trail-byte test from 0.
 */
#include "ansicodepage.h"

#include "exceptions.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>

namespace Tarquil {

namespace {

constexpr auto DefaultCodePage = "windows-950";

// Names that carry no number of their own.
int NumberOfName(const QString& name)
{
    static const struct {
        const char* Name;
        int Number;
    } names[] = {
        { "big5", 950 },
        { "shift_jis", 932 },
        { "sjis", 932 },
        { "gbk", 936 },
        { "gb2312", 936 },
        { "euc-kr", 949 },
        { "ks_c_5601-1987", 949 },
        { "ksc_5601", 949 },
        { "utf-8", 65001 },
        { "iso-8859-1", 28591 },
        { "latin1", 28591 },
    };
    for (const auto& n : names) {
        if (name.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0)
            return n.Number;
    }
    // 0 marks a name without a known number: such a page converts by name, but has no lead bytes
    // and gets the fallback locale.
    return 0;
}

// The lead-byte ranges of the double-byte code pages.
bool SetLeadBytes(int number, bool (&lead)[256])
{
    auto range = [&](int low, int high) {
        for (int b = low; b <= high; ++b)
            lead[b] = true;
    };
    switch (number) {
    case 932:
        // The gap from 0xA0 to 0xDF stays clear: the half-width katakana there take one byte.
        range(0x81, 0x9F);
        range(0xE0, 0xFC);
        return true;
    case 936:
    case 949:
    case 950:
        range(0x81, 0xFE);
        return true;
    default:
        return false;
    }
}

} // namespace

const AnsiCodePage& AnsiCodePage::System()
{
    // Built on the first call and kept, so a later change of the variable has no effect. If even
    // the default is unknown, the exception leaves this method and the next call tries again.
    static const AnsiCodePage page = [] {
        const QString name = qEnvironmentVariable("TARQUIL_CODEPAGE");
        if (!name.isEmpty()) {
            try {
                return AnsiCodePage(name);
            } catch (const EConvertError& e) {
                std::fprintf(stderr, "tarquil: %s; using %s\n", e.what(), DefaultCodePage);
            }
        }
        return AnsiCodePage(QString::fromLatin1(DefaultCodePage));
    }();
    return page;
}

AnsiCodePage::AnsiCodePage(const QString& name)
{
    // "950", "cp950", "windows-950" and "ms950" all mean the vendor's table, which ICU names windows-950
    // (its cp950 is another table).
    static const QRegularExpression numbered(
        QStringLiteral("^(?:cp|windows-|ms|ansi-)?(\\d{3,5})$"), QRegularExpression::CaseInsensitiveOption);
    // "ms950" yields the number 950 and the candidates windows-950, cp950 and ibm-950; the first
    // that makes a valid encoder wins, so their order matters.
    const QString trimmed = name.trimmed();
    QStringList candidates;
    const QRegularExpressionMatch m = numbered.match(trimmed);
    if (m.hasMatch()) {
        FNumber = m.captured(1).toInt();
        candidates << QStringLiteral("windows-%1").arg(FNumber) << QStringLiteral("cp%1").arg(FNumber)
                   << QStringLiteral("ibm-%1").arg(FNumber);
    } else {
        FNumber = NumberOfName(trimmed);
        candidates << trimmed;
    }
    for (const QString& candidate : candidates) {
        if (QStringEncoder(candidate.toLatin1().constData()).isValid()) {
            FName = candidate;
            break;
        }
    }
    if (FName.isEmpty())
        throw EConvertError(QStringLiteral("Unknown code page '%1'").arg(name));
    FDoubleByte = SetLeadBytes(FNumber, FLead);
}

QByteArray AnsiCodePage::LocaleName(int number)
{
    switch (number) {
    case 874:
        return "th_TH";
    case 932:
        return "ja_JP";
    case 936:
        return "zh_CN";
    case 949:
        return "ko_KR";
    case 950:
        return "zh_TW";
    case 1252:
        return "en_US";
    case 1253:
        return "el_GR";
    case 1254:
        return "tr_TR";
    case 1255:
        return "he_IL";
    case 1258:
        return "vi_VN";
    default:
        return QByteArray();
    }
}

QLocale AnsiCodePage::Locale() const
{
    const QByteArray name = LocaleName(FNumber);
    return name.isEmpty() ? QLocale(QLocale::English, QLocale::UnitedStates)
                          : QLocale(QString::fromLatin1(name));
}

QByteArray AnsiCodePage::Encode(const QString& text) const
{
    const QByteArray codec = FName.toLatin1();
    QStringEncoder encoder(codec.constData(), QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder(text);
    if (!encoder.hasError())
        return bytes;
    // Some tables substitute their own byte (0x1A, 0xFCFC ...): redo character by character so that
    // every unmappable one becomes "?".
    bytes.clear();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // A surrogate pair is encoded as one unit, so an unmappable emoji gives one "?" and not
        // two.
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate() ? 2 : 1;
        // A fresh encoder ties hasError() to this character; on a shared one an error would
        // persist and turn later mappable characters into "?" too.
        QStringEncoder one(codec.constData(), QStringConverter::Flag::Stateless);
        const QByteArray part = one(QStringView(text).mid(i, len));
        if (one.hasError())
            bytes += '?';
        else
            bytes += part;
        i += len;
    }
    return bytes;
}

QString AnsiCodePage::Decode(const QByteArray& bytes) const
{
    QStringDecoder decoder(FName.toLatin1().constData(), QStringConverter::Flag::Stateless);
    // The decoder keeps a lead byte at the very end waiting for its trail: count it as a bad byte.
    const int n = int(bytes.size());
    // In page 950, A4 A4 is one whole character and decodes as usual, though its last byte has a
    // lead byte's value; 41 A4 ends in a lone lead byte and gives "A" and U+FFFD.
    if (FDoubleByte && n > 0 && FLead[uchar(bytes[n - 1])] && !IsTrailByteAt(bytes, n - 1))
        return decoder(QByteArrayView(bytes.constData(), n - 1)) + QChar(QChar::ReplacementCharacter);
    return decoder(bytes);
}

bool AnsiCodePage::IsLeadByte(unsigned char byte) const
{
    // Judges the value alone; whether a byte at some position is a trail takes IsTrailByteAt.
    return FLead[byte];
}

int AnsiCodePage::ByteLength(const QString& text) const
{
    // Texts of code points below 128 take one byte each in every code page used here.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    return ascii ? int(text.size()) : int(Encode(text).size());
}

bool AnsiCodePage::IsTrailByteAt(const QByteArray& bytes, int index) const
{
    if (!FDoubleByte || index <= 0 || index >= bytes.size())
        return false;
    // Walk from the start: a trail byte can hold a lead byte's value.
    int i = 0;
    // In page 950, with bytes A4 A4 41, the walk to index 1 jumps from 0 to 2 and passes it: a
    // trail. The walk to index 2 lands on it exactly: not a trail.
    while (i < index)
        i += FLead[uchar(bytes[i])] ? 2 : 1;
    return i > index;
}

int AnsiCodePage::BytePos(const QByteArray& needle, const QByteArray& haystack, int from) const
{
    if (needle.isEmpty() || haystack.isEmpty())
        return 0;
    const int n = int(haystack.size());
    const int m = int(needle.size());
    int i = from < 1 ? 0 : from - 1;
    // Move off a trail byte to the next character.
    if (i < n && IsTrailByteAt(haystack, i))
        ++i;
    while (i + m <= n) {
        if (QByteArrayView(haystack.constData() + i, m) == QByteArrayView(needle))
            return i + 1;
        // Stepping by whole characters keeps a match from starting on a trail byte: in page 950,
        // 5C in A5 5C 5C is found at 3, not at 2.
        i += FLead[uchar(haystack[i])] && i + 1 < n ? 2 : 1;
    }
    return 0;
}

QByteArray AnsiCodePage::ByteCopy(const QByteArray& bytes, int start, int count) const
{
    const int n = int(bytes.size());
    if (count <= 0 || n == 0)
        return QByteArray();
    int begin = start < 1 ? 0 : start - 1;
    if (begin >= n)
        return QByteArray();
    // Comparing with n - begin avoids the overflow of begin + count for a huge count. The end is
    // fixed before begin moves back, so the result can exceed count: in page 950, start 2 and
    // count 2 on A4 A4 A4 A4 return all four bytes.
    int end = count > n - begin ? n : begin + count; // exclusive
    if (IsTrailByteAt(bytes, begin))
        --begin;
    // The last byte taken is a lead byte: its trail comes along.
    if (end < n && IsTrailByteAt(bytes, end))
        ++end;
    return bytes.mid(begin, end - begin);
}

} // namespace Tarquil
