#pragma once

#include "Control/BroadcastErrorCode.h"

// What the root does about a broadcast's first error once the stop has finished.
enum class BroadcastErrorReaction {
    None,
    Message,
    Reconnect,
    // Reconnect during an automatic restart, a message otherwise.
    ReconnectWhileRestarting,
};

// The reaction and the fixed user text of one code, from one table. Codes without a row (0 and
// above 20) have no reaction. The frame-limit and preview-limit texts are built from settings, so
// their rows carry no text.
struct BroadcastErrorInfo {
    BroadcastErrorReaction reaction = BroadcastErrorReaction::None;
    const char* message = nullptr;
    bool largeBox = false;
};

BroadcastErrorInfo broadcastErrorInfo(int code);
// The codes after which a stop belongs to an automatic restart.
bool beginsAutomaticRestart(int code);
