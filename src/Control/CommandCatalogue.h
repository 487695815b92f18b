#pragma once

#include "Control/Command.h"
#include "Control/CommandPayloads.h"

// Every command class of the program, generated from the rows of CommandCatalogue.def. Each
// answers type() with its fixed id and typeStr() with its class name, and its execute() does
// nothing: the work is done by the handlers of the commanders it reaches.
#define OSTRIVANE_COMMAND(id, name, base)                                                                    \
    class name : public base, public CommandPayload<id> {                                                    \
    public:                                                                                                  \
        static constexpr int kTypeId = id;                                                                   \
        using CommandPayload<id>::CommandPayload;                                                            \
        void execute() override {}                                                                           \
        int type() const override { return id; }                                                             \
        const char* typeStr() const override { return #name; }                                               \
    };
#include "Control/CommandCatalogue.def"
