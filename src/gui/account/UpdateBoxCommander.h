#pragma once

#include "Control/CommandTarget.h"

class QWidget;

// The commander of the update box (GuiWindowMask 0x100), which exists only while an update is
// offered. Not threaded: built, used and destroyed on the GUI thread.
class UpdateBoxCommander : public CommandTarget {
public:
    UpdateBoxCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

    // The open update box; null while none is offered.
    virtual QWidget* updateWindow() const { return nullptr; }
};
