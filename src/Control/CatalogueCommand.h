#pragma once

// Payload and answer fields of the catalogue command with type id `Id`. A command without
// fields uses this empty primary template; the others are specialised in CommandPayloads.h.
template <int Id> struct CommandPayload {};
