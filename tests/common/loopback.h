#pragma once

namespace Tarquil::Test {

// A TCP socket listening on 127.0.0.1 on a port of the system's choice; `port` receives it.
int ListenOnLoopback(int& port, int backlog = 16);

// A port on 127.0.0.1 where nothing listens (taken and released again).
int FreeLoopbackPort();

} // namespace Tarquil::Test
