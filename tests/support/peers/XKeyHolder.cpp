/*
 * Acts as a separate X client that either grabs a key on the root window or counts the key presses
 * delivered to its own window. Callers check ok() first, since the other methods need an open
 * connection, and call showFocusedWindow() before takeKeyPresses().
 */
#include "support/peers/XKeyHolder.h"

#include <X11/Xlib.h>

XKeyHolder::XKeyHolder(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}

XKeyHolder::~XKeyHolder() {
    if (m_display)
        XCloseDisplay(m_display);
}

bool XKeyHolder::grab(uint32_t keysym, unsigned modifiers) {
    const KeyCode keycode = XKeysymToKeycode(m_display, keysym);
    if (!keycode)
        return false;
    XGrabKey(m_display, keycode, modifiers, DefaultRootWindow(m_display), True, GrabModeAsync, GrabModeAsync);
    XSync(m_display, False);
    return true;
}

bool XKeyHolder::showFocusedWindow() {
    const Window root = DefaultRootWindow(m_display);
    m_window = XCreateSimpleWindow(m_display, root, 10, 10, 120, 80, 0, 0, 0xFFFFFF);
    XSelectInput(m_display, m_window, KeyPressMask | ExposureMask);
    XMapWindow(m_display, m_window);
    // The server refuses focus for a window that is not viewable, so the map request is pushed
    // through first.
    XSync(m_display, False);
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    XSync(m_display, False);
    return hasFocus();
}

bool XKeyHolder::hasFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    // The server reports 0 when nothing has the focus, which would equal an m_window not created
    // yet.
    return m_window != 0 && focus == m_window;
}

int XKeyHolder::takeKeyPresses(uint32_t keysym) {
    // Brings presses already sent by the server into the local queue, which the loop then empties
    // without blocking. Modifiers are not compared.
    XSync(m_display, False);
    const KeyCode keycode = XKeysymToKeycode(m_display, keysym);
    int presses = 0;
    XEvent event;
    while (XCheckWindowEvent(m_display, m_window, KeyPressMask, &event))
        presses += event.xkey.keycode == keycode;
    return presses;
}
