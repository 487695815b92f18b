#pragma once

class Packet;

// The buffer of `packet` for a stage about to write into it in place. A shared buffer
// (Packet::sharesBuffer) is read-only for every holder: another one may be reading it on another
// thread, so a stage gives the packet a buffer of its own before it writes. Debug and test builds
// stop the program here when the buffer is shared.
char* writableData(Packet& packet);
// Whether this build checks that (debug builds, and test builds whatever NDEBUG says).
bool packetWritesChecked();
