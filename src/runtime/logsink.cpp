/*
 * Sends log lines to stderr and to a rotating file, holding back lines that repeat. The public
 * functions reach one shared sink, whose entry points take its mutex; Emit and ReportRepeats rely
 * on the caller holding it, as it is not recursive. A known line only raises its count, while a
 * new one is emitted and remembered. Exceptions end at the public functions.
 */
#include "logsink.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <cstdio>
#include <mutex>

namespace Tarquil {

namespace {

// Distinct lines held for their repeats at most, and how long repeats wait to be reported.
constexpr qsizetype HeldLines = 64;
constexpr qint64 RepeatReportMs = 10000;

class TLogSink {
public:
    ~TLogSink()
    {
        try {
            std::lock_guard lock(FMutex);
            ReportRepeats();
        } catch (...) {
        }
    }

    void Write(const QString& line)
    {
        std::lock_guard lock(FMutex);
        // The path is looked up for every line: the state directory may change (tests).
        const QString path = LogFilePath();
        if (FFile.fileName() != path) {
            // The counts belong to the file that holds their lines, so they are written before the
            // name changes. The new file is opened by the next Emit.
            ReportRepeats();
            FFile.close();
            FFile.setFileName(path);
        }
        // A line written three times in a row is emitted once and counted to 2. The 10 s are
        // checked only here, when a held line comes again; no timer runs.
        if (auto held = FRepeats.find(line); held != FRepeats.end()) {
            ++held.value();
            if (!FSinceRepeat.isValid())
                FSinceRepeat.start();
            else if (FSinceRepeat.elapsed() >= RepeatReportMs)
                ReportRepeats();
            return;
        }
        if (FRepeats.size() >= HeldLines)
            ReportRepeats();
        Emit(line);
        FRepeats.insert(line, 0);
        FOrder.append(line);
    }

    void Flush()
    {
        std::lock_guard lock(FMutex);
        ReportRepeats();
    }

    void SetLimit(qint64 bytes)
    {
        std::lock_guard lock(FMutex);
        FLimit = bytes;
    }

private:
    // Each held line that came again, once with its count; then every line is new again.
    void ReportRepeats()
    {
        for (const QString& line : std::as_const(FOrder)) {
            const qint64 count = FRepeats.value(line);
            if (count > 0)
                Emit(QStringLiteral("%1 (repeated %2 more times)").arg(line).arg(count));
        }
        FRepeats.clear();
        FOrder.clear();
        FSinceRepeat.invalidate();
    }

    void Emit(const QString& line)
    {
        const QByteArray text = line.toUtf8();
        std::fprintf(stderr, "tarquil: %s\n", text.constData());
        const QByteArray entry
            = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' + text + '\n';
        // Stderr already has the line, so a failed open loses only the file entry, and the next
        // line tries again.
        if (!FFile.isOpen()) {
            QDir().mkpath(QFileInfo(FFile.fileName()).absolutePath());
            if (!FFile.open(QIODevice::Append | QIODevice::Text))
                return;
            FSize = FFile.size();
        }
        // A full file becomes the one old file kept; the line starts a new one.
        if (FSize > 0 && FSize + entry.size() > FLimit) {
            const QString path = FFile.fileName();
            FFile.close();
            // QFile::rename does not overwrite, so the older file has to go first. With a limit of
            // 100, a size of 90 and an entry of 20 rotate; an entry of 10 still fits. An entry
            // above the limit is written whole into an empty file.
            QFile::remove(path + QStringLiteral(".1"));
            QFile::rename(path, path + QStringLiteral(".1"));
            if (!FFile.open(QIODevice::Append | QIODevice::Text))
                return;
            FSize = FFile.size();
        }
        FFile.write(entry);
        FFile.flush();
        FSize += entry.size();
    }

    std::mutex FMutex;
    QFile FFile;
    qint64 FSize = 0;
    qint64 FLimit = LogFileLimit;
    // Repeats per held line, 0 after its first writing. FOrder lists the same lines in order of
    // arrival, which the hash does not keep; both are filled and cleared together.
    QHash<QString, qint64> FRepeats;
    QStringList FOrder;
    // Since the first repeat not yet reported.
    QElapsedTimer FSinceRepeat;
};

TLogSink& Sink()
{
    static TLogSink sink;
    return sink;
}

} // namespace

QString LogFilePath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tarquil/tarquil.log");
}

void WriteLogLine(const QString& line) noexcept
{
    try {
        Sink().Write(line);
    } catch (...) {
    }
}

void FlushLog() noexcept
{
    try {
        Sink().Flush();
    } catch (...) {
    }
}

void SetLogFileLimit(qint64 bytes) noexcept
{
    try {
        Sink().SetLimit(bytes > 0 ? bytes : LogFileLimit);
    } catch (...) {
    }
}

} // namespace Tarquil
