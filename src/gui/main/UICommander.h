#pragma once

#include "Control/CommandTarget.h"

// The root of the GUI: it owns the window commanders and shows or hides their windows. Not
// threaded; built, used and destroyed on the GUI thread, where every GUI command reaches it.
class UICommander : public CommandTarget {
public:
    UICommander(CommandTarget* parent, const char* name);
    ~UICommander() override;
};
