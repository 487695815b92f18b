#pragma once

#include "gui/widgets/HandledEvent.h"

// A widget event handler that counts how often it was called.
struct EventCounter : HandledEvent {
    int count = 0;
    void occured() override { ++count; }
};
