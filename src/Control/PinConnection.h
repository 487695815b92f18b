#pragma once

class CommandTarget;
class PacketQueue;

// One connected output pin, owned by the sending commander.
struct PinConnection {
    CommandTarget* target = nullptr; // not owned
    int inputPin = 0;
    int outputPin = 0;
    // The target's queue for that input pin; null when the target has no thread of its own.
    PacketQueue* queue = nullptr;
};
