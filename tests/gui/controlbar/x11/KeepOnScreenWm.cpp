/*
 * Takes over the placing of other clients' windows on an X server. Selecting SubstructureRedirect
 * on the root makes the server send their map and configure requests here instead of carrying them
 * out, and run() answers each with a clamped position. The thread starts only if that selection
 * was granted, and from then on it alone uses the connection until the destructor has joined it.
 */
#include "KeepOnScreenWm.h"

#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>

namespace {

// An Xlib error handler gets no user data, so the outcome is passed through a global.
bool g_refused = false;

int noteRefusal(Display*, XErrorEvent* error) {
    g_refused = g_refused || error->error_code == BadAccess;
    return 0;
}

// On a 2560-pixel screen a 10-pixel window at -10 goes to 0, and one at 2555 to 2550. A window
// larger than the screen goes to 0; the inner max keeps clamp's upper bound from falling below its
// lower one.
int keptInside(int position, int size, int screen) {
    return std::clamp(position, 0, std::max(0, screen - size));
}

} // namespace

KeepOnScreenWm::KeepOnScreenWm(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return;
    m_display = x;
    // Only one client can redirect the root's children: a second window manager gets BadAccess.
    g_refused = false;
    XErrorHandler previous = XSetErrorHandler(noteRefusal);
    XSelectInput(x, DefaultRootWindow(x), SubstructureRedirectMask | SubstructureNotifyMask);
    // XSelectInput is only queued. The sync brings any refusal back while noteRefusal is still
    // installed.
    XSync(x, False);
    XSetErrorHandler(previous);
    m_running = !g_refused;
    if (m_running)
        m_thread = std::thread([this] { run(); });
}

KeepOnScreenWm::~KeepOnScreenWm() {
    m_stop = true;
    // The display may be closed only after the thread that reads from it has ended.
    if (m_thread.joinable())
        m_thread.join();
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

void KeepOnScreenWm::run() {
    Display* x = static_cast<Display*>(m_display);
    const int screenWidth = DisplayWidth(x, DefaultScreen(x));
    const int screenHeight = DisplayHeight(x, DefaultScreen(x));
    pollfd connection{ConnectionNumber(x), POLLIN, 0};
    while (!m_stop) {
        if (XPending(x) == 0) {
            // The 20 ms limit lets the loop notice m_stop when no events come.
            poll(&connection, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == MapRequest) {
            const Window window = event.xmaprequest.window;
            XWindowAttributes now;
            if (XGetWindowAttributes(x, window, &now)) {
                XMoveWindow(x, window, keptInside(now.x, now.width, screenWidth),
                            keptInside(now.y, now.height, screenHeight));
                ++m_placed;
            }
            XMapWindow(x, window);
        } else if (event.type == ConfigureRequest) {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            XWindowAttributes now;
            if (!XGetWindowAttributes(x, request.window, &now))
                continue;
            // Only fields named in value_mask were asked for; the others come from the window's
            // present geometry.
            const int width = (request.value_mask & CWWidth) ? request.width : now.width;
            const int height = (request.value_mask & CWHeight) ? request.height : now.height;
            XWindowChanges changes{};
            changes.x = keptInside((request.value_mask & CWX) ? request.x : now.x, width, screenWidth);
            changes.y = keptInside((request.value_mask & CWY) ? request.y : now.y, height, screenHeight);
            changes.width = width;
            changes.height = height;
            changes.border_width = request.border_width;
            changes.sibling = request.above;
            changes.stack_mode = request.detail;
            // Position and size are sent even if not asked for, as a mere resize can need a move:
            // a window at 2550 growing from 10 to 20 pixels on a 2560-pixel screen goes to 2540.
            XConfigureWindow(x, request.window,
                             unsigned(request.value_mask | CWX | CWY | CWWidth | CWHeight), &changes);
            ++m_placed;
        }
        XFlush(x);
    }
}
