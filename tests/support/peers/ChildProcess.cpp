/*
 * Signals a child process and reaps it by polling, with SIGKILL as the last resort.
 */
#include "support/peers/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

void stopChildProcess(pid_t& pid, int signal) {
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    // 200 polls 10 ms apart make the 2 s.
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}
