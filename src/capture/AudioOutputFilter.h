#pragma once

#include <string>

// The system's default audio output and the speakers' audio. On this platform the speakers' audio
// is the default sink's monitor, so the default output is never switched: installing the filter
// remembers the default sink and answers whether its monitor can be captured; uninstalling forgets it.
// Device ids are PulseAudio indices, -1 for none. Any thread may call these; the remembered sink is
// locked.

// The index of the default sink; -1 when the server cannot be reached.
int GetStandardOutputAudioDeviceID();
// The index of the last source (input side) or sink (output side) named or described `name` exactly;
// the redirector's name on the input side answers the default sink's monitor. -1 when none.
int GetAudioDeviceId(const std::string& name, bool inputSide);
// Remembers the default sink (a second install keeps the first) and answers whether its monitor
// exists.
bool InstallAudioOutputFilter();
// Forgets the remembered default; callers may call it at any time, also from the crash path.
void UninstallAudioOutputFilter();
// The sink remembered by the last install; empty when none.
std::string RememberedStandardOutput();
