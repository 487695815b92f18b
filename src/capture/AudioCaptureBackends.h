#pragma once

#include "capture/PulseAudioDeviceBackend.h"
#include "capture/PulseAudioDeviceListProvider.h"

// The audio back end the program registers while it runs: the system's PulseAudio inputs, as the
// streaming interface's audio back end, and the audio lists of the hot-plug watcher. Registered on
// construction, removed on destruction.
class AudioCaptureBackends {
public:
    AudioCaptureBackends();
    ~AudioCaptureBackends();
    AudioCaptureBackends(const AudioCaptureBackends&) = delete;
    AudioCaptureBackends& operator=(const AudioCaptureBackends&) = delete;

private:
    PulseAudioDeviceBackend m_pulse;
    PulseAudioDeviceListProvider m_lists{m_pulse};
};
