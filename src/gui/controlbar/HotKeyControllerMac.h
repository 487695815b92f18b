#pragma once

#include <array>
#include <functional>
#include <memory>

class GlobalKeyGrabber;
class HotKeyData;

// The program's system-wide hot keys: a key registered under an id (0 to 12) with an owner and
// its pressed and released callbacks, which are called with the owner when the key goes down and
// up while another program has the focus. The main dialog commander makes the one controller;
// the main window and the control bar register and unregister their keys.
//
// A registration answers what the system answered: a key that names no key, an empty pressed
// callback, an id out of range or a key another program holds is refused with a log line, and the
// refusal is remembered per id for the preferences' warning. Callbacks run from a copy of their
// entry, so a callback may unregister keys, its own included.
//
// GUI thread only: the grabber reports there.
class HotKeyControllerMac {
public:
    using Callback = std::function<void(void*)>;
    static constexpr unsigned kIdCount = 13;

    // grabber null: the session's (GlobalKeyGrabber::create()).
    explicit HotKeyControllerMac(std::unique_ptr<GlobalKeyGrabber> grabber = nullptr);
    ~HotKeyControllerMac();
    HotKeyControllerMac(const HotKeyControllerMac&) = delete;
    HotKeyControllerMac& operator=(const HotKeyControllerMac&) = delete;

    // Registering an id again releases its previous key first.
    bool registerHotKey(void* owner, Callback pressed, const HotKeyData& key, unsigned id, Callback released = {});
    // False when the id holds no key (nothing is asked of the system then).
    bool unregisterHotKey(unsigned id);

    // True when the last registration of the id was refused by the system.
    bool isRefused(unsigned id) const { return id < kIdCount && m_refused[id]; }
    bool isRegistered(unsigned id) const { return id < kIdCount && m_registered[id]; }

    // The X modifier mask of Qt's modifier flags (Shift, Control = Ctrl, Alt, Meta = Super).
    static unsigned modifierMask(int qtModifiers);

private:
    struct Method {
        Callback pressed;
        Callback released;
        void* owner = nullptr;
    };

    void onKey(int id, bool pressed);

    std::unique_ptr<GlobalKeyGrabber> m_grabber;
    std::array<Method, kIdCount> m_methods{};
    std::array<bool, kIdCount> m_registered{};
    std::array<bool, kIdCount> m_refused{};
};
