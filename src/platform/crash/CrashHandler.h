#pragma once

#include <string>

// Notes a crash for the next start. At install the marker file is opened once; the signal handler
// then does only async-signal-safe work: it writes "crash <signal>" into that file and re-raises
// the signal, so the process still dies of it (and with its status). The next start reads the
// marker and builds the crash archives from the logs the crashed run left.
class CrashHandler {
public:
    // The signal recorded by a run that crashed, or 0; reads the marker without changing it.
    static int previousCrashSignal(const std::string& markerPath);
    // Clears the marker and installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT.
    static bool install(const std::string& markerPath);
    // Restores the default handlers and closes the marker (an orderly end leaves it empty).
    static void uninstall();
    static bool isInstalled();
};
