#include "capture/AudioCaptureBackends.h"

AudioCaptureBackends::AudioCaptureBackends() {
    RegisterAudioDeviceBackend(kStreamingInterface, &m_pulse);
}

AudioCaptureBackends::~AudioCaptureBackends() {
    if (RegisteredAudioDeviceBackend(kStreamingInterface) == &m_pulse)
        RegisterAudioDeviceBackend(kStreamingInterface, nullptr);
}
