#pragma once

#include "Control/IncomingPinConnection.h"
#include "Control/PacketQueue.h"
#include "Control/ThreadWrapperCommander.h"
#include "support/Becomes.h"

// True once every thread wrapper in the sub-tree of `top` has taken all that waits at its inputs,
// false after timeoutMs. A stop sent then follows everything sent before it, as at the end of a
// broadcast whose media have passed: a stop overtakes the media still queued in a wrapper, and the
// last one deletes them.
inline bool queuesTaken(CommandTarget& top, int timeoutMs = 60000) {
    const auto allTaken = [](auto& self, CommandTarget& node) -> bool {
        if (auto* wrapper = dynamic_cast<ThreadWrapperCommander*>(&node)) {
            for (const int pin : {0, 1}) {
                IncomingPinConnection* input = wrapper->findIncomingConnectionById(pin);
                if (input && !input->queue->Empty())
                    return false;
            }
        }
        for (int index = 0; index < node.childCount(); ++index) {
            CommandTarget* child = node.child(index);
            if (child && child != &node && !self(self, *child))
                return false;
        }
        return true;
    };
    return becomes([&] { return allTaken(allTaken, top); }, timeoutMs);
}
