/*
 * Sends or fetches one file over FTP, with TCurlTransfer running libcurl. Both entry points build
 * a URL from the account's server and an encoded path, log in, attach a callback for the local
 * file and call Perform. The login travels as libcurl options, apart from the URL, and failures
 * are reported through Failure, which masks the password. A download fills a temporary file that
 * gets its final name only after a successful flush.
 */
#include "ftptransfer.h"

#include "curltransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

namespace Tarquil {

namespace {

bool IsFtpUrl(const QString& text)
{
    return text.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive);
}

// "ftp://host[:port]" of the account's server; "" when it names none.
QString ServerUrl(const QString& host)
{
    QString name = host.trimmed();
    int port = -1;
    if (IsFtpUrl(name)) {
        const QUrl url(name, QUrl::TolerantMode);
        name = url.host();
        port = url.port();
    } else {
        const qsizetype colon = name.lastIndexOf(u':');
        if (colon > 0) {
            bool ok = false;
            const int number = name.mid(colon + 1).toInt(&ok);
            // A number from 1 to 65535 is split off as the port: "files:2121" becomes the name
            // "files" and port 2121. Other text stays whole for the URL check below.
            if (ok && number > 0 && number < 65536) {
                port = number;
                name.truncate(colon);
            }
        }
    }
    // A "/" or "@" would still parse as a URL, but part of the text would become a path or a user
    // name, so such names are refused.
    const QUrl check(QStringLiteral("ftp://") + name);
    if (name.isEmpty() || !check.isValid() || check.host().isEmpty() || name.contains(u'/')
        || name.contains(u'@'))
        return QString();
    return QStringLiteral("ftp://") + check.host(QUrl::FullyEncoded)
        + (port > 0 ? QStringLiteral(":%1").arg(port) : QString());
}

// A remote path as the URL's path: "\" separates folders, each name percent-encoded, and a path
// from the root keeps its leading "/" (curl then changes to it from the root).
QByteArray UrlPath(QString path)
{
    path.replace(u'\\', u'/');
    return QUrl::toPercentEncoding(path, "/");
}

// The text without the password, wherever a server or libcurl may have echoed it.
QString Scrubbed(QString text, const QString& password)
{
    // Replacing an empty string would insert the mask between all characters, so an empty password
    // is skipped.
    if (password.size() >= 1)
        text.replace(password, QStringLiteral("***"));
    return text;
}

// Points the transfer at the URL with the account (libcurl copies the texts); false when libcurl
// could not make a handle.
bool Login(TCurlTransfer& transfer, const QString& url, const TFtpAccount& account)
{
    CURL* c = transfer.Handle();
    if (!c)
        return false;
    const QByteArray address = url.toUtf8();
    const QByteArray user
        = account.UserName.isEmpty() ? QByteArrayLiteral("anonymous") : account.UserName.toUtf8();
    const QByteArray password = account.Password.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    // Changes to the target folder with a single CWD instead of one for each path level.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    return true;
}

size_t ReadLocal(char* buffer, size_t size, size_t count, void* user)
{
    auto& file = *static_cast<QFile*>(user);
    const qint64 n = file.read(buffer, qint64(size * count));
    // libcurl takes 0 as the end of the data, so a read error needs the abort code.
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// State shared between WriteLocal and FtpDownload. WriteFailed is set for a failed local write but
// not for an exceeded size limit, since libcurl reports both as a write error.
struct TDownloadSink {
    QFile* File = nullptr;
    qint64 Written = 0;
    qint64 MaxBytes = 0;
    bool WriteFailed = false;
};

size_t WriteLocal(char* data, size_t size, size_t count, void* user)
{
    auto& sink = *static_cast<TDownloadSink*>(user);
    const qint64 bytes = qint64(size * count);
    // The limit is tested before writing, so the file never grows past it. With MaxBytes 1000 and
    // 900 written, a block of 200 is refused unwritten and WriteFailed stays false; a block of 50
    // that the disk rejects sets it to true.
    if (sink.Written + bytes > sink.MaxBytes || sink.File->write(data, bytes) != bytes) {
        sink.WriteFailed = sink.Written + bytes <= sink.MaxBytes;
        return CURL_WRITEFUNC_ERROR;
    }
    sink.Written += bytes;
    return size_t(bytes);
}

TFtpResult Failure(const QString& text, const TFtpAccount& account)
{
    return { false, Scrubbed(text, account.Password) };
}

} // namespace

TFtpResult FtpUpload(
    const TFtpAccount& account, const QString& localFile, const QString& remoteDir, const QString& remoteName)
{
    const QString server = ServerUrl(account.Host);
    if (server.isEmpty())
        return Failure(
            QStringLiteral("FTP upload: \"%1\" names no FTP server").arg(RedactUrl(account.Host)), account);
    QString dir = remoteDir;
    dir.replace(u'\\', u'/');
    // An empty folder must stay empty: a "/" added to it would move the upload from the login's
    // folder to the server's root.
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    const QString url = server + u'/' + QString::fromLatin1(UrlPath(dir + remoteName));
    const QString what = QStringLiteral("FTP upload of %1 to %2 failed: ").arg(localFile, url);
    // The name has to be a single path segment, or the file would land in a folder other than
    // remoteDir.
    if (remoteName.isEmpty() || remoteName.contains(u'/') || remoteName.contains(u'\\'))
        return Failure(what + QStringLiteral("\"%1\" is no file name").arg(remoteName), account);
    QFile file(localFile);
    if (QFileInfo(localFile).isDir() || !file.open(QIODevice::ReadOnly))
        return Failure(what + QStringLiteral("the file cannot be read"), account);

    TCurlTransfer transfer;
    if (!Login(transfer, url, account))
        return Failure(what + QStringLiteral("no transfer could be set up"), account);
    CURL* c = transfer.Handle();
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadLocal);
    // libcurl keeps only the pointer, so the file must stay open until Perform returns.
    curl_easy_setopt(c, CURLOPT_READDATA, &file);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    const CURLcode rc = transfer.Perform();
    if (rc != CURLE_OK)
        return Failure(what + transfer.ErrorText(rc), account);
    return { true, {} };
}

TFtpResult FtpDownload(const TFtpAccount& account, const QString& remoteFile, const QString& localFile)
{
    const QString server = ServerUrl(account.Host);
    if (server.isEmpty())
        return Failure(
            QStringLiteral("FTP download: \"%1\" names no FTP server").arg(RedactUrl(account.Host)), account);
    QString path = remoteFile;
    if (IsFtpUrl(path))
        path = QUrl(path, QUrl::TolerantMode).path().mid(1);
    const QString url = server + u'/' + QString::fromLatin1(UrlPath(path));
    const QString what = QStringLiteral("FTP download of %1 to %2 failed: ").arg(url, localFile);
    const QFileInfo target(localFile);
    if (path.isEmpty() || path.endsWith(u'/') || path.endsWith(u'\\'))
        return Failure(what + QStringLiteral("no remote file is named"), account);
    // Spares a pointless transfer; the rename at the end still decides, as the file may appear in
    // the meantime.
    if (target.exists())
        return Failure(what + QStringLiteral("the file already exists"), account);
    // Created in the target's own folder, so the final rename stays on one file system. Until
    // auto-removal is switched off, returning early deletes it.
    QTemporaryFile part(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!part.open())
        return Failure(what + QStringLiteral("the folder cannot be written"), account);

    TCurlTransfer transfer;
    if (!Login(transfer, url, account))
        return Failure(what + QStringLiteral("no transfer could be set up"), account);
    CURL* c = transfer.Handle();
    TDownloadSink sink { &part, 0, transfer.Limits().MaxBytes };
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteLocal);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = transfer.Perform();
    if (rc != CURLE_OK) {
        // Has to come before the next test, which reads a remaining CURLE_WRITE_ERROR as the size
        // limit.
        if (sink.WriteFailed)
            return Failure(what + QStringLiteral("the file cannot be written"), account);
        if (rc == CURLE_WRITE_ERROR || rc == CURLE_FILESIZE_EXCEEDED)
            return Failure(
                what + QStringLiteral("the file is larger than %1 bytes").arg(sink.MaxBytes), account);
        return Failure(what + transfer.ErrorText(rc), account);
    }
    // Buffered bytes may reach the disk only now, so a full disk can still show up after a
    // transfer that succeeded.
    if (!part.flush())
        return Failure(what + QStringLiteral("the file cannot be written"), account);
    // Renaming never replaces: a file that appeared meanwhile is kept and the download dropped.
    part.setAutoRemove(false);
    if (!part.rename(target.absoluteFilePath())) {
        // Auto-removal is already off here, so the leftover has to be deleted by hand.
        part.remove();
        return Failure(what + QStringLiteral("the file already exists"), account);
    }
    return { true, {} };
}

} // namespace Tarquil
