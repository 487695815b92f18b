/*
 * Looks up the root of a node's tree afresh on each call and forwards the request to it, so that
 * callers keep no pointer of their own to the root or its services.
 */
#include "h264vsofts/EncoderRoot.h"

#include "Control/Command.h"
#include "Control/CommandTarget.h"
#include "Control/RootServices.h"

namespace encoderroot {

void execute(CommandTarget* node, Command& command) {
    if (CommandTarget* top = RootServices::topOf(node))
        top->execCommand(&command);
}

// Without services the command is destroyed here unrun, as the parameter owns it.
void post(CommandTarget* node, std::unique_ptr<Command> command) {
    if (RootServices* services = RootServices::of(node))
        services->execCommandInQtThread(std::move(command));
}

settings::QuorvinSettings* settings(CommandTarget* node) {
    RootServices* services = RootServices::of(node);
    return services ? services->settingsRoot() : nullptr;
}

PacketMemoryAllocator* packetMemory(CommandTarget* node) {
    RootServices* services = RootServices::of(node);
    return services ? services->packetMemory() : nullptr;
}

// Falls back to the untranslated text, read as UTF-8.
QString translate(CommandTarget* node, const char* text) {
    RootServices* services = RootServices::of(node);
    return services ? services->translate(text) : QString::fromUtf8(text);
}

} // namespace encoderroot
