/*
 * Configures one libcurl easy handle, runs it and watches it for stalls. Perform resets the state
 * of the run, then libcurl calls Progress, which can end the transfer for OnPoll or for a stall.
 * Both arrive as the same libcurl code, so FTimedOut records the stall and ErrorText checks it
 * first.
 */
#include "curltransfer.h"

#include <mutex>

namespace Tarquil {

namespace {

CURL* NewHandle()
{
    static std::once_flag once;
    // Global setup has to precede the first handle; call_once makes threads that arrive together
    // wait for it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return curl_easy_init();
}

} // namespace

TCurlTransfer::TCurlTransfer()
    : FCurl(NewHandle())
    , FLimits(TransferLimits())
{
    CURL* c = FCurl.get();
    if (!c)
        return;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, FError);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(FLimits.ConnectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(FLimits.MinBytesPerSecond));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(FLimits.ReceiveTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(FLimits.MaxBytes));
    // libcurl leaves progress callbacks off by default; without this line neither OnPoll nor the
    // stall check would run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
}

TCurlTransfer::~TCurlTransfer() = default;

CURLcode TCurlTransfer::Perform()
{
    FError[0] = 0;
    FTimedOut = false;
    // No byte sum equals -1, so the first Progress call counts as activity and restarts the clock.
    FLastCount = -1;
    FLastActivity = std::chrono::steady_clock::now();
    return curl_easy_perform(FCurl.get());
}

QString TCurlTransfer::ErrorText(CURLcode code) const
{
    if (FTimedOut)
        return QStringLiteral("nothing received for %1 seconds").arg(FLimits.ReceiveTimeoutSeconds);
    const QString text = QString::fromUtf8(FError).trimmed();
    // libcurl's low-speed limit, which a stall may reach first as well.
    if (code == CURLE_OPERATION_TIMEDOUT && text.startsWith(QStringLiteral("Operation too slow")))
        return QStringLiteral("less than %1 bytes a second for %2 seconds")
            .arg(FLimits.MinBytesPerSecond)
            .arg(FLimits.ReceiveTimeoutSeconds);
    return text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text;
}

int TCurlTransfer::Progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto& self = *static_cast<TCurlTransfer*>(user);
    if (self.OnPoll && self.OnPoll())
        return 1;
    // Header bytes count as activity: a server that sends its head slowly is not stalled.
    curl_off_t headerBytes = 0;
    curl_easy_getinfo(self.FCurl.get(), CURLINFO_HEADER_SIZE, &headerBytes);
    const curl_off_t count = received + sent + headerBytes;
    const auto now = std::chrono::steady_clock::now();
    if (count != self.FLastCount) {
        self.FLastCount = count;
        self.FLastActivity = now;
        return 0;
    }
    // With a limit of 30 seconds, an unchanged count is tolerated up to 30 seconds and ends the
    // transfer after that. A nonzero return makes libcurl abort.
    if (now - self.FLastActivity > std::chrono::seconds(self.FLimits.ReceiveTimeoutSeconds)) {
        self.FTimedOut = true;
        return 1;
    }
    return 0;
}

} // namespace Tarquil
