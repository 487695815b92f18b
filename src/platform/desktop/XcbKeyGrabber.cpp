/*
 * Grabs hot keys on the X root window and reports their presses and releases by id. The
 * constructor connects, reads the keyboard mapping and hooks the connection's socket into Qt's
 * event loop; grab and ungrab then maintain m_grabs, and readEvents drains the socket, drops
 * auto-repeat pairs and passes the rest to handle. m_down maps each held keycode to the id it was
 * reported under, which pairs a release with its press. Once the connection fails, isAvailable
 * turns false and grabs are refused.
 */
#include "platform/desktop/XcbKeyGrabber.h"

#include "Control/DebugLog.h"

#include <QSocketNotifier>

#include <X11/keysym.h>
#include <xcb/xcb.h>
// The XKB header names a member `explicit`, a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

#include <poll.h>

namespace {

constexpr unsigned kLockMask = XCB_MOD_MASK_LOCK;
// Without detectable auto-repeat: how long a read that ends with the release of a held key waits
// for the repeat's press behind it.
constexpr int kRepeatPressWaitMs = 20;

// xcb allocates replies, events and errors with malloc, so they must go to free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

} // namespace

XcbKeyGrabber::XcbKeyGrabber(const std::string& displayName) {
    int screenNumber = 0;
    m_connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        DebugLog("HotKeys: cannot connect to the X server \"%s\", no hot keys",
                 displayName.empty() ? std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")
                                     : displayName);
        // xcb_connect returns an object even on failure, and it still has to be released. The null
        // pointer left behind is what isAvailable and the destructor test.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // xcb took the screen number from the display name: ":0.1" gives 1, so one step leads to that
    // screen's root window.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    readKeyboard();
    m_detectableRepeat = enableDetectableAutoRepeat();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

XcbKeyGrabber::~XcbKeyGrabber() {
    // The notifier goes first, because disconnecting closes the descriptor it watches.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XcbKeyGrabber::isAvailable() const {
    return m_connection && !xcb_connection_has_error(m_connection);
}

bool XcbKeyGrabber::enableDetectableAutoRepeat() {
    // This reply belongs to xcb's own cache and must not be freed, unlike the ones held in Reply.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(m_connection, &xcb_xkb_id);
    bool enabled = false;
    if (xkb && xkb->present) {
        // The server refuses other XKB requests from a client that has not announced itself with
        // UseExtension.
        Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
            m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
            nullptr));
        if (use && use->supported) {
            const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
            Reply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
                m_connection,
                xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
                nullptr));
            // The reply carries the flags now in force, so it shows whether the request took
            // effect.
            enabled = flags && (flags->value & flag) != 0;
        }
    }
    if (!enabled)
        DebugLog("HotKeys: the X server has no detectable auto-repeat, repeats are told by their timing");
    return enabled;
}

void XcbKeyGrabber::readKeyboard() {
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_minKeycode = setup->min_keycode;
    // Keycodes lie within 8 to 255, so the count is at most 248 and fits the byte.
    const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr));
    if (mapping) {
        m_keysymsPerKeycode = mapping->keysyms_per_keycode;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        m_keysyms.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
    }
    // NumLock's modifier: the modifier row that holds a keycode of XK_Num_Lock (usually Mod2).
    const uint8_t numLock = keycodeOf(XK_Num_Lock);
    Reply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    // Unused slots of the modifier mapping hold 0, so a keyboard without NumLock would match them
    // if 0 were let through.
    if (modifiers && numLock) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        const int perModifier = modifiers->keycodes_per_modifier;
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < perModifier; ++i) {
                if (codes[row * perModifier + i] == numLock)
                    m_numLockMask = 1u << row;
            }
        }
    }
}

uint8_t XcbKeyGrabber::keycodeOf(uint32_t keysym) const {
    if (m_keysymsPerKeycode <= 0)
        return 0;
    for (size_t i = 0; i < m_keysyms.size(); ++i) {
        if (m_keysyms[i] == keysym)
            return uint8_t(m_minKeycode + i / size_t(m_keysymsPerKeycode));
    }
    return 0;
}

bool XcbKeyGrabber::grab(uint32_t keysym, unsigned modifiers, int id) {
    if (!isAvailable())
        return false;
    const uint8_t keycode = keycodeOf(keysym);
    // 0 must not reach the grab request, where it means any key.
    if (!keycode) {
        DebugLog("HotKeys: keysym 0x%x is not on the keyboard", unsigned(keysym));
        return false;
    }
    if (m_grabs.count(id))
        ungrab(id);
    // X matches the modifier state exactly, so CapsLock and NumLock each double the combinations.
    // For Control (4) with NumLock on Mod2 (16) the grabs are 4, 6, 20 and 22.
    const unsigned locks[] = {0, kLockMask, m_numLockMask, kLockMask | m_numLockMask};
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, uint16_t(modifiers | locks[i]), keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool granted = true;
    // All four requests are sent before the first check waits for the server. An error here
    // usually means that another client holds the key.
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    const Grab grabbed{keycode, modifiers};
    if (!granted || !isAvailable()) {
        // A partial grab would steal the key in some lock states only.
        ungrabKey(grabbed);
        return false;
    }
    m_grabs[id] = grabbed;
    return true;
}

void XcbKeyGrabber::ungrabKey(const Grab& grab) {
    const unsigned locks[] = {0, kLockMask, m_numLockMask, kLockMask | m_numLockMask};
    for (unsigned lock : locks)
        xcb_ungrab_key(m_connection, grab.keycode, m_root, uint16_t(grab.modifiers | lock));
    // xcb buffers requests; without the flush the key could stay grabbed until something else is
    // sent.
    xcb_flush(m_connection);
}

bool XcbKeyGrabber::ungrab(int id) {
    auto found = m_grabs.find(id);
    if (found == m_grabs.end())
        return false;
    const Grab grab = found->second;
    m_grabs.erase(found);
    // A key held at this moment is forgotten as well, so its later release is not reported for an
    // id that is gone.
    for (auto it = m_down.begin(); it != m_down.end();)
        it = it->second == id ? m_down.erase(it) : std::next(it);
    if (!isAvailable())
        return false;
    ungrabKey(grab);
    return true;
}

void XcbKeyGrabber::readEvents() {
    if (!m_connection)
        return;
    // The whole batch first: a repeat's release and press arrive together and are judged as a pair.
    std::vector<std::unique_ptr<xcb_generic_event_t, FreeReply>> batch;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
        batch.emplace_back(event);
    // Without detectable auto-repeat the server sends a repeat's release and press together, but a
    // read can fall between them: when the batch ends with the release of a key that is down, its
    // press may be on the way. With it, a held key sends presses only, and those of a key already
    // down are dropped.
    if (!m_detectableRepeat && !batch.empty() && (batch.back()->response_type & 0x7F) == XCB_KEY_RELEASE &&
        m_down.count(reinterpret_cast<const xcb_key_release_event_t*>(batch.back().get())->detail)) {
        pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        if (::poll(&readable, 1, kRepeatPressWaitMs) > 0) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
                batch.emplace_back(event);
        }
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        const xcb_generic_event_t* next = i + 1 < batch.size() ? batch[i + 1].get() : nullptr;
        const uint8_t type = batch[i]->response_type & 0x7F;
        if (type == XCB_KEY_RELEASE && next && (next->response_type & 0x7F) == XCB_KEY_PRESS) {
            const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(batch[i].get());
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(next);
            // A release and press of one key with the same server time are a repeat; a finger
            // lifting and pressing again gives different times. The loop's own step then passes
            // the second half.
            if (release->detail == press->detail && release->time == press->time) {
                ++i; // the keyboard's repeat: neither half counts
                continue;
            }
        }
        handle(batch[i].get());
    }
    if (xcb_connection_has_error(m_connection))
        connectionLost();
}

void XcbKeyGrabber::handle(const void* generic) {
    const auto* event = static_cast<const xcb_generic_event_t*>(generic);
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_PRESS) {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (m_down.count(press->detail))
            return;
        // Drops the lock bits and, with 0xFF, the mouse buttons in the upper byte. Control with
        // NumLock on Mod2 arrives as 0x14 and becomes 0x04, the value grab stored.
        const unsigned held = press->state & ~(kLockMask | m_numLockMask) & 0xFF;
        for (const auto& [id, grab] : m_grabs) {
            if (grab.keycode == press->detail && grab.modifiers == held) {
                // The key is marked down before the report, and the walk over m_grabs ends right
                // after it, so a change to the map during the report does not disturb the loop.
                m_down[press->detail] = id;
                report(id, true);
                return;
            }
        }
        return;
    }
    if (type == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        // The release is matched by keycode alone: the user may let go of Control before the key,
        // and the state would no longer equal the grab's modifiers.
        auto found = m_down.find(release->detail);
        if (found == m_down.end())
            return;
        const int id = found->second;
        m_down.erase(found);
        report(id, false);
    }
}

void XcbKeyGrabber::connectionLost() {
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_grabs.clear();
    m_down.clear();
    if (!m_lostLogged) {
        m_lostLogged = true;
        DebugLog("HotKeys: the connection to the X server was lost, hot keys are off");
    }
}
