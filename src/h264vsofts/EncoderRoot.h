#pragma once

#include <QString>

#include <memory>

class Command;
class CommandTarget;
class PacketMemoryAllocator;

namespace settings {
class QuorvinSettings;
}

// The ways of the encoders into the root of their tree (the commander at its top): commands run
// there synchronously, hand-overs to the GUI thread and the settings. A tree without a root that
// offers these services gets nothing done: commands are dropped, the settings are null.
namespace encoderroot {

// Runs the command on the root's execCommand, on the caller's thread; the command stays the caller's.
void execute(CommandTarget* node, Command& command);
// Hands the command to the GUI thread.
void post(CommandTarget* node, std::unique_ptr<Command> command);
settings::QuorvinSettings* settings(CommandTarget* node);
// The program's packet memory, which the encoded frames and the converted audio come from; null
// (each frame's own heap) when the root keeps none.
PacketMemoryAllocator* packetMemory(CommandTarget* node);
QString translate(CommandTarget* node, const char* text);

} // namespace encoderroot
