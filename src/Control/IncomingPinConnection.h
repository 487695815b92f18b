#pragma once

#include "Control/PacketQueue.h"

#include <memory>

// One connected input pin of a threaded commander, owned by it: the pin's queue and how many
// output pins feed it. The queue goes when the last of them disconnects.
struct IncomingPinConnection {
    int inputPin = 0;
    std::unique_ptr<PacketQueue> queue;
    int connectionCount = 0;
};
