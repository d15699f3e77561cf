#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace Tarquil::Test {

// Points the desktop's documents folder (as QStandardPaths reads it: XDG_DOCUMENTS_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs) at `folder` for the scope's lifetime. The configuration home is a
// temporary one meanwhile; the previous one comes back afterwards.
class TDocumentsFolderScope {
public:
    explicit TDocumentsFolderScope(const QString& folder)
        : FOldConfig(qgetenv("XDG_CONFIG_HOME"))
        , FHadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        QFile dirs(FConfig.filePath(QStringLiteral("user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_DOCUMENTS_DIR=\"" + QDir(folder).absolutePath().toUtf8() + "\"\n");
        qputenv("XDG_CONFIG_HOME", FConfig.path().toUtf8());
    }
    ~TDocumentsFolderScope()
    {
        if (FHadConfig)
            qputenv("XDG_CONFIG_HOME", FOldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    TDocumentsFolderScope(const TDocumentsFolderScope&) = delete;
    TDocumentsFolderScope& operator=(const TDocumentsFolderScope&) = delete;

private:
    QTemporaryDir FConfig;
    QByteArray FOldConfig;
    bool FHadConfig;
};

} // namespace Tarquil::Test
