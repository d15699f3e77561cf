#pragma once

#include "platform/rtl/exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace Tarquil {

// A write to the user store that could not be completed; the file on disk is unchanged.
class EUserStoreError : public Exception {
public:
    using Exception::Exception;
};

// The user's own key of string values ("\Software\Halvorn"), kept in an INI-style file,
// by default $XDG_CONFIG_HOME/Halvorn/user.ini. Value names are matched without regard to letter
// case and keep the case they were first written with; names and values may hold any text.
// Every write re-reads the file under a lock file and replaces it atomically (temp file + rename),
// so a crash never leaves half a file and writes of other processes are kept. The lock is waited
// for up to 30 s, three times over (a holder that hangs past its lock's stale age loses it).
// Lines the store does not understand are kept byte for byte.
class TUserStore {
public:
    TUserStore();
    explicit TUserStore(QString fileName);

    static QString DefaultFileName();
    const QString& FileName() const { return FFileName; }

    // Opens the key, creating the folder and the file when missing; false when that fails.
    bool Open();
    void Close();
    bool IsOpen() const { return FOpen; }

    bool ValueExists(const QString& name) const;
    // The value's text; "" when there is none.
    QString ReadString(const QString& name) const;
    // EUserStoreError "Failed to set data for 'name'" when the key is not open or the file
    // cannot be written.
    void WriteString(const QString& name, const QString& value);
    // Replaces the value by what `change` makes of the one the file holds now ("" when none), read
    // under the same lock as the write: what other processes wrote in between is seen. Raises as
    // WriteString does.
    void UpdateString(const QString& name, const std::function<QString(const QString& current)>& change);
    // Names in file order.
    QStringList ValueNames() const;

    // Called after the new file is written and flushed, before it replaces the old one; for tests
    // that interrupt a write. Returning false abandons the write.
    static void SetBeforeCommitHook(std::function<bool()> hook);
    // The wait for the lock, each of the three times (30 s); tests shorten it.
    static void SetLockWait(int milliseconds);

private:
    struct Line {
        QByteArray Raw; // the line as stored, without its line break
        bool IsValue = false;
        QString Name;
        QString Value;
    };
    QString FFileName;
    bool FOpen = false;
    mutable QList<Line> FLines; // the file as last read

    bool Load() const;
    int IndexOfName(const QString& name) const;
};

} // namespace Tarquil
