#pragma once

#include "support/media/MediaClip.h"

#include <cstddef>
#include <functional>
#include <string>

class TestMp4Writer;

// Feeds a clip into an MP4 writer the way the recorder does: the video stream (90000 ticks a
// second) right after Open, the audio stream (sample-rate ticks) with the first audio frame, frames
// in time order with times in stream ticks, then Stop, the AVC record and Close.
class ClipRecorder {
public:
    explicit ClipRecorder(const testmedia::MediaClip& clip) : m_clip(clip) {}

    // Called before the n-th frame of the interleaved sequence is written.
    std::function<void(TestMp4Writer&, size_t)> beforeFrame;

    // Returns what Close answered; false also when Open failed.
    bool record(TestMp4Writer& writer, const std::string& path);

    size_t framesWritten() const { return m_written; }
    size_t framesRefused() const { return m_refused; }
    // Index, in the interleaved sequence, of the first frame WriteFrame refused; -1 when none.
    long firstRefused() const { return m_firstRefused; }

private:
    const testmedia::MediaClip& m_clip;
    size_t m_written = 0;
    size_t m_refused = 0;
    long m_firstRefused = -1;
};
