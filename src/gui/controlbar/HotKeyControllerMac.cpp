/*
 * Translates stored key data into a keysym and modifier mask, asks the grabber for that key, and
 * routes the grabber's reports back to the callbacks kept under the id. Three arrays indexed by id
 * carry the state, and an entry in m_methods counts only while m_registered is true for it. Every
 * path that takes an id checks it against kIdCount before indexing.
 */
#include "gui/controlbar/HotKeyControllerMac.h"

#include "Control/DebugLog.h"
#include "gui/widgets/HotKeyData.h"
#include "platform/desktop/GlobalKeyGrabber.h"
#include "platform/desktop/HotKeyCodes.h"

HotKeyControllerMac::HotKeyControllerMac(std::unique_ptr<GlobalKeyGrabber> grabber)
    : m_grabber(grabber ? std::move(grabber) : GlobalKeyGrabber::create()) {
    m_grabber->setKeyHandler([this](int id, bool pressed) { onKey(id, pressed); });
}

HotKeyControllerMac::~HotKeyControllerMac() {
    // Members are destroyed in reverse order, so the arrays onKey reads are gone before the
    // grabber is. Emptying the handler first keeps a late report out of them.
    m_grabber->setKeyHandler({});
}

// Maps flag by flag, so Shift+Ctrl gives kShift | kControl; a Qt flag outside these four, such as
// the keypad's, is dropped.
unsigned HotKeyControllerMac::modifierMask(int qtModifiers) {
    unsigned mask = 0;
    if (qtModifiers & Qt::ShiftModifier)
        mask |= GlobalKeyGrabber::kShift;
    if (qtModifiers & Qt::ControlModifier)
        mask |= GlobalKeyGrabber::kControl;
    if (qtModifiers & Qt::AltModifier)
        mask |= GlobalKeyGrabber::kAlt;
    if (qtModifiers & Qt::MetaModifier)
        mask |= GlobalKeyGrabber::kSuper;
    return mask;
}

// The arguments are checked before the id's earlier key is released: a call turned down for its
// id, callback or key code leaves that key working, while a failed grab leaves the id with no key.
bool HotKeyControllerMac::registerHotKey(void* owner, Callback pressed, const HotKeyData& key, unsigned id,
                                         Callback released) {
    const QString text = key.getVisStr();
    if (id >= kIdCount) {
        DebugLog("HotKeyController: hot key id %u is out of range, \"%s\" not registered", id, text);
        return false;
    }
    if (!pressed) {
        DebugLog("HotKeyController: hot key %u \"%s\" has no pressed callback, not registered", id, text);
        return false;
    }
    // Never a grab of any key: a stored value that names no key leaves the hot key inert.
    const uint32_t keysym = hotkeycodes::keysymFromCode(key.getKeyCode());
    if (key.getKeyCode() < 0 || keysym == 0) {
        DebugLog("HotKeyController: hot key %u has no key (code %d), not registered", id, key.getKeyCode());
        return false;
    }
    if (m_registered[id])
        unregisterHotKey(id);
    const bool granted = m_grabber->grab(keysym, modifierMask(key.getKeyModif().toInt()), int(id));
    // Set only when the grabber can work at all, so a session without key grabbing does not look
    // like a conflict with another program. A granted key clears it.
    m_refused[id] = !granted && m_grabber->isAvailable();
    if (!granted) {
        DebugLog("HotKeyController: the hot key \"%s\" (id %u) cannot be registered%s", text, id,
                 m_grabber->isAvailable() ? ": another program holds it" : "");
        return false;
    }
    m_registered[id] = true;
    m_methods[id] = Method{std::move(pressed), std::move(released), owner};
    return true;
}

bool HotKeyControllerMac::unregisterHotKey(unsigned id) {
    if (id >= kIdCount || !m_registered[id])
        return false;
    // The flag drops whatever ungrab answers. The callbacks stay stored, but onKey no longer
    // reaches them.
    m_registered[id] = false;
    return m_grabber->ungrab(int(id));
}

void HotKeyControllerMac::onKey(int id, bool pressed) {
    if (id < 0 || unsigned(id) >= kIdCount || !m_registered[unsigned(id)])
        return;
    // The copy also lets a callback register its own id again, which overwrites the entry whose
    // function is still running.
    const Method method = m_methods[unsigned(id)];
    if (pressed) {
        if (method.pressed)
            method.pressed(method.owner);
        return;
    }
    // A release needs an owner, a press does not. If the pressed callback unregistered the id, the
    // release is already dropped by the check at the top.
    if (method.released && method.owner)
        method.released(method.owner);
}
