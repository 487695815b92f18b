/*
 * Starts an Xvfb process, waits for the display number it reports through a pipe, and then divides
 * its screen into RandR monitors over a short X connection. start() runs these steps in order, and
 * a failing step leaves its reason in m_error. The child's pid is kept in m_pid, which stop() and
 * kill() use to end it with different signals.
 */
#include "support/peers/XvfbServer.h"

#include "support/peers/ChildProcess.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// Reads the display number Xvfb writes once it listens; empty after the time-out or when it died.
// The bound is not a pause: on a loaded machine the server has taken over 15 s to start.
std::string readDisplayNumber(int fd, pid_t pid) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 100 ms, so that the deadline and the child's state are looked at even
        // while nothing arrives.
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) > 0) {
            char c = 0;
            // End of file means the write end is closed before a full line came, as when the
            // server dies.
            if (::read(fd, &c, 1) != 1)
                return {};
            // The number counts only once its newline is there: "1" may be the start of "12\n".
            if (c == '\n')
                return number;
            number += c;
            continue;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return {};
    }
    return {};
}

} // namespace

XvfbServer::XvfbServer() = default;

XvfbServer::~XvfbServer() {
    stop();
}

bool XvfbServer::start(int width, int height, const std::vector<Monitor>& monitors,
                       const std::vector<std::string>& extraArguments) {
    if (::access(kXvfb, X_OK) != 0) {
        m_error = "Xvfb is missing: install the Debian packages xvfb and xauth";
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        m_error = "cannot create a pipe";
        return false;
    }
    // Xvfb inherits the write end of the pipe and gets its number as text. The descriptor must
    // therefore stay open across execve().
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(m_depth);
    // The array points into fd, screen and extraArguments, which stay alive until the child has
    // called execve(). With -noreset the server keeps its state when its last client leaves;
    // otherwise the monitors would be lost as setMonitors() disconnects.
    std::vector<const char*> argv = {kXvfb,      "-displayfd", fd.c_str(), "-screen",    "0",    screen.c_str(),
                                     "-noreset", "-nolisten",  "tcp",      "+extension", "RANDR"};
    for (const std::string& argument : extraArguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    // The server goes with the test: a test that aborts (a sanitizer's report, a failed check)
    // would otherwise leave it running, holding the output CTest reads until its time-out.
    const pid_t parent = ::getpid();
    // The argument list is built before the fork, so the child needs no memory allocation, which
    // could block if another thread held the allocator's lock.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers a parent that ends after prctl(). If it ended before, the child
        // already has another parent, and this check catches that.
        if (::getppid() != parent)
            ::_exit(127);
        ::close(fds[0]);
        ::execve(kXvfb, const_cast<char**>(argv.data()), environ);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        m_pid = -1;
        m_error = "cannot start Xvfb";
        return false;
    }
    // The parent's copy of the write end is closed by now, so the death of Xvfb shows up as end of
    // file on the pipe.
    const std::string number = readDisplayNumber(fds[0], m_pid);
    ::close(fds[0]);
    if (number.empty()) {
        stop();
        m_error = "Xvfb did not report a display within 60 s";
        return false;
    }
    m_display = ":" + number;
    return setMonitors(monitors);
}

bool XvfbServer::setMonitors(const std::vector<Monitor>& monitors) {
    Display* display = XOpenDisplay(m_display.c_str());
    if (!display) {
        m_error = "cannot open display " + m_display;
        return false;
    }
    const Window root = DefaultRootWindow(display);
    // The first monitor takes the screen's output, which hides the monitor the server made for it.
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    // 0 stands for no output; the first monitor is then set without one, as the others are.
    const RROutput output = resources && resources->noutput > 0 ? resources->outputs[0] : 0;
    if (resources)
        XRRFreeScreenResources(resources);
    for (size_t i = 0; i < monitors.size(); ++i) {
        const bool withOutput = i == 0 && output != 0;
        XRRMonitorInfo* info = XRRAllocateMonitor(display, withOutput ? 1 : 0);
        if (withOutput)
            info->outputs[0] = output;
        const std::string name = "TEST-" + std::to_string(i);
        info->name = XInternAtom(display, name.c_str(), False);
        info->primary = i == 0;
        info->x = monitors[i].x;
        info->y = monitors[i].y;
        info->width = monitors[i].width;
        info->height = monitors[i].height;
        // About 96 dots per inch.
        info->mwidth = monitors[i].width * 254 / 960;
        // 96 dots per 25.4 mm gives the factor 254/960. Multiplying first keeps the integer
        // division useful: 1024 pixels give 260096 / 960 = 270 mm, while 254 / 960 alone would be
        // 0.
        info->mheight = monitors[i].height * 254 / 960;
        XRRSetMonitor(display, root, info);
        XRRFreeMonitors(info);
    }
    XSync(display, False);
    int count = 0;
    // Reads the list back from the server, active monitors only. A monitor the server made itself
    // and still lists would raise the count above the requested number, which the check below
    // reports.
    XRRMonitorInfo* set = XRRGetMonitors(display, root, True, &count);
    XRRFreeMonitors(set);
    XCloseDisplay(display);
    if (count != int(monitors.size())) {
        m_error =
            "Xvfb lists " + std::to_string(count) + " monitors instead of " + std::to_string(monitors.size());
        return false;
    }
    return true;
}

void XvfbServer::stop() { stopChildProcess(m_pid, SIGTERM); }

// SIGKILL cannot be handled, so the server gets no chance to clean up, unlike with the SIGTERM of
// stop().
void XvfbServer::kill() { stopChildProcess(m_pid, SIGKILL); }
