// The small actions of the tray menu, the application menu, the caption buttons and the main
// window's two global hot keys.

#include "gui/main/MainDialogCommander.h"

#include "gui/controlbar/HotKeyControllerMac.h"
#include "gui/main/GuiWindowMask.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/ApplicationWindows.h"
#include "gui/widgets/HotKeyData.h"
#include "gui/widgets/MenuAction.h"
#include "gui/widgets/MessageWindow.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/GuiThread.h"
#include "Control/RootServices.h"
#include "platform/desktop/GlobalKeyGrabber.h"
#include "platform/desktop/LoginItem.h"
#include "settings/QuorvinSettings.h"

#include <QCoreApplication>

namespace {

// Answers the tray and application menus, the caption buttons and the two global hot keys. Many of
// the handlers build a command on the stack and run it from the top of the tree; where an answer
// is needed, it is read from the command's own fields once runAtTop returns. The start hot key is
// state shared with the broadcast code: LoadHotkey registers it, while opening the preferences or
// going live releases it. The auto-login check mark is read back from LoginItem instead of being
// trusted to match the last click.
constexpr unsigned kStartHotKey = 1;
constexpr unsigned kMinimizeHotKey = 9;
// Positions in the stored shortcut list, not hot-key ids: the minimise key has id 9 but is read
// from entry 12. Changing the order of that list means changing these two as well.
constexpr size_t kStartEntry = 0;     // "SH_RECORD"
constexpr size_t kMinimizeEntry = 12; // "SH_MINIMIZE"

} // namespace

void MainDialogCommander::useKeyGrabber(std::unique_ptr<GlobalKeyGrabber> grabber) {
    m_keyGrabber = std::move(grabber);
}

// May be called again whenever the controls load, since each key is released before it is
// registered with the current setting. It does nothing until both the controller and the settings
// exist.
void MainDialogCommander::LoadHotkey() {
    RootServices* root = RootServices::of(this);
    if (!m_hotKeyController || !root || !root->settingsRoot())
        return;
    std::vector<settings::ShortCutParameters> keys = root->settingsRoot()->GetGlobal()->Shortcuts();
    // A shorter or empty stored list is padded with default entries, so the fixed indexes below
    // can be read as long as SHORTCUTS_COUNT is above 12.
    keys.resize(settings::GlobalSettings::SHORTCUTS_COUNT);
    using Member = void (MainDialogCommander::*)();
    // Each row ties an id to its stored entry and its callback. The callback gets its owner back
    // as void*, so the pointer registered must be a MainDialogCommander*; with several base
    // classes, a pointer to one of the bases could hold a different address.
    const struct {
        unsigned id;
        size_t entry;
        Member pressed;
    } own[] = {{kStartHotKey, kStartEntry, &MainDialogCommander::callbackHotkeyStartPressed},
               {kMinimizeHotKey, kMinimizeEntry, &MainDialogCommander::callbackMinimizePressed}};
    for (const auto& key : own) {
        // The start key stays released for the whole broadcast, also when the main window shows
        // while live; the main window's showing after the stop takes it again.
        if (key.id == kStartHotKey && broadcasting)
            continue;
        m_hotKeyController->unregisterHotKey(key.id);
        // A refusal (no such key, or another program holds it) is logged by the controller.
        m_hotKeyController->registerHotKey(
            this,
            [member = key.pressed](void* owner) { (static_cast<MainDialogCommander*>(owner)->*member)(); },
            HotKeyData(keys[key.entry]), key.id);
    }
}

// Shared by the minimise hot key and the menu's control-bar entry, so a change here affects both.
void MainDialogCommander::callbackMinimizePressed() {
    MinimizeButtonPressedCmd minimize;
    runAtTop(minimize);
}

void MainDialogCommander::onmenuShowControlBarOccured() {
    callbackMinimizePressed();
}

// Despite its name, the command sent here brings the program forward: it ends in
// onMinimizeAllWindowsCmd, which may restore the main window and then activates the application.
void MainDialogCommander::onmenuShowOstrivaneOccured() {
    MinimizeAllWindowsCmd show;
    runAtTop(show);
}

void MainDialogCommander::onmenuRefreshOccured() {
    DebugLog("Refresh interface");
    onmenuShowOstrivaneOccured();
    if (m_mainWindow)
        m_mainWindow->repaint();
}

// A main window that is already on screen is only activated. A hidden or minimised one is restored
// when no window reports itself visible, or when it is minimised and its own bit is in the mask.
// If only the bits of other windows are set, it is left as it is.
void MainDialogCommander::onMinimizeAllWindowsCmd(Command*) {
    assertOnGuiThread("MainDialogCommander::onMinimizeAllWindowsCmd");
    DebugLog("Menu show pressed");
    if (m_mainWindow && (m_mainWindow->isMinimized() || m_mainWindow->isHidden())) {
        GetVisibleWindowsCmd visible;
        runAtTop(visible);
        // With other windows up and the main window hidden (a broadcast's control bar), it stays
        // hidden.
        if (visible.windows == 0 || ((visible.windows & MAIN_WINDOW) && m_mainWindow->isMinimized()))
            m_mainWindow->showNormal();
    }
    activateApplication();
}

void MainDialogCommander::onmenuStopBroadcastOccured() {
    DebugLog("Menu stop pressed");
    StopBroadcastRequestCmd stop;
    runAtTop(stop);
}

void MainDialogCommander::onmainWindowCloseWhileLive() {
    DebugLog("MainDialogCommander: the main window was asked to close while live");
    if (!broadcasting)
        return;
    // The answer is read from this object after runAtTop returns. The broadcast may end by itself
    // while the question is open, so the flag is tested again; otherwise Yes would request a stop
    // for a broadcast that is already over.
    MessageBoxCmd ask(
        translate(QT_TRANSLATE_NOOP("GlobalCommander", "Stop broadcasting?")),
        translate(QT_TRANSLATE_NOOP("GlobalCommander",
                                    "Ostrivane stays open while you are live.||Stop the broadcast now?")),
        MessageBoxCmd::YesNo, false, 0);
    runAtTop(ask);
    if (ask.answer == int(MessageBoxAnswer::Yes) && broadcasting)
        onmenuStopBroadcastOccured();
}

void MainDialogCommander::onmenuAboutOccured() {
    AboutCmd about;
    about.referenceWidget = m_mainWindow.get();
    runAtTop(about);
}

// The buttons and the menu entry for the preferences all end here. The start key is released
// because its callback does not check for an open preferences window, so pressing that combination
// there would go live.
void MainDialogCommander::OpenPreferences() {
    assertOnGuiThread("MainDialogCommander::OpenPreferences");
    DebugLog("PREFERENCES");
    RootServices* root = RootServices::of(this);
    if (root && root->settingsRoot())
        root->settingsRoot()->Save();
    // Registered again when the main window's controls load.
    if (m_hotKeyController)
        m_hotKeyController->unregisterHotKey(kStartHotKey);
    ShowWindowsCmd preferences;
    preferences.windows = SETTINGS_WINDOW;
    runAtTop(preferences);
}

void MainDialogCommander::onbtnPreferencesClicked(bool) {
    OpenPreferences();
}

void MainDialogCommander::onbtnSettingsClicked(bool) {
    OpenPreferences();
}

void MainDialogCommander::onmenuPreferencesOccured() {
    OpenPreferences();
}

void MainDialogCommander::onmenuAutoLoginOccured() {
    if (!m_mainWindow || !m_mainWindow->actAutoLogin)
        return;
    // The mark is taken as the wanted state, and then overwritten with what LoginItem reports. If
    // the entry cannot be written, the mark therefore falls back to the real state instead of
    // showing a setting that was not made.
    const bool wanted = m_mainWindow->actAutoLogin->isChecked();
    if (!LoginItem::setLoginItem(wanted, QCoreApplication::applicationFilePath()))
        DebugLog("MainDialogCommander: the autostart entry %s cannot be written",
                 qPrintable(LoginItem::entryPath()));
    // The check mark says what the file says.
    m_mainWindow->actAutoLogin->setChecked(LoginItem::isLoginItem());
}

// Reads the state afresh, so a login entry changed outside the program shows correctly.
void MainDialogCommander::onmenuSelItemOccured() {
    if (m_mainWindow && m_mainWindow->actAutoLogin)
        m_mainWindow->actAutoLogin->setChecked(LoginItem::isLoginItem());
}

void MainDialogCommander::onbtnMinimizeClicked(bool) {
    DebugLog("Button minimize pressed");
    if (m_mainWindow)
        m_mainWindow->showMinimized();
}

// Only logs. Any state other than minimised is written as restored.
void MainDialogCommander::onmainWindowOccured() {
    if (!m_mainWindow)
        return;
    DebugLog(m_mainWindow->isMinimized() ? "Main window minimized" : "Main window restored");
}

void MainDialogCommander::onbtnOkMessageBoxClicked(bool) {
    onbtnCloseMessageBoxClicked(false);
}

// Ok and Close both end here, so the two buttons do not give different answers. With no message
// window open the reset does nothing.
void MainDialogCommander::onbtnCloseMessageBoxClicked(bool) {
    m_messageWindow.reset();
}
