#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 with its own threads. Each route sends a raw response
// (status line, headers and body exactly as given) or runs a handler on the connection's socket.
class THttpFixture {
public:
    using Handler = std::function<void(int socket, const std::atomic<bool>& stopping)>;

    THttpFixture();
    ~THttpFixture();

    QString Url(const QString& path) const;
    void Route(const std::string& path, QByteArray rawResponse);
    void Route(const std::string& path, Handler handler);
    // The request head last received for a path ("" when none).
    std::string LastRequest(const std::string& path);

    static QByteArray Response(
        int status, const QByteArray& body, bool contentLength = true, const QByteArray& extraHeaders = {});
    static void Send(int socket, const QByteArray& bytes);
    // Holds the connection without sending until the client hangs up (true), or the fixture stops
    // or `seconds` pass (false): a stalled server.
    static bool WaitForHangUp(int socket, const std::atomic<bool>& stopping, int seconds = 20);
    // A port on 127.0.0.1 where nothing listens.
    static int ClosedPort();

private:
    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStopping { false };
    std::thread FAcceptor;
    std::vector<std::thread> FConnections;
    std::mutex FMutex;
    std::map<std::string, Handler> FRoutes;
    std::map<std::string, std::string> FRequests;

    void AcceptLoop();
    void Serve(int socket);
};
