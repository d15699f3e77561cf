#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace Tarquil {

// Limits shared by every transfer. Set them before transfers start (tests shorten them).
struct TTransferLimits {
    int ConnectTimeoutSeconds = 30;
    // A transfer that receives nothing for this long fails, and so does one that averages under
    // MinBytesPerSecond over that long (a server that drips a byte now and then ends too).
    int ReceiveTimeoutSeconds = 180;
    int MinBytesPerSecond = 1024;
    // A body larger than this fails.
    qint64 MaxBytes = qint64(256) * 1024 * 1024;
};
TTransferLimits& TransferLimits();

// All transfers block the calling thread until they end and pump no events. Redirects are followed
// (to http and https only); proxies come from the environment (http_proxy, https_proxy, no_proxy).

// The general transfer (http, https, file): appends the body to `stream`. False on any failure,
// an HTTP status outside 2xx included; the stream keeps what was written.
bool DownloadToStream(const QString& url, QIODevice& stream);

// The body of DownloadToStream decoded (DecodeDownloadedText); "" on failure.
QString GetUrlText(const QString& url);

// A picture (http, https): only a 200 response with a non-zero Content-Length, received in full.
bool DownloadImage(const QString& url, QIODevice& stream);

// The body as bytes, whatever the status. Raises Exception "Unable to initialize Wininet" when no
// transfer can be set up and "Cannot open URL <url>" (password removed) when the transfer fails.
QByteArray GetUrlContentTransfer(const QString& url);

// Downloaded text: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides; else strict UTF-8;
// else the ANSI code page. The lines are joined with CR LF, the last one followed by it as well.
QString DecodeDownloadedText(const QByteArray& bytes);

// The URL with its password part removed, for messages.
QString RedactUrl(const QString& url);

} // namespace Tarquil
