#pragma once

#include "capture/PulseAudioDeviceBackend.h"
#include "capture/ToneAudioDeviceBackend.h"

// The audio back end the program registers while it runs, as the streaming interface's audio back
// end: the system's PulseAudio inputs, or the simulated tone source (the program's choice when no
// audio server answers at start). Registered on construction, removed on destruction.
class AudioCaptureBackends {
public:
    explicit AudioCaptureBackends(bool toneSource = false);
    // Whether a PulseAudio server answers now (waits at most the connection's time-out).
    static bool serverAnswers();
    ~AudioCaptureBackends();
    AudioCaptureBackends(const AudioCaptureBackends&) = delete;
    AudioCaptureBackends& operator=(const AudioCaptureBackends&) = delete;

private:
    PulseAudioDeviceBackend m_pulse;
    ToneAudioDeviceBackend m_tone;
    DeviceBackend* m_registered = nullptr;
};
