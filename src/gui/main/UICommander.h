#pragma once

#include "gui/main/WindowCommanderFactory.h"

#include "Control/CommandTarget.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AboutDialogCommander;
class AudioMixerCommander;
class BroadcastDialogCommander;
class ColorCorrectionWindowCommander;
class CroppingBoxCommander;
class DesktopHandler;
class DeviceConfigWndCommander;
class LoginCommander;
class MainDialogCommander;
class MemorySuggestionCommander;
class MessageBoxCommander;
class QualitySuggestionCommander;
class QWidget;
class SaveRecordingWindowCommander;
class SettingsCommander;
class UpdateBoxCommander;

// The root of the window commanders. It makes the fourteen (through the factory's slots, in their
// order) and registers them once all exist, so a command it passes on reaches them in that order;
// it shows and hides the top-level windows by GuiWindowMask (ShowWindowsCmd), reports the visible
// ones (GetVisibleWindowsCmd), picks the windows of a running broadcast (ShowBroadcastingUiCmd)
// and brings the last shown window back when the program is activated with nothing on screen.
// Every command, handled or not, then goes on to the children.
//
// A child that a slot built as some other commander has no window here: its bits are skipped with
// a log line. Teardown deletes the children in a fixed order: login, preferences, main dialog,
// message box, update box, cropping, device configuration, audio mixer, colour correction, control
// bar, the two hints, about, save recording.
//
// Threads: built, initialised and destroyed on the GUI thread; the window handlers run there.
// Commands it only passes on (the statistics notices, PreviewCmd) may come from any thread.
class UICommander : public CommandTarget {
public:
    using DesktopSource = std::function<std::shared_ptr<DesktopHandler>()>;
    static constexpr int kApplicationActivateType = 27;
    static constexpr int kStopRepaintTimerType = 55;
    static constexpr int kShowWaitingWndType = 118;

    UICommander(CommandTarget* parent, const char* name,
                WindowCommanderFactory::Slots commanders = WindowCommanderFactory::standard());
    ~UICommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    void onShowWindowsCmd(Command* command);
    void onGetVisibleWindowsCmd(Command* command);
    void onShowBroadcastingUiCmd(Command* command);
    void onApplicationActivateCmd(Command* command);
    void onShowWaitingWndCmd(Command* command);
    void onStartBroadcastCmd(Command* command);
    void onStopBroadcastCmd(Command* command);
    void onStartRepaintTimerCmd(Command*) {}
    void onStopRepaintTimerCmd(Command*) {}

    // Where the monitors come from when a window is centred; the screens Qt lists unless set.
    void setDesktopSource(DesktopSource source) { m_desktopSource = std::move(source); }

    // The children in registration order; a slot's child is at its slot's index.
    CommandTarget* windowCommander(int slot) const { return m_registered[size_t(slot)]; }
    // Null when the slot holds some other commander.
    MessageBoxCommander* messageBoxCommander() const { return m_messageBox; }
    UpdateBoxCommander* updateBoxCommander() const { return m_updateBox; }
    MainDialogCommander* mainDialogCommander() const { return m_mainDialog; }
    LoginCommander* loginCommander() const { return m_login; }
    SettingsCommander* settingsCommander() const { return m_settings; }
    BroadcastDialogCommander* controlBarCommander() const { return m_controlBar; }
    QualitySuggestionCommander* qualitySuggestionCommander() const { return m_qualitySuggestion; }
    MemorySuggestionCommander* memorySuggestionCommander() const { return m_memorySuggestion; }
    AboutDialogCommander* aboutDialogCommander() const { return m_about; }
    SaveRecordingWindowCommander* saveRecordingWindowCommander() const { return m_saveRecording; }

    // The single GuiWindowMask bit that the last ShowWindowsCmd showed last; 0 before any.
    int lastShownWindow() const { return m_lastShownWindow; }
    // The mask of the last ShowWindowsCmd; any thread.
    int shownWindows() const { return m_shownWindows.load(); }

private:
    void CreateChilds(WindowCommanderFactory::Slots& commanders);
    void hideWindows(int mask);
    void showWindows(int mask);
    // The window of a bit of 0x01 to 0x40 but 0x20; null when it does not exist.
    QWidget* windowOf(int bit) const;
    // Centres the window on the monitor nearest to the main window; it stays put without monitors.
    void centre(QWidget* window, DesktopHandler& desktop);
    void showMainWindow();
    void showSettingsWindow();

    // Owned, in teardown order.
    std::vector<std::unique_ptr<CommandTarget>> m_children;
    // In registration order.
    std::vector<CommandTarget*> m_registered;
    LoginCommander* m_login = nullptr;
    SettingsCommander* m_settings = nullptr;
    MainDialogCommander* m_mainDialog = nullptr;
    MessageBoxCommander* m_messageBox = nullptr;
    UpdateBoxCommander* m_updateBox = nullptr;
    CroppingBoxCommander* m_cropping = nullptr;
    DeviceConfigWndCommander* m_deviceConfig = nullptr;
    AudioMixerCommander* m_audioMixer = nullptr;
    ColorCorrectionWindowCommander* m_colorCorrection = nullptr;
    BroadcastDialogCommander* m_controlBar = nullptr;
    QualitySuggestionCommander* m_qualitySuggestion = nullptr;
    MemorySuggestionCommander* m_memorySuggestion = nullptr;
    AboutDialogCommander* m_about = nullptr;
    SaveRecordingWindowCommander* m_saveRecording = nullptr;

    DesktopSource m_desktopSource;
    // GUI thread only.
    int m_lastShownWindow = 0;
    std::atomic<int> m_shownWindows{0};
};
