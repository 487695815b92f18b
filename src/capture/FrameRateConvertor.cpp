/*
 * Thins a frame stream by time slots. Put stamps each frame from a running input clock and
 * converts that time to output units; GetNearest divides by the output duration to get a slot and
 * passes on only frames whose slot is new. The blend functions are static and share none of this
 * state.
 */
#include "capture/FrameRateConvertor.h"

#include "Control/DebugLog.h"
#include "Control/VideoFrame.h"

#include <algorithm>

FrameRateConvertor::FrameRateConvertor() = default;

FrameRateConvertor::~FrameRateConvertor() {
    CleanQueue();
}

bool FrameRateConvertor::Initialize(int inDuration, int inScale, int outDuration, int outScale) {
    if (inDuration <= 0 || inScale <= 0 || outDuration <= 0 || outScale <= 0) {
        DebugLog("FrameRateConvertor: refused rates %d/%d to %d/%d", inDuration, inScale, outDuration, outScale);
        return false;
    }
    in_duration = inDuration;
    in_scale = inScale;
    out_duration = outDuration;
    out_scale = outScale;
    in_clock = 0;
    // Below the first slot, so that the frame at time 0 is handed out.
    last_slot = -1;
    return true;
}

void FrameRateConvertor::Put(VideoFrame* frame) {
    if (!frame)
        return;
    FrameUnit unit;
    unit.frame.reset(frame);
    unit.in_time = in_clock;
    // From 1000/30000 to 1000/15000, frames at 0, 1000 and 2000 land at 0, 500 and 1000: slots 0,
    // 0 and 1, so the second is dropped.
    unit.out_position = in_clock * out_scale / in_scale;
    queue.push_back(std::move(unit));
    in_clock += in_duration;
}

VideoFrame* FrameRateConvertor::GetNearest() {
    while (!queue.empty()) {
        FrameUnit unit = std::move(queue.front());
        queue.pop_front();
        const int slot = int(unit.out_position / out_duration);
        if (slot > last_slot) {
            last_slot = slot;
            return unit.frame.release();
        }
    }
    return nullptr;
}

void FrameRateConvertor::CleanQueue() {
    queue.clear();
}

void FrameRateConvertor::MixFrames(uint8_t* dst, int, int rows, int bytesPerRow, const uint8_t* src,
                                   float dstWeight, float srcWeight) {
    auto byteWeight = [](float weight) {
        const float scaled = weight * 255.0f;
        return scaled > 0.0f ? int(std::min(scaled, 255.0f)) : 0; // NaN and negatives: 0
    };
    MixFramesCpp(dst, src, bytesPerRow, rows, byteWeight(dstWeight), byteWeight(srcWeight));
}

void FrameRateConvertor::MixFramesCpp(uint8_t* dst, const uint8_t* src, int bytesPerRow, int rows, int dstWeight,
                                      int srcWeight) {
    if (!dst || !src || rows <= 0 || bytesPerRow <= 0)
        return;
    const size_t count = size_t(rows) * size_t(bytesPerRow);
    // Weights that add up to 256 or less keep the result within a byte; a larger sum can wrap.
    for (size_t i = 0; i < count; ++i)
        dst[i] = uint8_t((src[i] * srcWeight + dst[i] * dstWeight) >> 8);
}

void FrameRateConvertor::MixFramesSee(uint8_t* dst, const uint8_t* src, int bytesPerRow, int rows, int dstWeight,
                                      int srcWeight) {
    MixFramesCpp(dst, src, bytesPerRow, rows, dstWeight, srcWeight);
}
