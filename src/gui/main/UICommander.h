#pragma once

#include "Control/CommandTarget.h"

#include <atomic>

// The root of the GUI: it owns the window commanders and shows or hides their windows. Not
// threaded; built, used and destroyed on the GUI thread, where every GUI command reaches it.
// Until the windows exist it keeps the mask of the windows it was asked to show.
class UICommander : public CommandTarget {
public:
    UICommander(CommandTarget* parent, const char* name);
    ~UICommander() override;

    void execCommand(Command* command) override;
    void onShowWindowsCmd(Command* command);

    // The GuiWindowMask of the windows shown now.
    int shownWindows() const { return m_shownWindows.load(); }

private:
    std::atomic<int> m_shownWindows{0};
};
