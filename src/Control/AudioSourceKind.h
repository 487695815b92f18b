#pragma once

#include <cstdint>

// The kind of device the samples of an audio frame came from, stamped by the audio device
// callback into every frame it builds.
enum class AudioSourceKind : int32_t {
    Unknown = 0,
    // The computer's own sound, taken from the audio redirector device.
    SystemSound = 1,
    // Any other capture input delivered through a device callback.
    CaptureInput = 2,
    // Silence made by the audio grabber itself.
    Silence = 4,
};
