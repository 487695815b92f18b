// The broadcast's global hot keys: registration at each start and what each key does.

#include "gui/controlbar/BroadcastDialogCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/HotKeyData.h"
#include "settings/QuorvinSettings.h"

namespace {

// Shift, Control and Alt, as the settings store Qt's modifier flags.
constexpr uint32_t kDebugModifiers = 0x0E000000;
// 2 and 34 are the macOS virtual key codes of D and I. They name a key's place on the keyboard,
// not a character, so they can't be swapped for letter values.
constexpr int kDebugStatsKey = 2; // D
constexpr int kDebugInfoKey = 34; // I

} // namespace

// Sends a request command through the root and reads the answer from the same object, so the
// command must have run by the time execThroughRoot returns. The result can be null; setHotkeys
// and onStopBroadcastCmd both test it.
HotKeyControllerMac* BroadcastDialogCommander::hotKeyController() {
    GetHotKeysControllerCmd get;
    execThroughRoot(&get);
    return get.controller;
}

// Builds a table of the keys wanted for this broadcast, then walks it: drop the old registration
// of an id, skip it if no key is assigned, otherwise register it with its callbacks. Called from
// onStartBroadcastCmd once the previous broadcast is wound down. Without a controller or settings
// the broadcast simply runs without keys.
void BroadcastDialogCommander::setHotkeys() {
    HotKeyControllerMac* controller = hotKeyController();
    RootServices* services = RootServices::of(this);
    if (!controller || !services || !services->settingsRoot()) {
        DebugLog("BroadcastDialogCommander: no hot-key controller, the broadcast has no hot keys");
        return;
    }
    // A copy, so the debug entries written below never reach the settings. The resize pads a short
    // stored list, which keeps the fixed indexes, up to 15, inside the vector; SHORTCUTS_COUNT
    // must therefore stay above 15.
    std::vector<settings::ShortCutParameters> keys = services->settingsRoot()->GetGlobal()->Shortcuts();
    keys.resize(settings::GlobalSettings::SHORTCUTS_COUNT);
    using Member = void (BroadcastDialogCommander::*)();
    // id is the controller's number for the key, entry its index in the stored shortcuts, and the
    // two differ: Stop has id 2 but reads entry 1. A row carries either a member to call on the
    // owner or a free function, and the free function wins where set. A null released means that
    // letting go of the key does nothing.
    struct Key {
        unsigned id;
        size_t entry;
        Member pressed;
        Member released;
        void (*freePressed)(void*);
    };
    std::vector<Key> order = {{2, 1, &BroadcastDialogCommander::callbackHotkeyStopPressed, nullptr, nullptr},
                              {6, 8, &BroadcastDialogCommander::callbackHotkeyScreenPressed, nullptr, nullptr}};
    // Without a camera, ids 5, 7 and 8 stay out of the table. Any registration they had from an
    // earlier broadcast is already gone, since onStopBroadcastCmd drops them whether or not there
    // is a camera.
    if (services->cameraEnabled()) {
        order.push_back({5, 11, &BroadcastDialogCommander::callbackHotkeyCameraPressed, nullptr, nullptr});
        order.push_back({7, 9, &BroadcastDialogCommander::callbackHotkey2DMixPressed, nullptr, nullptr});
        order.push_back({8, 10, &BroadcastDialogCommander::callbackHotkey3DMixPressed, nullptr, nullptr});
    }
    // Zoom lasts as long as the key is held, so these two rows need a release callback as well.
    order.push_back({3, 2, &BroadcastDialogCommander::callbackHotkeyZoomInPressed,
                     &BroadcastDialogCommander::callbackHotkeyZoomInReleased, nullptr});
    order.push_back({4, 3, &BroadcastDialogCommander::callbackHotkeyZoomOutPressed,
                     &BroadcastDialogCommander::callbackHotkeyZoomOutReleased, nullptr});
    order.push_back({10, 13, &BroadcastDialogCommander::callbackHotkeyGreenBracketsPressed, nullptr, nullptr});
    order.push_back({11, 14, nullptr, nullptr, &BroadcastDialogCommander::callbackHotkeyDisplayDebugStatsPressed});
    order.push_back({12, 15, nullptr, nullptr, &BroadcastDialogCommander::callbackHotkeyDisplayDebugInfoPressed});

    for (const Key& key : order) {
        // The debug keys are fixed: whatever the settings hold in entries 14 and 15 is replaced in
        // the local copy.
        if (key.id == 11)
            keys[14] = {kDebugModifiers, kDebugStatsKey, kDebugModifiers, kDebugStatsKey};
        if (key.id == 12)
            keys[15] = {kDebugModifiers, kDebugInfoKey, kDebugModifiers, kDebugInfoKey};
        const HotKeyData data(keys[key.entry]);
        // Comes before the test for an assigned key, so a shortcut cleared since the last start
        // also loses its old registration. It also frees id 12, which the stop leaves registered.
        controller->unregisterHotKey(key.id);
        // No key assigned: nothing to grab (a -1 must never become a grab of every key).
        if (data.getKeyCode() < 0)
            continue;
        // The member pointer is captured by value because the callback outlives the table. The
        // callback casts its owner back to this class, so the owner given to registerHotKey must
        // be this object.
        HotKeyControllerMac::Callback pressed;
        if (key.freePressed)
            pressed = key.freePressed;
        else
            pressed = [member = key.pressed](void* owner) { (static_cast<BroadcastDialogCommander*>(owner)->*member)(); };
        HotKeyControllerMac::Callback released;
        if (key.released)
            released = [member = key.released](void* owner) {
                (static_cast<BroadcastDialogCommander*>(owner)->*member)();
            };
        if (!controller->registerHotKey(this, pressed, data, key.id, released))
            DebugLog("BroadcastDialogCommander: hot key %u (%s) refused, the broadcast goes on without it", key.id,
                     qPrintable(data.getVisStr()));
    }
}

void BroadcastDialogCommander::callbackHotkeyStopPressed() {
    SimulateButtonPress(ButtonStop);
}

void BroadcastDialogCommander::callbackHotkeyCameraPressed() {
    SimulateButtonPress(ButtonCamera);
}

void BroadcastDialogCommander::callbackHotkeyScreenPressed() {
    SimulateButtonPress(ButtonScreen);
}

void BroadcastDialogCommander::callbackHotkey2DMixPressed() {
    SimulateButtonPress(Button2DMix);
}

void BroadcastDialogCommander::callbackHotkey3DMixPressed() {
    SimulateButtonPress(Button3DMix);
}

// Does not go through SimulateButtonPress: a click is press and release in one, while the zoom has
// to run until the key comes up. The button's pressed look is therefore set by hand here and
// undone in the release callback.
void BroadcastDialogCommander::callbackHotkeyZoomInPressed() {
    SetButtonState(ButtonZoomIn, Button::StateDown);
    onBtnZoomInPressed();
}

void BroadcastDialogCommander::callbackHotkeyZoomInReleased() {
    SetButtonState(ButtonZoomIn, Button::StateNormal);
    onBtnZoomInReleased();
}

void BroadcastDialogCommander::callbackHotkeyZoomOutPressed() {
    SetButtonState(ButtonZoomOut, Button::StateDown);
    onBtnZoomOutPressed();
}

void BroadcastDialogCommander::callbackHotkeyZoomOutReleased() {
    SetButtonState(ButtonZoomOut, Button::StateNormal);
    onBtnZoomOutReleased();
}

void BroadcastDialogCommander::callbackHotkeyGreenBracketsPressed() {
    CornerWindowsContainerShowRevert();
}

void BroadcastDialogCommander::callbackHotkeyMinimizePressed(void* owner) {
    static_cast<BroadcastDialogCommander*>(owner)->SimulateButtonPress(ButtonMinimize);
}

void BroadcastDialogCommander::callbackHotkeyDisplayDebugStatsPressed(void* owner) {
    toggleDebug(owner, "display_debug_stats", "Display stats ON", "Display stats OFF", true);
}

void BroadcastDialogCommander::callbackHotkeyDisplayDebugInfoPressed(void* owner) {
    toggleDebug(owner, "display_debug_info", "Display info ON", "Display info OFF", false);
}

// Flips a stored flag, then tells the Qt thread. With nothing stored the flag reads false, so the
// first press stores true, logs the ON text and sends show = true. onStartBroadcastCmd reads
// display_debug_stats again, so the statistics come back with the next broadcast.
void BroadcastDialogCommander::toggleDebug(void* owner, const char* key, const char* on, const char* off,
                                           bool stats) {
    RootServices* services = RootServices::of(static_cast<BroadcastDialogCommander*>(owner));
    if (!services || !services->settingsRoot())
        return;
    auto global = services->settingsRoot()->GetGlobal();
    const bool shown = !global->GetItemValue<bool>(key, false);
    global->SetItemValue(key, settings::XmlValue(shown));
    DebugLog("%s", shown ? on : off);
    if (stats) {
        // The command is handed over by ownership, so show has to be set before the move and the
        // pointer is empty afterwards.
        auto command = std::make_unique<DisplayDebugStatsCmd>();
        command->show = shown;
        services->execCommandInQtThread(std::move(command));
    } else {
        auto command = std::make_unique<DisplayDebugInfoCmd>();
        command->show = shown;
        services->execCommandInQtThread(std::move(command));
    }
}
