#pragma once

// A TCP port on 127.0.0.1 that nobody listens on right now (the kernel's choice for port 0).
int freeLoopbackPort();
// True when something accepts TCP connections on 127.0.0.1 at `port`.
bool loopbackPortAccepts(int port);
