#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Tarquil::Test {

namespace {

int BoundSocket(int& port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays zero, which asks for any free one; getsockname() then overwrites the address
    // with the port assigned.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return s;
}

} // namespace

int ListenOnLoopback(int& port, int backlog)
{
    const int s = BoundSocket(port);
    ::listen(s, backlog);
    return s;
}

int FreeLoopbackPort()
{
    int port = 0;
    ::close(BoundSocket(port));
    return port;
}

} // namespace Tarquil::Test
