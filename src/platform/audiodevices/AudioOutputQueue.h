#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The sample layout an output plays: interleaved signed little-endian PCM.
struct AudioOutputFormat {
    int rate = 0;
    int channels = 0;
    int bitsPerSample = 16;

    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
    // Milliseconds that `bytes` of this layout last; 0 for a layout without frames.
    double durationMs(int64_t bytes) const {
        const int64_t frameBytes = bytesPerFrame();
        return frameBytes > 0 && rate > 0 ? double(bytes) * 1000.0 / double(frameBytes * int64_t(rate)) : 0.0;
    }
};

// One buffer of an output queue. Its owner fills data[0, length) and sets userData, hands it to
// enqueue and gets it back through the finished callback; the queue never frees it.
struct AudioOutputBuffer {
    std::vector<uint8_t> data;
    int length = 0;
    void* userData = nullptr;
};

// A playback queue on the computer's output: buffers play in the order they are enqueued, and each
// one comes back once through the finished callback, on a thread of the queue's own: played when
// it was heard to its end, unplayed when the output failed or went away first (then every buffer
// still queued comes back at once). Calls answer 0 or an error code of the back end.
//
// Threads: the owner opens, starts, enqueues and disposes; the finished callback may enqueue again.
// The callback runs without any lock of the queue that enqueue takes, so a callback may take a lock
// of the owner that the owner holds while it enqueues. After dispose returns no callback runs; the
// owner must not hold a lock that its callback takes while it disposes.
class AudioOutputQueue {
public:
    using Finished = std::function<void(AudioOutputBuffer* buffer, bool played)>;

    virtual ~AudioOutputQueue() = default;

    virtual int open(const AudioOutputFormat& format, Finished finished) = 0;
    virtual int start() = 0;
    virtual int enqueue(AudioOutputBuffer* buffer) = 0;
    // Stops at once; buffers not yet back are not reported and stay the owner's.
    virtual int dispose() = 0;
};
