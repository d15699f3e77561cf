#include "picturedownload.h"

#include "curltransfer.h"

#include <algorithm>
#include <memory>

namespace Tarquil {

namespace {

constexpr qsizetype BlockSize = 4096;

struct TPictureJob {
    TPictureJob(const TPictureRequest& request, TCurlTransfer& transfer)
        : Request(request)
        , Transfer(transfer)
    {
    }
    const TPictureRequest& Request;
    TCurlTransfer& Transfer;
    QByteArray Body;
    bool HeadChecked = false;
    uint32_t Total = 0;
    QString Error;
    bool Cancelled = false;
    bool Abandoned = false;

    bool IsAbandoned()
    {
        if (!Abandoned && Request.Abandoned && Request.Abandoned())
            Abandoned = true;
        return Abandoned;
    }

    // The final response's status, type and length decide whether its body is read at all; the
    // first progress report follows a head that passed.
    bool CheckHead()
    {
        HeadChecked = true;
        CURL* c = Transfer.Handle();
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            Error = QStringLiteral("Cannot open URL ") + RedactUrl(Request.Url);
            return false;
        }
        const char* type = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
        if (!type || !QByteArray(type).toUpper().contains("IMAGE")) {
            Error = QStringLiteral("Resource is not of image type : ") + RedactUrl(Request.Url);
            return false;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length <= 0 && Request.CheckContentLength) {
            Error = QStringLiteral("Image size is 0");
            return false;
        }
        Total = length > 0 ? uint32_t(std::min<curl_off_t>(length, UINT32_MAX)) : 0;
        if (Request.OnProgress)
            Request.OnProgress(0, Total);
        return !IsAbandoned();
    }

    bool Receive(const char* data, qsizetype size)
    {
        if (IsAbandoned() || (!HeadChecked && !CheckHead()))
            return false;
        if (Body.size() + size > Transfer.Limits().MaxBytes) {
            Error = QStringLiteral("Cannot read URL %1: the picture is larger than %2 bytes")
                        .arg(RedactUrl(Request.Url))
                        .arg(Transfer.Limits().MaxBytes);
            return false;
        }
        for (qsizetype at = 0; at < size; at += BlockSize) {
            Body.append(data + at, std::min(BlockSize, size - at));
            if (Request.OnProgress)
                Request.OnProgress(uint32_t(std::min<qsizetype>(Body.size(), UINT32_MAX)), Total);
            if (IsAbandoned())
                return false;
            if (Request.OnCancel && Request.OnCancel()) {
                Cancelled = true;
                return false;
            }
        }
        return true;
    }
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto& job = *static_cast<TPictureJob*>(user);
    const size_t bytes = size * count;
    return job.Receive(data, qsizetype(bytes)) ? bytes : CURL_WRITEFUNC_ERROR;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

TPictureReply DownloadPicture(const TPictureRequest& request)
{
    TPictureReply reply;
    TCurlTransfer transfer;
    CURL* c = transfer.Handle();
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Pragma: no-cache"));
    if (headers)
        headers.reset(curl_slist_append(headers.release(), "Cache-Control: no-cache"));
    if (!c || !headers) {
        reply.Error = QStringLiteral("Cannot open internet session");
        return reply;
    }
    TPictureJob job(request, transfer);
    transfer.OnPoll = [&job] { return job.IsAbandoned(); };
    const QByteArray address = request.Url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "WebImage");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(BlockSize));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &job);

    const CURLcode rc = transfer.Perform();
    if (job.Error.isEmpty() && !job.Abandoned && !job.Cancelled) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status == 0)
            job.Error = QStringLiteral("Cannot open http connection");
        else if (!job.HeadChecked) // an empty body, or one that broke off before its first byte
            job.CheckHead();
        if (job.Error.isEmpty() && rc != CURLE_OK)
            job.Error = QStringLiteral("Cannot read URL %1: %2")
                            .arg(RedactUrl(request.Url), transfer.ErrorText(rc));
    }
    if (job.Abandoned || job.Cancelled) {
        reply.Outcome = TPictureReply::Cancelled;
        return reply;
    }
    if (!job.Error.isEmpty()) {
        reply.Error = job.Error;
        return reply;
    }
    reply.Outcome = TPictureReply::Done;
    reply.Bytes = std::move(job.Body);
    return reply;
}

} // namespace Tarquil
