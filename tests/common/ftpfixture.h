#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// An FTP server (pyftpdlib) on 127.0.0.1 in a process of its own, serving a fresh folder to one
// user with every right. Started by the constructor; Error() says why it did not start.
class TFtpFixture {
public:
    TFtpFixture();
    ~TFtpFixture();
    TFtpFixture(const TFtpFixture&) = delete;
    TFtpFixture& operator=(const TFtpFixture&) = delete;

    bool Started() const { return FPort > 0; }
    const QString& Error() const { return FError; }
    // "127.0.0.1:<port>"
    QString Host() const;
    // The folder the server serves as the user's "/".
    QString Root() const { return FRoot.path(); }
    static QString UserName() { return QStringLiteral("tester"); }
    static QString Password() { return QStringLiteral("Pa55-w0rd!"); }

private:
    QTemporaryDir FRoot;
    QProcess FServer;
    int FPort = 0;
    QString FError;
};
