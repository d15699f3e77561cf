#pragma once

#include <QString>

namespace Tarquil {

// An FTP server and its login. Host: a name or address, optionally with ":port", or an ftp:// URL
// (only its server part is used). The password goes to the server only: it is never part of a URL,
// a message or a log line.
struct TFtpAccount {
    QString Host;
    QString UserName;
    QString Password;
};

// The outcome of one FTP transfer; Error says what failed, with the server's address and without
// the password.
struct [[nodiscard]] TFtpResult {
    bool Ok = false;
    QString Error;
};

// Both transfers block the calling thread, in binary mode and passive mode, under the limits of
// TTransferLimits. Remote paths use "/" or "\" between folders; a path that begins with "/" starts
// at the server's root, any other at the login's folder.

// Sends the local file `localFile` to the server as `remoteName` in the folder `remoteDir` ("" the
// login's folder). A file of that name on the server is replaced, as FTP's STOR does.
TFtpResult FtpUpload(const TFtpAccount& account, const QString& localFile, const QString& remoteDir,
    const QString& remoteName);

// Fetches the server's file `remoteFile` (a path, or an ftp:// URL whose server part is ignored) to
// the local path `localFile`. The bytes go to a temporary file beside it, which takes the name only
// when the transfer is complete and no file of that name exists: an existing file is never replaced,
// and a failed transfer leaves nothing behind.
TFtpResult FtpDownload(const TFtpAccount& account, const QString& remoteFile, const QString& localFile);

} // namespace Tarquil
