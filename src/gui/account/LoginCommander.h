#pragma once

#include "Control/CommandTarget.h"

#include <memory>

class LoginWindow;

// The commander of the login window (GuiWindowMask 0x02). initialize builds the window hidden; the
// GUI root centres and shows it; a QuitCmd hides it. Not threaded: built, used and destroyed on the
// GUI thread.
class LoginCommander : public CommandTarget {
public:
    LoginCommander(CommandTarget* parent, const char* name);
    ~LoginCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;

    // Fills the window's fields from the stored account before the window shows.
    void LoadControls() {}
    // Null before initialize.
    LoginWindow* loginWindow() const { return m_window.get(); }

private:
    std::unique_ptr<LoginWindow> m_window;
};
