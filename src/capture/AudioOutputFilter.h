#pragma once

// Gives the system's default audio output back when the program had redirected it. The program
// installs no redirection on this platform, so there is nothing to give back; callers may call it
// at any time.
void UninstallAudioOutputFilter();
