#pragma once

#include "capture/PulseAudioDeviceBackend.h"
#include "capture/PulseAudioDeviceListProvider.h"
#include "capture/ToneAudioDeviceBackend.h"

#include "Control/AudioDeviceEntry.h"

#include <optional>
#include <string>
#include <vector>

// The audio back end the program registers while it runs, as the streaming interface's audio back
// end: the system's PulseAudio inputs, with the hot-plug watcher's audio lists, or the simulated
// tone source (the program's choice when no audio server answers at start). Registered on
// construction, removed on destruction.
class AudioCaptureBackends {
public:
    explicit AudioCaptureBackends(bool toneSource = false);
    // Whether a PulseAudio server answers now (waits at most the connection's time-out).
    static bool serverAnswers();
    bool toneSourceStandsIn() const { return m_registered == &m_tone; }
    // The tone source as the audio grabber lists a system input (type 101), keyed the way its
    // recorder opens it: "ostrivane-tone|Ostrivane Tone Source".
    static void AppendToneInput(std::vector<AudioDeviceEntry>& list);
    ~AudioCaptureBackends();
    AudioCaptureBackends(const AudioCaptureBackends&) = delete;
    AudioCaptureBackends& operator=(const AudioCaptureBackends&) = delete;

private:
    PulseAudioDeviceBackend m_pulse;
    ToneAudioDeviceBackend m_tone;
    DeviceBackend* m_registered = nullptr;
    std::optional<PulseAudioDeviceListProvider> m_lists; // with PulseAudio only
};
