/*
 * Chooses between the PulseAudio back end and the tone source, registers the choice for the
 * streaming interface and withdraws it on destruction. The lists provider is made only with
 * PulseAudio.
 */
#include "capture/AudioCaptureBackends.h"

#include "Control/DebugLog.h"
#include "platform/audiodevices/PulseConnection.h"

AudioCaptureBackends::AudioCaptureBackends(bool toneSource) {
    m_registered = toneSource ? static_cast<DeviceBackend*>(&m_tone) : &m_pulse;
    if (toneSource)
        DebugLog("AudioCaptureBackends: the simulated tone source stands in for an audio server");
    else
        m_lists.emplace(m_pulse);
    RegisterAudioDeviceBackend(kStreamingInterface, m_registered);
}

bool AudioCaptureBackends::serverAnswers() {
    // A server with no sources still counts as answering; only a missing result means no.
    return PulseConnection::instance().listSources().has_value();
}

AudioCaptureBackends::~AudioCaptureBackends() {
    // If another back end has been registered since, it stays in place.
    if (RegisteredAudioDeviceBackend(kStreamingInterface) == m_registered)
        RegisterAudioDeviceBackend(kStreamingInterface, nullptr);
}

void AudioCaptureBackends::AppendToneInput(std::vector<AudioDeviceEntry>& list) {
    constexpr int kSystemInput = 101;
    const std::string name = ToneAudioDeviceBackend::kDisplayName;
    list.push_back({name, kSystemInput, std::string(ToneAudioDeviceBackend::kSourceName) + "|" + name, name});
}
