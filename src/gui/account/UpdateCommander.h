#pragma once

#include "Control/CommandTarget.h"

// The update check and installation. Not threaded; built, used and destroyed on the GUI thread.
class UpdateCommander : public CommandTarget {
public:
    UpdateCommander(CommandTarget* parent, const char* name);
    ~UpdateCommander() override;
};
