#pragma once

#include "transfer.h"

#include <QString>

#include <chrono>
#include <curl/curl.h>
#include <functional>
#include <memory>

namespace Tarquil {

// One libcurl easy handle with the limits of TTransferLimits applied: the connect timeout, the
// receive timeout (nothing received or sent, headers included, for that long ends the transfer),
// the low-speed limit (under MinBytesPerSecond on average over the receive timeout ends it too),
// MaxBytes for a received file, no signals, and the error text kept. The owner sets the URL, the
// protocols and its callbacks, then calls Perform once.
class TCurlTransfer {
public:
    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    // Null when libcurl could not make a handle; nothing else may be called then.
    CURL* Handle() const { return FCurl.get(); }
    const TTransferLimits& Limits() const { return FLimits; }

    // Asked from libcurl's progress callback, at least once a second while the transfer runs, on
    // the thread that runs it: true ends the transfer (CURLE_ABORTED_BY_CALLBACK).
    std::function<bool()> OnPoll;

    [[nodiscard]] CURLcode Perform();
    // The receive timeout ended the last Perform.
    bool TimedOut() const { return FTimedOut; }
    // libcurl's text for the failure of the last Perform (its error buffer, else its code's text).
    QString ErrorText(CURLcode code) const;

private:
    struct CurlDeleter {
        void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    };
    std::unique_ptr<CURL, CurlDeleter> FCurl;
    TTransferLimits FLimits;
    char FError[CURL_ERROR_SIZE] = {};
    curl_off_t FLastCount = -1;
    std::chrono::steady_clock::time_point FLastActivity;
    bool FTimedOut = false;

    static int Progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent);
};

} // namespace Tarquil
