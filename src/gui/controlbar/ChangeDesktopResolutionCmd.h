#pragma once

#include "Control/Command.h"

// A change of the desktop's screens (one added, removed, or changed in size or work area). The
// control-bar commander posts it to the GUI thread when QGuiApplication reports the change, and
// places the bar again when it comes back down the tree. No payload.
class ChangeDesktopResolutionCmd : public Command {
public:
    static constexpr int kTypeId = 47;
    void execute() override {}
    int type() const override { return kTypeId; }
    const char* typeStr() const override { return "ChangeDesktopResolutionCmd"; }
};
