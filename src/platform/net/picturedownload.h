#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace Tarquil {

// One picture download of a web image (http, https), with the user agent "WebImage", caching
// forbidden and the limits of TTransferLimits. Runs on the calling thread; every callback is
// called on it too.
struct TPictureRequest {
    QString Url;
    // A reply without a non-zero Content-Length fails ("Image size is 0"); off, the body is read
    // anyway and the total for progress is 0.
    bool CheckContentLength = false;
    // Once with (0, total) before the body, then after each block of at most 4096 bytes with the
    // bytes received so far.
    std::function<void(uint32_t received, uint32_t total)> OnProgress;
    // Asked after each OnProgress of a block: true stops the download (TPictureReply::Cancelled).
    std::function<bool()> OnCancel;
    // Polled often, also while nothing arrives: true stops the download at once, without any
    // further callback (the picture that wanted it is gone).
    std::function<bool()> Abandoned;
};

struct TPictureReply {
    enum TOutcome { Done, Cancelled, Failed };
    TOutcome Outcome = Failed;
    QByteArray Bytes; // the body of a download that is Done
    // Why it Failed: "Cannot open internet session", "Cannot open http connection", "Cannot open
    // URL <url>" (status not 200), "Resource is not of image type : <url>", "Image size is 0",
    // "Cannot read URL <url>: <reason>" (the body broke off, the receive timeout and the low-speed
    // limit among them: "nothing received for N seconds", "less than M bytes a second for N
    // seconds"). The
    // URL is shown without its password.
    QString Error;
};

[[nodiscard]] TPictureReply DownloadPicture(const TPictureRequest& request);

} // namespace Tarquil
