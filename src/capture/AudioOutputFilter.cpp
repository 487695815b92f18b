#include "capture/AudioOutputFilter.h"

void UninstallAudioOutputFilter() {}
