#pragma once

#include <cstdint>
#include <deque>
#include <memory>

class VideoFrame;

// Lowers the frame rate of one device's stream: for each frame period of the output rate the
// first input frame that falls into it is handed out and every later one is deleted. The camera
// stage puts each arriving frame and takes at most one back (Get) in its place.
//
// Threads: no lock of its own. The device's capture thread puts and gets, one frame at a time;
// Initialize runs on the GUI thread while that device delivers nothing.
class FrameRateConvertor {
public:
    // One queued frame with its input time and its time in output units.
    struct FrameUnit {
        std::unique_ptr<VideoFrame> frame;
        int64_t in_time = 0;
        int64_t out_position = 0;
    };

    FrameRateConvertor();
    virtual ~FrameRateConvertor();
    FrameRateConvertor(const FrameRateConvertor&) = delete;
    FrameRateConvertor& operator=(const FrameRateConvertor&) = delete;

    // Input and output rates as duration over scale; restarts the input clock and the slots, keeps
    // the queue. False (nothing changed, logged) for a duration or scale of 0 or less.
    bool Initialize(int inDuration, int inScale, int outDuration, int outScale);
    // Takes the frame and queues it at the input clock, which then moves one input duration on.
    void Put(VideoFrame* frame);
    VideoFrame* Get() { return GetNearest(); }
    // The oldest queued frame of a slot later than the last one handed out, the caller's now; the
    // frames before it are deleted. Null when none is left.
    VideoFrame* GetNearest();
    VideoFrame* GetNearestCopy() { return nullptr; }
    void CleanQueue();
    int queuedCount() const { return int(queue.size()); }

    // Byte-wise blend of two pictures of `rows` rows of `bytesPerRow` bytes lying one after the
    // other: dst = (src * srcWeight + dst * dstWeight) >> 8. The float weights of MixFrames are
    // scaled by 255 and limited to 0..255; `unused` takes no part.
    static void MixFrames(uint8_t* dst, int unused, int rows, int bytesPerRow, const uint8_t* src, float dstWeight,
                          float srcWeight);
    static void MixFramesCpp(uint8_t* dst, const uint8_t* src, int bytesPerRow, int rows, int dstWeight,
                             int srcWeight);
    static void MixFramesSee(uint8_t* dst, const uint8_t* src, int bytesPerRow, int rows, int dstWeight,
                             int srcWeight);

private:
    int in_duration = 1000;
    int in_scale = 25000;
    int64_t in_clock = 0;
    int out_duration = 1000;
    int out_scale = 25000;
    int last_slot = -1;
    std::deque<FrameUnit> queue;
};
