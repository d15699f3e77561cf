/*
 * Registers the built-ins that go beyond plain text and values: a keyed hex encoding, MD5, image
 * tags, URL download, the hardware address, memory figures and the beep. AddServiceBuiltins puts
 * one handler per name into the table; handlers with arguments read them through Text() and hand
 * them to a helper. ENCRYPT and DECRYPT mirror each other because both start a fresh TKeyCycle on
 * each call. Bad input surfaces as an EConvertError or EInvalidOperation, while a missing hardware
 * address comes back as a row of zeros.
 */
#include "expr/builtins_p.h"
#include "expr/md5.h"
#include "expr/mysys.h"
#include "platform/net/transfer.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/floattext.h"
#include "platform/rtl/format.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>

namespace Tarquil::Builtins {

namespace {

// The key byte cycle: key[1], key[2], ..., key[L-1], then a zero byte, then again from key[1].
class TKeyCycle {
public:
    explicit TKeyCycle(const QString& key)
        : FKey(key)
    {
    }
    uint8_t Next()
    {
        // The check sits here and not in the constructor, so an empty text with an empty key still
        // gives an empty result. It also keeps the modulo below from dividing by zero.
        if (FKey.isEmpty())
            throw EConvertError(QStringLiteral("The key is empty"));
        // Position 0 stands for the zero byte, and a position from 1 up reads the character before
        // it. Key "abc" gives 61, 62, 00, 61 and so on in hex. A one-character key gives its
        // character once and zeros from then on.
        const uint8_t b = FPos == 0 ? 0 : uint8_t(FKey.at(FPos - 1).unicode() & 0xFF);
        FPos = (FPos + 1) % FKey.size();
        return b;
    }

private:
    QString FKey;
    qsizetype FPos = 1;
};

QString Encrypt(const QString& s, const QString& key)
{
    static const char hex[] = "0123456789ABCDEF";
    TKeyCycle cycle(key);
    QString out;
    out.reserve(s.size() * 2);
    for (QChar c : s) {
        // Only the low byte of a character is encoded, so one above 255 does not survive the round
        // trip. With key "abc", "Hi" becomes 48 xor 61 = 29 and 69 xor 62 = 0B, that is "290B".
        const uint8_t b = uint8_t(c.unicode() & 0xFF) ^ cycle.Next();
        out += QLatin1Char(hex[b >> 4]);
        out += QLatin1Char(hex[b & 15]);
    }
    return out;
}

QString Decrypt(const QString& hexText, const QString& key)
{
    TKeyCycle cycle(key);
    QString out;
    // The division drops an odd last digit without an error.
    const qsizetype pairs = hexText.size() / 2;
    out.reserve(pairs);
    for (qsizetype i = 0; i < pairs; ++i) {
        const int hi = HexDigitValue(hexText.at(2 * i)), lo = HexDigitValue(hexText.at(2 * i + 1));
        if (hi < 0 || lo < 0)
            throw EConvertError(
                QStringLiteral("'%1' is not a valid integer value").arg(hexText.mid(2 * i, 2)));
        out += QChar(char16_t((hi * 16 + lo) ^ cycle.Next()));
    }
    return out;
}

QString Img(const QString& t, const QString& suffix)
{
    // p and q are 1-based positions with 0 for a missing brace, so p is also the 0-based index
    // just after "{". For "a{x}b" p is 2 and q is 4: the name is "x", and the result is "a", the
    // tag and "b".
    const qsizetype p = t.indexOf(u'{') + 1;
    if (p == 0)
        return t;
    const qsizetype q = t.indexOf(u'}') + 1;
    QString name;
    // Braces with nothing between them skip this block and give a tag with an empty name.
    if (q > p + 1) {
        name = t.mid(p, q - p - 1);
        qsizetype b = 0, e = name.size();
        while (b < e && name.at(b).unicode() <= 32)
            ++b;
        while (e > b && name.at(e - 1).unicode() <= 32)
            --e;
        name = name.mid(b, e - b);
    }
    const QString tag = QStringLiteral("<img src=\"") + Settings().Values(QStringLiteral("ip"))
        + Settings().Values(QStringLiteral("image")) + u'/' + name + suffix + QStringLiteral("\"/>");
    return t.left(p - 1) + tag + t.mid(q);
}

Value GetUrlContent(const QString& url)
{
    // Only http and https reach the transfer; a URL without a scheme is refused as well.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw EInvalidOperation(QStringLiteral("Cannot open URL %1").arg(RedactUrl(url)));
    return AnsiResult(GetUrlContentTransfer(url));
}

// The first interface by index that is no loopback and has a non-zero hardware address.
QString MacAddress()
{
    const QDir net(QStringLiteral("/sys/class/net"));
    int bestIndex = -1;
    QString best;
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        auto read = [&](const char* file) {
            QFile f(net.filePath(name + u'/' + QLatin1String(file)));
            // A file that cannot be opened reads as empty text, which the tests below reject: it
            // has no six address parts and no number for ifindex.
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
        };
        if (read("type") == u"772") // loopback
            continue;
        const QString address = read("address").toLower();
        const QStringList parts = address.split(u':');
        if (parts.size() != 6 || address == u"00:00:00:00:00:00")
            continue;
        int32_t index = 0;
        if (!TryStrToInt(read("ifindex"), index))
            continue;
        // entryList sorts by name, so the lowest ifindex has to be tracked here: with eth0 at 3
        // and wlan0 at 2, wlan0 wins.
        if (bestIndex < 0 || index < bestIndex) {
            bestIndex = index;
            best = parts.join(u'-');
        }
    }
    return best.isEmpty() ? QStringLiteral("00-00-00-00-00-00") : best;
}

// MemTotal and MemAvailable of /proc/meminfo, in KB; false when unreadable.
bool MemoryFigures(int64_t& totalKb, int64_t& availableKb)
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // -1 marks a figure not found yet, so the final test fails when either line is missing.
    totalKb = availableKb = -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        int64_t kb = 0;
        if (!TryStrToInt64(QString::fromLatin1(words.at(1)), kb))
            continue;
        if (words.at(0) == "MemTotal:")
            totalKb = kb;
        else if (words.at(0) == "MemAvailable:")
            availableKb = kb;
    }
    // A total above zero also lets GetFreeRes divide by it.
    return totalKb > 0 && availableKb >= 0;
}

} // namespace

void AddServiceBuiltins(TBuiltinTable& t)
{
    t.Add("ENCRYPT", TStFunction2Param([](const Value& s, const Value& key) {
        return Value(Encrypt(Text(s), Text(key)));
    }));
    t.Add("DECRYPT", TStFunction2Param([](const Value& hex, const Value& key) {
        return Value(Decrypt(Text(hex), Text(key)));
    }));
    t.Add("MD5", TStFunction1Param([](const Value& v) { return Value(MD5String(Text(v))); }));
    t.Add("IMG", TStFunction2Param([](const Value& text, const Value& suffix) {
        return Value(Img(Text(text), Text(suffix)));
    }));
    t.Add("GetUrlContent", TStFunction1Param([](const Value& url) { return GetUrlContent(Text(url)); }));
    t.Add("GetMacPhysicalAddress", TStFunction0Param([] { return Value(MacAddress()); }));
    t.Add("GetFreeRes", TStFunction0Param([] {
        int64_t total = 0, available = 0;
        if (!MemoryFigures(total, available))
            throw EInvalidOperation(QStringLiteral("The memory status is not available"));
        // The share in use, in whole percent: total 16000 and available 4000 give 12000 * 100 /
        // 16000 = 75. Multiplying comes first, since dividing first would truncate to 0. The clamp
        // covers an available figure above the total.
        const int32_t load = int32_t(std::clamp<int64_t>((total - available) * 100 / total, 0, 100));
        return Value(Format(QStringLiteral("%d %%"), { Value(load) }));
    }));
    t.Add("GetPhysMem", TStFunction0Param([] {
        int64_t total = 0, available = 0;
        if (!MemoryFigures(total, available))
            throw EInvalidOperation(QStringLiteral("The memory status is not available"));
        return Value(FormatFloat(QStringLiteral("#,###\" KB\""), double(total)));
    }));
    t.Add("Beep", TStFunction0Param([] {
        QApplication::beep();
        return Value();
    }));
}

} // namespace Tarquil::Builtins
