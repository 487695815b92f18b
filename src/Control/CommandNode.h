#pragma once

#include "Control/Command.h"

#include <memory>

// One scheduled command: when it is due next and how often it repeats. The node owns its command.
struct CommandNode {
    double period = 0; // ms; 0 or less makes a one-shot command
    double nextDue = 0;
    double firstDue = 0;
    std::unique_ptr<Command> command;
    int id = 0;
};
