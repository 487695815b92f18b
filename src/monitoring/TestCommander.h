#pragma once

#include "Control/CommandTarget.h"

// The GUI stress test of the debug tools. Not threaded; built, used and destroyed on the GUI
// thread. It takes part in the tree only, with no pins.
class TestCommander : public CommandTarget {
public:
    TestCommander(CommandTarget* parent, const char* name);
    ~TestCommander() override;
};
