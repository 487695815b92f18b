#pragma once

#include <cstdint>

// What the payload of an audio frame is, for the writers. A new frame carries None.
enum class AudioPayloadFormat : int32_t {
    None = 0,
    Pcm = 1,
    Mp3 = 2,
    SwfAdpcm = 3,
    Nellymoser = 4,
    Aac = 5,
};
