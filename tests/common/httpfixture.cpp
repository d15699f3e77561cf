/*
 * Serves prepared HTTP replies to tests from background threads. One thread accepts connections
 * and gives each its own thread, which reads the request head, records it under its path and runs
 * the handler routed there. Routes and recorded requests are shared with the test under one mutex,
 * and an atomic flag ends the waiting loops. Routes are looked up per request, so a test can add
 * or replace them while the server runs.
 */
#include "httpfixture.h"

#include "loopback.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

THttpFixture::THttpFixture()
{
    FListener = Tarquil::Test::ListenOnLoopback(FPort);
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

THttpFixture::~THttpFixture()
{
    // The flag comes first, since the loops end by it. The acceptor is joined before the
    // connections because it alone appends to FConnections, and the listener is closed once nobody
    // polls it.
    FStopping = true;
    FAcceptor.join();
    for (std::thread& t : FConnections)
        t.join();
    ::close(FListener);
}

QString THttpFixture::Url(const QString& path) const
{
    return QString("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

void THttpFixture::Route(const std::string& path, QByteArray rawResponse)
{
    // The lambda keeps its own copy of the bytes, as it runs long after this call has returned.
    Route(path, [rawResponse](int socket, const std::atomic<bool>&) { Send(socket, rawResponse); });
}

void THttpFixture::Route(const std::string& path, Handler handler)
{
    std::lock_guard lock(FMutex);
    FRoutes[path] = std::move(handler);
}

std::string THttpFixture::LastRequest(const std::string& path)
{
    std::lock_guard lock(FMutex);
    return FRequests[path];
}

QByteArray THttpFixture::Response(
    int status, const QByteArray& body, bool contentLength, const QByteArray& extraHeaders)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nConnection: close\r\n";
    if (contentLength)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return head + extraHeaders + "\r\n" + body;
}

void THttpFixture::Send(int socket, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

bool THttpFixture::WaitForHangUp(int socket, const std::atomic<bool>& stopping, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stopping && std::chrono::steady_clock::now() < until) {
        pollfd p { socket, POLLIN, 0 };
        char byte;
        // A recv() of 0 means the client closed its side. Bytes it still sends are read and
        // dropped, and the 20 ms poll keeps the stop flag and the deadline checked.
        if (::poll(&p, 1, 20) > 0 && ::recv(socket, &byte, 1, MSG_DONTWAIT) == 0)
            return true;
    }
    return false;
}

int THttpFixture::ClosedPort()
{
    return Tarquil::Test::FreeLoopbackPort();
}

void THttpFixture::AcceptLoop()
{
    while (!FStopping) {
        pollfd p { FListener, POLLIN, 0 };
        // The timeout brings the loop back to the stop flag even when no client connects.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int socket = ::accept(FListener, nullptr, nullptr);
        if (socket < 0)
            continue;
        FConnections.emplace_back([this, socket] { Serve(socket); });
    }
}

void THttpFixture::Serve(int socket)
{
    std::string request;
    char buffer[4096];
    // Reading stops at the blank line after the headers. A body is not waited for, though the
    // start of one may be recorded if it came in the same read.
    while (request.find("\r\n\r\n") == std::string::npos && !FStopping) {
        pollfd p { socket, POLLIN, 0 };
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, size_t(n));
    }
    // The path stands between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6,
    // which gives "/a". Without both spaces the path is empty.
    const size_t start = request.find(' ');
    const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    const std::string path
        = end == std::string::npos ? std::string() : request.substr(start + 1, end - start - 1);
    Handler handler;
    {
        // The handler is copied under the lock and run after its release, so a stalling one holds
        // up neither other connections nor Route().
        std::lock_guard lock(FMutex);
        FRequests[path] = request;
        auto it = FRoutes.find(path);
        if (it != FRoutes.end())
            handler = it->second;
    }
    if (handler)
        handler(socket, FStopping);
    else
        Send(socket, Response(404, "no route"));
    ::shutdown(socket, SHUT_WR);
    ::close(socket);
}
