#pragma once

#include "platform/desktop/GlobalKeyGrabber.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

// Key grabs on the root window of an X server, through an xcb connection of its own (so no
// process-wide Xlib handler is touched), read by a socket notifier on the GUI thread.
//
// Each key is grabbed four times, with and without CapsLock and NumLock's modifier. The server's
// answer to each grab is checked, so a key another client holds answers false. Releases are matched
// by keycode, since the modifiers may go up first. The connection asks XKB for detectable
// auto-repeat, so a held key sends repeated presses but no release until it goes up; a press of a
// key already down is dropped. On a server without XKB a release followed by a press of the same
// key at the same server time is taken as the keyboard's repeat and dropped too.
// A lost connection disables every key, with one log line.
class XcbKeyGrabber : public GlobalKeyGrabber {
public:
    // displayName empty: $DISPLAY. isAvailable() tells whether the connection came up.
    explicit XcbKeyGrabber(const std::string& displayName = {});
    ~XcbKeyGrabber() override;

    bool isAvailable() const override;
    bool grab(uint32_t keysym, unsigned modifiers, int id) override;
    bool ungrab(int id) override;

    // Reads and handles what the server sent; the notifier calls it, tests may too.
    void readEvents();

private:
    struct Grab {
        uint8_t keycode;
        unsigned modifiers;
    };

    void readKeyboard();
    // Asks the server to send no release for a key the keyboard repeats; false when it cannot.
    bool enableDetectableAutoRepeat();
    uint8_t keycodeOf(uint32_t keysym) const;
    void ungrabKey(const Grab& grab);
    // One event of the server (an xcb_generic_event_t).
    void handle(const void* event);
    void connectionLost();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    uint8_t m_minKeycode = 0;
    int m_keysymsPerKeycode = 0;
    std::vector<uint32_t> m_keysyms;
    unsigned m_numLockMask = 0;
    std::map<int, Grab> m_grabs;
    std::map<uint8_t, int> m_down; // keycode -> id pressed
    bool m_lostLogged = false;
    bool m_detectableRepeat = false;
};
