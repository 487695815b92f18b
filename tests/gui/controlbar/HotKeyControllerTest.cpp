/*
 * Drives the hot key controller with a fake key grabber, so no real key is taken from the system.
 * The controller owns the fake, while the fixture keeps a raw pointer to it for sending presses
 * and releases. The fake writes each grab and ungrab request into the fixture's `calls` list. A
 * test registers keys, compares that list in order with what it expects, then sends key events and
 * watches which callbacks run.
 */
#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/widgets/HotKeyData.h"
#include "platform/desktop/GlobalKeyGrabber.h"

#include "Control/LogCapture.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct Call {
    char op; // 'g' grab, 'u' ungrab
    uint32_t keysym;
    unsigned modifiers;
    int id;
    // Compares field by field, which lets EXPECT_EQ match whole vectors: the number and order of
    // requests count as well as their contents.
    bool operator==(const Call&) const = default;
};

// Records what the controller asks of the system; keysyms in `refused` are held by another program.
class FakeGrabber : public GlobalKeyGrabber {
public:
    // The list is held by reference, so it must outlive the grabber.
    FakeGrabber(std::vector<Call>& calls, std::set<uint32_t> refused) : m_calls(calls), m_refused(std::move(refused)) {}
    bool isAvailable() const override { return true; }
    bool grab(uint32_t keysym, unsigned modifiers, int id) override {
        m_calls.push_back({'g', keysym, modifiers, id});
        return !m_refused.count(keysym);
    }
    bool ungrab(int id) override {
        // An ungrab names only an id, so keysym and modifiers are recorded as 0 and expected
        // entries must have them so too.
        m_calls.push_back({'u', 0, 0, id});
        return true;
    }
    void key(int id, bool pressed) { report(id, pressed); }

private:
    std::vector<Call>& m_calls;
    std::set<uint32_t> m_refused;
};

// Key codes as the controller takes them; the tests expect 2 to be grabbed as XK_d and 96 as
// XK_F5.
constexpr int kCodeD = 2;
constexpr int kCodeF5 = 96;

class HotKeyControllerTest : public ::testing::Test {
protected:
    HotKeyControllerTest() {
        auto fake = std::make_unique<FakeGrabber>(calls, std::set<uint32_t>{XK_q});
        // The pointer has to be taken before the move below, which leaves `fake` empty.
        grabber = fake.get();
        controller = std::make_unique<HotKeyControllerMac>(std::move(fake));
    }
    static HotKeyData key(int code, Qt::KeyboardModifiers modifiers) { return HotKeyData(code, modifiers, -1, {}); }

    LogCapture log;
    // Declared before `controller` and so destroyed after it: the fake's reference stays valid
    // while the controller goes down.
    std::vector<Call> calls;
    FakeGrabber* grabber = nullptr;
    std::unique_ptr<HotKeyControllerMac> controller;
    // Only the address matters: it is the owner pointer that callbacks get back.
    int owner = 0;
};

TEST_F(HotKeyControllerTest, RegistrationAnswersWhatTheSystemAnswered) {
    const Qt::KeyboardModifiers all =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    struct Case {
        const char* name;
        int code;
        Qt::KeyboardModifiers modifiers;
        unsigned id;
        bool withPressed;
        bool answer;
        // An empty list means the request is turned down before the system is asked. Modifiers are
        // X11 masks: Shift 1, Control 4, Alt 8 and Meta 64.
        std::vector<Call> asked;
    } cases[] = {
        {"Shift+Ctrl", kCodeF5, Qt::ShiftModifier | Qt::ControlModifier, 1, true, true, {{'g', XK_F5, 1 | 4, 1}}},
        {"all four modifiers", kCodeD, all, 2, true, true, {{'g', XK_d, 1 | 4 | 8 | 64, 2}}},
        {"no key", -1, Qt::ControlModifier, 3, true, false, {}},
        {"a code the table lacks", 10, Qt::ShiftModifier, 3, true, false, {}},
        {"id out of range", kCodeD, Qt::ShiftModifier, 13, true, false, {}},
        {"no pressed callback", kCodeD, Qt::ShiftModifier, 4, false, false, {}},
        {"held by another program", 12, Qt::AltModifier, 5, true, false, {{'g', XK_q, 8, 5}}},
    };
    // One controller serves all rows, so ids 1 and 2 stay registered. Rows that must fail use
    // other ids, otherwise isRegistered would report the earlier success.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Left empty when the row has no pressed callback, which must make the registration fail.
        HotKeyControllerMac::Callback pressed;
        if (c.withPressed)
            pressed = [](void*) {};
        EXPECT_EQ(controller->registerHotKey(&owner, pressed, key(c.code, c.modifiers), c.id), c.answer);
        EXPECT_EQ(calls, c.asked);
        EXPECT_EQ(controller->isRegistered(c.id), c.answer);
    }
    EXPECT_TRUE(controller->isRefused(5));
    EXPECT_FALSE(controller->isRefused(1));
    const std::string text = HotKeyData::getVisStr(12, Qt::AltModifier).toStdString();
    bool logged = false;
    for (const std::string& line : log.messages())
        logged = logged || line.find("\"" + text + "\" (id 5) cannot be registered: another program holds it") !=
                               std::string::npos;
    EXPECT_TRUE(logged) << text;
}

TEST_F(HotKeyControllerTest, RegisteringAnIdAgainReplacesItsKeyAndCallbacks) {
    std::vector<std::string> seen;
    ASSERT_TRUE(controller->registerHotKey(&owner, [&](void*) { seen.push_back("first"); }, key(kCodeD, Qt::ShiftModifier), 7));
    ASSERT_TRUE(controller->registerHotKey(&owner, [&](void*) { seen.push_back("second"); }, key(kCodeF5, {}), 7,
                                           [&](void* o) { seen.push_back(o == &owner ? "up" : "?"); }));
    // The old grab goes before the new one is asked for. Both carry id 7, so an ungrab sent
    // afterwards could not say which of them it meant.
    EXPECT_EQ(calls, (std::vector<Call>{{'g', XK_d, 1, 7}, {'u', 0, 0, 7}, {'g', XK_F5, 0, 7}}));
    grabber->key(7, true);
    grabber->key(7, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"second", "up"}));
}

TEST_F(HotKeyControllerTest, CallbacksMayUnregisterTheirOwnKey) {
    int presses = 0;
    ASSERT_TRUE(controller->registerHotKey(
        &owner,
        [&](void*) {
            ++presses;
            EXPECT_TRUE(controller->unregisterHotKey(9));
        },
        key(kCodeD, Qt::ControlModifier), 9, [&](void*) { ADD_FAILURE() << "release after unregister"; }));
    // The callback removes its own registration while it is still running. The release and the
    // second press then find nothing under id 9, so the count stays at 1.
    grabber->key(9, true);
    grabber->key(9, false);
    grabber->key(9, true);
    EXPECT_EQ(presses, 1);
    calls.clear();
    EXPECT_FALSE(controller->unregisterHotKey(9)) << "no grab any more";
    EXPECT_FALSE(controller->unregisterHotKey(13));
    EXPECT_TRUE(calls.empty()) << "nothing asked of the system";
}

TEST_F(HotKeyControllerTest, ReleaseNeedsItsCallbackAndAnOwner) {
    int presses = 0;
    int releases = 0;
    ASSERT_TRUE(controller->registerHotKey(&owner, [&](void*) { ++presses; }, key(kCodeD, {}), 0));
    ASSERT_TRUE(controller->registerHotKey(nullptr, [&](void*) { ++presses; }, key(kCodeF5, {}), 1,
                                           [&](void*) { ++releases; }));
    // Id 0 has an owner but no release callback, id 1 a release callback but a null owner. Both
    // presses arrive, neither release does.
    for (int id : {0, 1}) {
        grabber->key(id, true);
        grabber->key(id, false);
    }
    grabber->key(12, true); // an id nobody registered
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(releases, 0);
}

} // namespace
