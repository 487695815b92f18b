#pragma once

#include "Control/CommandTarget.h"

#include <atomic>
#include <memory>

class MessageBoxCommander;

// The root of the GUI: it owns the window commanders and shows or hides their windows. Not
// threaded; built, used and destroyed on the GUI thread, where every GUI command reaches it.
// Until the windows exist it keeps the mask of the windows it was asked to show. Its first child is
// the MessageBoxCommander, which answers every message-box request of the program.
class UICommander : public CommandTarget {
public:
    UICommander(CommandTarget* parent, const char* name);
    ~UICommander() override;

    void execCommand(Command* command) override;
    void onShowWindowsCmd(Command* command);
    void onGetVisibleWindowsCmd(Command* command);

    MessageBoxCommander& messageBoxCommander() { return *m_messageBoxCommander; }

    // The GuiWindowMask of the windows shown now.
    int shownWindows() const { return m_shownWindows.load(); }

private:
    std::unique_ptr<MessageBoxCommander> m_messageBoxCommander;
    std::atomic<int> m_shownWindows{0};
};
