/*
 * Works out the X screen number from DISPLAY, interns the selection name for that screen and asks
 * the server for its owner, all over the connection Qt already holds.
 */
#include "platform/desktop/CompositingManager.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// The screen DISPLAY names (":1.2" is screen 2), which is the one Qt opened; 0 when it names none.
int displayScreen() {
    const QByteArray display = qgetenv("DISPLAY");
    int screen = 0;
    int number = 0;
    char* host = nullptr;
    if (!xcb_parse_display(display.constData(), &host, &number, &screen))
        return 0;
    // xcb allocates the host string with malloc and leaves it to the caller to free.
    std::free(host);
    return screen;
}

} // namespace

std::optional<bool> compositingManagerRunning() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(displayScreen());
    // The 0 asks for the atom to be created if it does not exist yet, so the owner query below has
    // a valid atom and simply finds no owner.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
                              nullptr),
        &std::free);
    // A failed request on X11 answers false; the empty answer is kept for running without X11.
    if (!atom)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}
