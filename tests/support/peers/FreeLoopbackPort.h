#pragma once

// A TCP port on 127.0.0.1 that nobody listens on right now (the kernel's choice for port 0).
int freeLoopbackPort();
// True when something accepts TCP connections on 127.0.0.1 at `port`.
bool loopbackPortAccepts(int port);
// A listening TCP socket on 127.0.0.1 at a port the kernel picks, written to `port`; -1 when none.
int listenOnLoopback(int& port);
