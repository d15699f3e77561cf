/*
 * Stores string values as escaped name=value lines in a UTF-8 text file that several processes may
 * share. Reads load the whole file into FLines again and search it there, so they see what others
 * wrote. A write takes the lock file, loads, changes or inserts one line and puts all lines back
 * through QSaveFile. Reads take no lock, because the file is replaced as a whole. Escape and
 * Unescape are a matching pair: a change to one needs the same change in the other, or stored
 * values no longer read back. Open must succeed before values can be read or written.
 */
#include "userstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <optional>

namespace Tarquil {

namespace {

const char KeySection[] = "[Software\\Halvorn]";

// Handed out by reference so that the setter can assign to it; the one hook serves every store in
// the process.
std::function<bool()>& BeforeCommitHook()
{
    static std::function<bool()> hook;
    return hook;
}

int& LockWait()
{
    static int milliseconds = 30000;
    return milliseconds;
}

// A wait that times out is tried twice more: QLockFile takes over a lock older than its stale age
// (30 s) even while its holder still runs. The lock is tried every few milliseconds: QLockFile's
// own wait doubles its sleep up to seconds, so that many logins at once would wait in turns far
// longer than the writes take.
bool TakeLock(QLockFile& lock)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        QElapsedTimer waited;
        waited.start();
        // The test comes after the try, so even a wait of 0 tries the lock once per attempt.
        do {
            if (lock.tryLock(0))
                return true;
            if (lock.error() != QLockFile::LockFailedError)
                return false; // no permission or another error: waiting does not help
            QThread::msleep(5);
        } while (waited.elapsed() < LockWait());
    }
    return false;
}

bool IsLoneSurrogate(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

QString Escape(const QString& text, bool isName)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else if (isName && c == u'=')
            out += u"\\=";
        else if (isName && i == 0 && (c == u'[' || c == u';' || c == u'#'))
            out += QString(u'\\') + c;
        else if (c.unicode() < 32 || c.unicode() == 127 || IsLoneSurrogate(text, i))
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

// Decodes `text` from `from` up to an unescaped `stop` character (or the end); `end` receives the
// position of the stop character, or -1 when there is none.
QString Unescape(const QString& text, qsizetype from, std::optional<QChar> stop, qsizetype* end)
{
    QString out;
    qsizetype i = from;
    *end = -1;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // An escaped stop character never gets here, since the branches below step over the
        // backslash and the character after it together.
        if (stop && c == *stop) {
            *end = i;
            return out;
        }
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const QChar e = text.at(i + 1);
        if (e == u'n') {
            out += u'\n';
            i += 2;
        } else if (e == u'r') {
            out += u'\r';
            i += 2;
        } else if (e == u'u' && i + 6 <= text.size()) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            out += ok ? QChar(code) : e;
            i += ok ? 6 : 2;
        } else {
            // Any other escaped character stands for itself, which covers "\\", "\=" and the
            // escaped first character of a name.
            out += e;
            i += 2;
        }
    }
    return out;
}

} // namespace

TUserStore::TUserStore()
    : FFileName(DefaultFileName())
{
}

TUserStore::TUserStore(QString fileName)
    : FFileName(std::move(fileName))
{
}

QString TUserStore::DefaultFileName()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path is passed over, as it would make the file depend on the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Halvorn/user.ini");
}

void TUserStore::SetBeforeCommitHook(std::function<bool()> hook)
{
    BeforeCommitHook() = std::move(hook);
}

void TUserStore::SetLockWait(int milliseconds)
{
    LockWait() = milliseconds;
}

bool TUserStore::Open()
{
    // Cleared first, so a failed reopening leaves the store closed.
    FOpen = false;
    const QFileInfo info(FFileName);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    if (!info.exists()) {
        QLockFile lock(FFileName + QStringLiteral(".lock"));
        if (!TakeLock(lock))
            return false;
        // Asked again under the lock: another process may have created the file since the first
        // test, and its values would be replaced by an empty key.
        if (!QFileInfo::exists(FFileName)) {
            QSaveFile file(FFileName);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.write(QByteArray(KeySection) + '\n');
            // QSaveFile remembers a failed write, so the commit reports that as well.
            if (!file.commit())
                return false;
        }
    }
    if (!Load())
        return false;
    FOpen = true;
    return true;
}

void TUserStore::Close()
{
    FOpen = false;
    FLines.clear();
}

// Const because the reading methods call it; it refills the mutable FLines. On failure FLines is
// left empty, so a writer must stop there, or it would replace the file with just its own line.
bool TUserStore::Load() const
{
    FLines.clear();
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    bool inKey = true; // lines before any section header belong to the key
    QList<QByteArray> raw = data.split('\n');
    // "a=1\n" splits into "a=1" and an empty piece; keeping that piece would add a blank line at
    // every write.
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    for (QByteArray& bytes : raw) {
        // The "\r" of a CRLF line end is not kept in Raw, so a write ends such lines with "\n"
        // alone. One inside a value is stored escaped and is not touched here.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        Line line;
        line.Raw = bytes;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes);
        // A line that is not valid UTF-8 can't be looked up, but its Raw still goes back into the
        // file.
        if (decoder.hasError()) {
            FLines.append(line);
            continue;
        }
        if (text.startsWith(u'[')) {
            inKey = text == QLatin1String(KeySection);
        } else if (inKey && !text.startsWith(u';') && !text.startsWith(u'#')) {
            qsizetype end = -1;
            // The line a\=b=c=d gives the name "a=b" and the value "c=d": only the first unescaped
            // "=" divides.
            const QString name = Unescape(text, 0, u'=', &end);
            if (end >= 0) {
                line.IsValue = true;
                line.Name = name;
                qsizetype none = -1;
                line.Value = Unescape(text, end + 1, std::nullopt, &none);
            }
        }
        FLines.append(line);
    }
    return true;
}

// The first match wins when a name occurs twice, so reads and updates settle on the same line.
int TUserStore::IndexOfName(const QString& name) const
{
    for (int i = 0; i < FLines.size(); ++i)
        if (FLines[i].IsValue && FLines[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TUserStore::ValueExists(const QString& name) const
{
    if (!FOpen)
        return false;
    Load();
    return IndexOfName(name) >= 0;
}

QString TUserStore::ReadString(const QString& name) const
{
    if (!FOpen)
        return QString();
    Load();
    const int i = IndexOfName(name);
    return i < 0 ? QString() : FLines[i].Value;
}

QStringList TUserStore::ValueNames() const
{
    QStringList names;
    if (!FOpen)
        return names;
    Load();
    for (const Line& line : FLines)
        if (line.IsValue)
            names.append(line.Name);
    return names;
}

void TUserStore::WriteString(const QString& name, const QString& value)
{
    UpdateString(name, [&value](const QString&) { return value; });
}

void TUserStore::UpdateString(
    const QString& name, const std::function<QString(const QString& current)>& change)
{
    const QString failure = QStringLiteral("Failed to set data for '%1'").arg(name);
    if (!FOpen)
        throw EUserStoreError(failure);
    // Held until the method returns or throws, so no other writer that respects the lock gets in
    // between the load and the commit.
    QLockFile lock(FFileName + QStringLiteral(".lock"));
    if (!TakeLock(lock) || !Load())
        throw EUserStoreError(failure);

    int index = IndexOfName(name);
    // Runs with the lock held: it should be quick, and a write to the same file from inside it
    // would wait for the lock its own caller holds.
    const QString value = change(index >= 0 ? FLines[index].Value : QString());
    Line line;
    line.IsValue = true;
    line.Name = index >= 0 ? FLines[index].Name : name;
    line.Value = value;
    line.Raw = (Escape(line.Name, true) + u'=' + Escape(value, false)).toUtf8();
    if (index >= 0) {
        FLines[index] = line;
    } else {
        // Append after the last line of the key's section.
        int at = -1;
        bool inKey = true;
        // With the key's header at 0, "a=1" at 1 and "[Other]" at 2, `at` ends as 1 and the new
        // line goes in at 2, ahead of the other section.
        for (int i = 0; i < FLines.size(); ++i) {
            if (FLines[i].Raw.startsWith('['))
                inKey = FLines[i].Raw == KeySection;
            else if (inKey)
                at = i;
            // The header counts too, so a section with no lines below it still has a place for the
            // value.
            if (FLines[i].Raw == KeySection)
                at = i;
        }
        // Still -1 for an empty file, or one that opens with another section and has no header for
        // the key.
        if (at < 0) {
            // The key's section is missing: start it at the end.
            Line header;
            header.Raw = KeySection;
            FLines.append(header);
            at = int(FLines.size()) - 1;
        }
        FLines.insert(at + 1, line);
    }

    QByteArray data;
    // Written from Raw and not from the decoded fields, so lines other than the changed one keep
    // their spelling.
    for (const Line& l : FLines)
        data += l.Raw + '\n';
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EUserStoreError(failure);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The flush brings out errors such as a full disk while the old file is still in place.
    if (file.write(data) != data.size() || !file.flush()) {
        file.cancelWriting();
        throw EUserStoreError(failure);
    }
    if (BeforeCommitHook() && !BeforeCommitHook()()) {
        file.cancelWriting();
        // After cancelWriting the commit just discards the temporary file.
        file.commit();
        throw EUserStoreError(failure);
    }
    // FLines already holds the change if this fails, but the next read loads the file again.
    if (!file.commit())
        throw EUserStoreError(failure);
}

} // namespace Tarquil
