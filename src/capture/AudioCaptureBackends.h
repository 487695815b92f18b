#pragma once

#include "capture/PulseAudioDeviceBackend.h"

// The audio back end the program registers while it runs: the system's PulseAudio inputs, as the
// streaming interface's audio back end. Registered on construction, removed on destruction.
class AudioCaptureBackends {
public:
    AudioCaptureBackends();
    ~AudioCaptureBackends();
    AudioCaptureBackends(const AudioCaptureBackends&) = delete;
    AudioCaptureBackends& operator=(const AudioCaptureBackends&) = delete;

private:
    PulseAudioDeviceBackend m_pulse;
};
