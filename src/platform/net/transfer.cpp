#include "transfer.h"

#include "platform/rtl/ansicodepage.h"
#include "platform/rtl/exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace Tarquil {

namespace {

enum class TransferKind { Stream, Image, Content };

// State of one transfer, shared by Transfer and the two callbacks. Either Stream or Buffer is set
// and receives the body; neither is owned here.
struct TTransferJob {
    CURL* Curl = nullptr;
    TransferKind Kind = TransferKind::Stream;
    QIODevice* Stream = nullptr;
    QByteArray* Buffer = nullptr;
    qint64 Received = 0;
    qint64 MaxBytes = 0;
    // Checked records that the response has been judged, so an empty body, which leaves it false,
    // can be judged after the run.
    bool Checked = false;
    bool Refused = false;
    std::chrono::milliseconds ReceiveTimeout { 0 };
    // No real total is -1, so the first Progress call counts as progress and starts the clock.
    curl_off_t LastReceived = -1;
    std::chrono::steady_clock::time_point LastProgress;
};

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool IsHttp(CURL* curl)
{
    const char* scheme = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme)
        return false;
    const QByteArray s = QByteArray(scheme).toLower();
    return s == "http" || s == "https";
}

long ResponseCode(CURL* curl)
{
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// The final response's status and length decide whether its body is wanted at all.
bool Acceptable(const TTransferJob& job)
{
    switch (job.Kind) {
    case TransferKind::Stream: {
        // A file transfer has no status; its code would stay 0 and fail the 2xx test.
        if (!IsHttp(job.Curl))
            return true;
        const long code = ResponseCode(job.Curl);
        return code >= 200 && code <= 299;
    }
    case TransferKind::Image: {
        // libcurl reports -1 when the server gives no length, so a picture sent without
        // Content-Length is refused like an empty one.
        curl_off_t length = -1;
        curl_easy_getinfo(job.Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return ResponseCode(job.Curl) == 200 && length > 0;
    }
    case TransferKind::Content:
        return true;
    }
    return false;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto& job = *static_cast<TTransferJob*>(user);
    const size_t bytes = size * count;
    // The verdict is taken once, at the first piece of body. With redirects followed, libcurl
    // delivers the final response's body here, so the status read is the final one.
    if (!job.Checked) {
        job.Checked = true;
        job.Refused = !Acceptable(job);
    }
    // Tested before writing, so the target holds at most MaxBytes: with a limit of 100 and 90
    // received, a piece of 11 ends the transfer and nothing of it is stored.
    if (job.Refused || job.Received + qint64(bytes) > job.MaxBytes)
        return CURL_WRITEFUNC_ERROR;
    job.Received += qint64(bytes);
    if (job.Stream) {
        if (job.Stream->write(data, qint64(bytes)) != qint64(bytes))
            return CURL_WRITEFUNC_ERROR;
    } else {
        job.Buffer->append(data, qsizetype(bytes));
    }
    return bytes;
}

// The receive timeout: nothing received for that long, headers included, ends the transfer.
int Progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto& job = *static_cast<TTransferJob*>(user);
    const auto now = std::chrono::steady_clock::now();
    curl_off_t headerBytes = 0;
    curl_easy_getinfo(job.Curl, CURLINFO_HEADER_SIZE, &headerBytes);
    // Compared for change, not growth, because the body count can start again after a redirect.
    // With a limit of 180 s and the last change at 10 s, a call at 190 s still returns 0 and a
    // later one returns 1, which makes libcurl abort.
    const curl_off_t total = received + headerBytes;
    if (total != job.LastReceived) {
        job.LastReceived = total;
        job.LastProgress = now;
        return 0;
    }
    return now - job.LastProgress > job.ReceiveTimeout ? 1 : 0;
}

void GlobalInit()
{
    static std::once_flag once;
    // Global setup has to happen once before the first handle, also when several threads start
    // transfers together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// NoSession means the handle or the header list could not be created; Failed covers what goes
// wrong after that. GetUrlContentTransfer words its exception by this difference, the others
// return failure for both.
enum class TransferResult { NoSession, Failed, Done };

const char* UserAgent(TransferKind kind)
{
    switch (kind) {
    case TransferKind::Stream:
        return "MyApp";
    case TransferKind::Image:
        return "WebImage";
    case TransferKind::Content:
        break;
    }
    return "Tarquil";
}

// A local file's address: "\" separates folders too, and a name that exists under another letter
// case is found. Anything else is returned as it is.
QString ResolveFileUrl(const QString& url)
{
    if (!url.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        return url;
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || !parsed.isLocalFile()
        || !(parsed.host().isEmpty()
            || parsed.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0))
        return url;
    QString path = parsed.toLocalFile();
    path.replace(u'\\', u'/');
    // Walks the path part by part, taking the name as written where it exists and else the first
    // entry equal but for case. With /data/pic.txt on disk, /Data/Pic.TXT becomes "/data/", then
    // "/data/pic.txt/".
    if (!QFileInfo::exists(path)) {
        QString resolved = path.startsWith(u'/') ? QStringLiteral("/") : QString();
        for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
            QString next = resolved + part;
            if (!QFileInfo::exists(next)) {
                const QStringList names
                    = QDir(resolved.isEmpty() ? QStringLiteral(".") : resolved)
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                const auto match = std::find_if(names.begin(), names.end(),
                    [&](const QString& name) { return name.compare(part, Qt::CaseInsensitive) == 0; });
                if (match == names.end())
                    return url;
                next = resolved + *match;
            }
            resolved = next + u'/';
        }
        // The loop leaves a slash after the last part; it is cut unless the given path ended in
        // one.
        path = resolved.endsWith(u'/') && !path.endsWith(u'/') ? resolved.chopped(1) : resolved;
    }
    // Encoded again, since a space or "#" in a file name would not survive as plain URL text.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

TransferResult Transfer(const QString& url, TTransferJob& job)
{
    GlobalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return TransferResult::NoSession;
    const TTransferLimits limits = TransferLimits();
    job.Curl = curl.get();
    job.MaxBytes = limits.MaxBytes;

    const QString target = job.Kind == TransferKind::Stream ? ResolveFileUrl(url) : url;
    // A folder is no document (the file transfer would deliver it as an empty body).
    if (target.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)
        && QFileInfo(QUrl(target).toLocalFile()).isDir())
        return TransferResult::Failed;
    const QByteArray address = target.toUtf8();
    const char* agent = UserAgent(job.Kind);
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    if (job.Kind == TransferKind::Image) {
        curl_slist* list = curl_slist_append(nullptr, "Pragma: no-cache");
        list = list ? curl_slist_append(list, "Cache-Control: no-cache") : nullptr;
        if (!list)
            return TransferResult::NoSession;
        headers.reset(list);
    }
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent);
    curl_easy_setopt(
        c, CURLOPT_PROTOCOLS_STR, job.Kind == TransferKind::Stream ? "http,https,file" : "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(limits.ConnectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(limits.MinBytesPerSecond));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(limits.ReceiveTimeoutSeconds));
    job.ReceiveTimeout = std::chrono::seconds(limits.ReceiveTimeoutSeconds);
    job.LastProgress = std::chrono::steady_clock::now();
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &job);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.MaxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &job);
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK || job.Refused)
        return TransferResult::Failed;
    // An empty body never reached the write callback.
    if (!job.Checked && !Acceptable(job))
        return TransferResult::Failed;
    return TransferResult::Done;
}

} // namespace

TTransferLimits& TransferLimits()
{
    static TTransferLimits limits;
    return limits;
}

bool DownloadToStream(const QString& url, QIODevice& stream)
{
    TTransferJob job;
    job.Kind = TransferKind::Stream;
    job.Stream = &stream;
    return Transfer(url, job) == TransferResult::Done;
}

QString GetUrlText(const QString& url)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed transfer may have left part of the body in the buffer; it is dropped, not decoded.
    if (!DownloadToStream(url, buffer))
        return QString();
    return DecodeDownloadedText(bytes);
}

bool DownloadImage(const QString& url, QIODevice& stream)
{
    TTransferJob job;
    job.Kind = TransferKind::Image;
    job.Stream = &stream;
    return Transfer(url, job) == TransferResult::Done;
}

QByteArray GetUrlContentTransfer(const QString& url)
{
    QByteArray body;
    TTransferJob job;
    job.Kind = TransferKind::Content;
    job.Buffer = &body;
    switch (Transfer(url, job)) {
    case TransferResult::NoSession:
        throw Exception(QStringLiteral("Unable to initialize Wininet"));
    case TransferResult::Failed:
        throw Exception(QStringLiteral("Cannot open URL %1").arg(RedactUrl(url)));
    case TransferResult::Done:
        break;
    }
    return body;
}

QString DecodeDownloadedText(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        text = decoder(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        text = decoder(bytes.mid(2));
    } else {
        // Stateless makes a sequence cut off at the end count as an error. Otherwise the decoder
        // would keep it for a next call and the ANSI fallback would not be tried.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(bytes);
        if (decoder.hasError())
            text = AnsiCodePage::System().Decode(bytes);
    }
    QString out;
    out.reserve(text.size() + text.size() / 16);
    qsizetype start = 0;
    const qsizetype n = text.size();
    // CR, LF and CR LF each end one line: "a\rb\n\nc" becomes "a", "b", an empty line and "c",
    // each followed by CR LF. Empty text stays empty, and a final line break adds no extra line.
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        out += QStringView(text).mid(start, end - start);
        out += u"\r\n";
        if (end < n && text.at(end) == u'\r' && end + 1 < n && text.at(end + 1) == u'\n')
            ++end;
        start = end + 1;
    }
    return out;
}

QString RedactUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (parsed.isValid() && !parsed.password().isEmpty())
        return parsed.toString(QUrl::RemovePassword);
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    const qsizetype at = url.indexOf(u'@', scheme < 0 ? 0 : scheme + 3);
    const qsizetype slash = url.indexOf(u'/', scheme < 0 ? 0 : scheme + 3);
    if (scheme < 0 || at < 0 || (slash >= 0 && slash < at))
        return url;
    const qsizetype colon = url.indexOf(u':', scheme + 3);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon) + url.mid(at);
}

} // namespace Tarquil
