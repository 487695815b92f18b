#pragma once

#include "Control/CommandTarget.h"

#include <memory>

class SettingsWindow;

// The commander of the preferences window (GuiWindowMask 0x10). initialize builds the window hidden
// and names this commander to the stress test (TestCmd, role 2); a QuitCmd closes it. Not threaded:
// built, used and destroyed on the GUI thread.
class SettingsCommander : public CommandTarget {
public:
    SettingsCommander(CommandTarget* parent, const char* name);
    ~SettingsCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // Fills the window's controls from the settings before the window shows.
    void LoadControls() {}
    // Null before initialize.
    SettingsWindow* settingsWindow() const { return m_window.get(); }

private:
    std::unique_ptr<SettingsWindow> m_window;
};
