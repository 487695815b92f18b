/*
 * Picks the key grabber for the session: the XCB one when Qt runs on its xcb platform, DISPLAY is
 * set and the grabber reports itself available, otherwise one that refuses every grab. The result
 * is never null, so callers can use it directly.
 */
#include "platform/desktop/GlobalKeyGrabber.h"

#include "Control/DebugLog.h"
#include "platform/desktop/XcbKeyGrabber.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

// Where there is no X server: every grab is refused.
class NoKeyGrabber : public GlobalKeyGrabber {
public:
    bool isAvailable() const override { return false; }
    bool grab(uint32_t, unsigned, int) override { return false; }
    bool ungrab(int) override { return false; }
};

} // namespace

std::unique_ptr<GlobalKeyGrabber> GlobalKeyGrabber::create() {
    const bool onX = QGuiApplication::platformName() == QLatin1String("xcb");
    const char* display = std::getenv("DISPLAY");
    if (onX && display && *display) {
        auto grabber = std::make_unique<XcbKeyGrabber>();
        // An unavailable grabber is destroyed here and the refusing one is returned instead.
        if (grabber->isAvailable())
            return grabber;
    } else {
        DebugLog("HotKeys: the program does not run on an X server (platform \"%s\"), no hot keys",
                 QGuiApplication::platformName());
    }
    return std::make_unique<NoKeyGrabber>();
}
