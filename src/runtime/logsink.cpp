/*
 * Each line goes to stderr and then, behind a UTC stamp, to a file that stays open between calls;
 * one mutex covers both outputs and the shared file object.
 */
#include "logsink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <mutex>

namespace Tarquil {

QString LogFilePath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tarquil/tarquil.log");
}

void WriteLogLine(const QString& line) noexcept
{
    static std::mutex mutex;
    static QFile file;
    try {
        std::lock_guard lock(mutex);
        QByteArray text = line.toUtf8();
        std::fprintf(stderr, "tarquil: %s\n", text.constData());
        // The path is looked up for every line: the state directory may change (tests).
        QString path = LogFilePath();
        // The name is compared as well as the open state: a changed XDG_STATE_HOME moves the log
        // at the next line, and an open that failed is tried again.
        if (file.fileName() != path || !file.isOpen()) {
            file.close();
            QDir().mkpath(QFileInfo(path).absolutePath());
            file.setFileName(path);
            if (!file.open(QIODevice::Append | QIODevice::Text))
                return;
        }
        QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
        file.write(stamp + ' ' + text + '\n');
        file.flush();
    } catch (...) {
    }
}

} // namespace Tarquil
