#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Xvfb run for one test: the first free display, -noreset, one screen, split into RandR monitors
// set with XRRSetMonitor (two side by side unless told otherwise), so Qt lists one QScreen per
// monitor. Stopped by the destructor.
class XvfbServer {
public:
    struct Monitor {
        int x, y, width, height;
    };

    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with a width x height screen and sets the monitors; extraArguments go to Xvfb as
    // they are (e.g. "-extension", "MIT-SHM"). False, with the reason in error(), when Xvfb is
    // missing or does not come up.
    bool start(int width = 2560, int height = 1024,
               const std::vector<Monitor>& monitors = {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}},
               const std::vector<std::string>& extraArguments = {});
    void stop();
    // The screen's depth for the next start (24 unless set).
    void setDepth(int depth) { m_depth = depth; }

    // ":N", for DISPLAY.
    const std::string& display() const { return m_display; }
    const std::string& error() const { return m_error; }
    // Kills the server at once, as a crash would.
    void kill();

private:
    bool setMonitors(const std::vector<Monitor>& monitors);

    std::string m_display;
    std::string m_error;
    pid_t m_pid = -1;
    int m_depth = 24;
};
