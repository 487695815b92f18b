#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// System-wide key grabs: a key (an X keysym) with its modifier mask registered under an id, and
// the presses and releases of the grabbed keys reported with that id on the GUI thread.
//
// Modifier masks are X's: ShiftMask, ControlMask, Mod1Mask (Alt), Mod4Mask (Super). The lock
// modifiers (CapsLock, NumLock) never matter: a key fires in every state of them. A held key gives
// one press and one release, however often the keyboard repeats it.
//
// GUI thread only.
class GlobalKeyGrabber {
public:
    static constexpr unsigned kShift = 1u << 0;
    static constexpr unsigned kControl = 1u << 2;
    static constexpr unsigned kAlt = 1u << 3;
    static constexpr unsigned kSuper = 1u << 6;

    using KeyHandler = std::function<void(int id, bool pressed)>;

    virtual ~GlobalKeyGrabber() = default;

    // False when there is no display to grab on (no X server, or it was lost).
    virtual bool isAvailable() const = 0;
    // False when the server refused (another client holds the key), the key is not on the keyboard
    // or there is no display; nothing stays grabbed then.
    virtual bool grab(uint32_t keysym, unsigned modifiers, int id) = 0;
    // False when the id holds no grab.
    virtual bool ungrab(int id) = 0;

    void setKeyHandler(KeyHandler handler) { m_handler = std::move(handler); }

    // The grabber of this session: X through its own connection on $DISPLAY when the program runs
    // on X, otherwise one that grabs nothing (logged once).
    static std::unique_ptr<GlobalKeyGrabber> create();

protected:
    void report(int id, bool pressed) {
        if (m_handler)
            m_handler(id, pressed);
    }

private:
    KeyHandler m_handler;
};
