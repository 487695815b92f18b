#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One buffer of samples as an audio input delivers it. The time of its first sample is
// timeValue / timeScale seconds on the input's own clock; for a PulseAudio stream that is the number
// of sample frames before the buffer at the stream's rate, so a hole in the stream advances the
// count without samples.
struct AudioInputBuffer {
    const void* data = nullptr;
    size_t bytes = 0;
    int bitsPerChannel = 16;
    bool isFloat = false;
    // Channels one after another (all of channel 0, then channel 1, ...) instead of interleaved.
    bool planar = false;
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;
    int64_t timeValue = 0;
    int64_t timeScale = 0;
    // The monotonic time the first sample was captured, in microseconds, for an input that knows it
    // (the simulated tone device); -1 when unknown (a PulseAudio stream: its sample count is its time).
    int64_t capturedUs = -1;
};

// What an input calls on its own thread. Neither callback may call back into the input that calls it
// (stop it from another thread).
struct AudioInputCallbacks {
    std::function<void(const AudioInputBuffer&)> onBuffer;
    // The input failed or its device went away; no buffer follows.
    std::function<void(const std::string& reason)> onError;
};
