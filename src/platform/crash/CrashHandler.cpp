/*
 * Records a fatal signal in a marker file for the next start to read. The install step stores the
 * open descriptor in g_markerFd before setting the handlers, so the handler has nothing to open.
 * Because install truncates the marker, previousCrashSignal must be called first or the record is
 * gone.
 */
#include "platform/crash/CrashHandler.h"

#include "platform/crash/ThreadSignalStack.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<int> g_markerFd{-1};

// Async-signal-safe: a fixed buffer, write(2) and raise(3) only.
void onFatalSignal(int signal) {
    const int fd = g_markerFd.load();
    if (fd >= 0) {
        char line[32] = "crash ";
        size_t length = 6;
        char digits[12];
        int count = 0;
        // Digits come out lowest first and are copied back in reverse, so signal 11 gives "crash
        // 11". It is done by hand because printf is not async-signal-safe.
        for (unsigned value = unsigned(signal); value > 0 && count < 11; value /= 10)
            digits[count++] = char('0' + value % 10);
        while (count > 0)
            line[length++] = digits[--count];
        line[length++] = '\n';
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, line, length, 0);
    }
    // The handler was installed with SA_RESETHAND: the default action now ends the process.
    ::raise(signal);
}

} // namespace

int CrashHandler::previousCrashSignal(const std::string& markerPath) {
    const int fd = ::open(markerPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t read = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    // An empty marker, or one with nothing after the prefix, counts as no crash.
    if (read <= 6 || std::strncmp(text, "crash ", 6) != 0)
        return 0;
    const int signal = std::atoi(text + 6);
    return signal > 0 && signal < 128 ? signal : 0;
}

bool CrashHandler::install(const std::string& markerPath) {
    uninstall();
    const int fd = ::open(markerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    g_markerFd.store(fd);

    // A stack overflow still reaches the handler: this thread's alternate stack is set here, every
    // later thread's as it starts (ThreadSignalStack).
    thread_signal_stack::ensureForThisThread();

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    // SA_NODEFER leaves the signal unblocked in the handler, so its raise takes effect at once,
    // and SA_ONSTACK provides room to run when the normal stack is used up.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}

void CrashHandler::uninstall() {
    // The exchange makes a repeated call return early, so the descriptor is closed once.
    const int fd = g_markerFd.exchange(-1);
    if (fd < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    ::close(fd);
}

bool CrashHandler::isInstalled() {
    return g_markerFd.load() >= 0;
}
