#include "platform/screen/XErrorTrap.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>

namespace {

// The registry outlives every static destructor on purpose: when the X server dies, the GUI's
// platform layer ends the program with exit() while our capture threads still call Xlib, and
// their lost connections reach onIoError below after static destruction has begun.
struct Registry {
    std::mutex mutex;
    std::map<Display*, XErrorTrap*> traps;
};
Registry& registry() {
    static Registry* const registered = new Registry;
    return *registered;
}
XErrorHandler g_previousHandler = nullptr;
XIOErrorHandler g_previousIoHandler = nullptr;

bool isTrapped(Display* display) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.traps.count(display) != 0;
}

// Xlib's own handler prints a line and exits; for our connections it only returns, and the
// display's exit handler below marks the trap.
int onIoError(Display* display) {
    if (isTrapped(display))
        return 0;
    return g_previousIoHandler ? g_previousIoHandler(display) : 0;
}

} // namespace

XErrorTrap::XErrorTrap(Display* display) : m_display(display) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_previousHandler = XSetErrorHandler(
            [](Display* d, XErrorEvent* e) { return XErrorTrap::onError(d, e); });
        g_previousIoHandler = XSetIOErrorHandler(&onIoError);
    });
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.traps[display] = this;
    }
    XSetIOErrorExitHandler(display, &XErrorTrap::onConnectionLost, this);
}

XErrorTrap::~XErrorTrap() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.traps.erase(m_display);
}

int XErrorTrap::onError(Display* display, void* event) {
    auto* error = static_cast<XErrorEvent*>(event);
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.traps.find(display);
        if (found != r.traps.end()) {
            found->second->m_lastError = error->error_code;
            return 0;
        }
    }
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

void XErrorTrap::onConnectionLost(Display*, void* trap) {
    // Returning leaves the display marked broken: every further call on it fails at once.
    static_cast<XErrorTrap*>(trap)->m_lost = true;
}
