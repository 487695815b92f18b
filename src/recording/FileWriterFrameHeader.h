#pragma once

#include <cstdint>

// One frame handed to FileWriterBase::WriteFrame. The caller sets size, key and time and leaves the
// other fields zero; the writer fills in the position and the stream the index and duration.
struct FileWriterFrameHeader {
    uint32_t index = 0;   // 0-based number of the frame in its stream
    int64_t position = 0; // byte offset of the frame's data in the output file
    uint32_t size = 0;    // bytes of frame data
    bool key = false;     // a sync sample
    int64_t time = 0;     // presentation time in the stream's ticks
    int32_t duration = 0; // ticks until the next frame
};
