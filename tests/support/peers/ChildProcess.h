#pragma once

#include <sys/types.h>

// Ends a peer the tests started: sends `signal`, waits up to 2 s for the child to go, then kills it.
// `pid` is -1 afterwards; a pid of 0 or below does nothing.
void stopChildProcess(pid_t& pid, int signal);
