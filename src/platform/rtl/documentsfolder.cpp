/*
 * Finds a folder for saved files and picks a name in it that nothing yet uses.
 */
#include "documentsfolder.h"

#include "floattext.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Tarquil {

QString DocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    if (!QDir().mkpath(folder))
        return QString();
    return folder;
}

QString FreeFileName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    QString path = dir.filePath(name);
    // exists() follows links and is false for a dangling one, so isSymLink keeps such a name from
    // counting as free.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return path;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts no extension: ".notes" becomes ".notes-2", while "a.tar.gz" becomes
    // "a.tar-2.gz".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; n <= 999; ++n) {
        path = dir.filePath(stem + u'-' + FloatToStr(n) + extension);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
    return QString();
}

} // namespace Tarquil
