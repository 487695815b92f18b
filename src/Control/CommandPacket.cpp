/*
 * Builds a Packet of fixed kind and name around a code.
 */
#include "Control/CommandPacket.h"

CommandPacket::CommandPacket(int32_t code) : Packet(CommandPacketKind, "CommandPacket"), code(code) {}
