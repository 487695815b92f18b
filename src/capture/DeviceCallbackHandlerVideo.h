#pragma once

#include "Control/VideoFrame.h"
#include "capture/DeviceCallbackHandler.h"

class QImage;

// Builds one VideoFrame per captured buffer, stamped by the shared device timing, and hands it to
// the target's AddPacket. A buffer is read only within the size it comes with: one whose rows do
// not fit is replaced by the substitute picture.
class DeviceCallbackHandlerVideo : public DeviceCallbackHandler {
public:
    DeviceCallbackHandlerVideo();

    void SetAllocator(CommandTarget* allocator, int sourceIndex) {
        m_allocator = allocator;
        m_source_index = sourceIndex;
    }
    bool IsAllocatorValid() const { return m_allocator != nullptr; }
    // The picture sent for a buffer without usable data; the caller keeps it alive.
    void SetBlackFrame(const QImage* picture) { m_black_frame = picture; }

    // `size` covers `data`; a second picture of the same rows and row length goes below the
    // first, and `secondSize` covers it (negative: the same as `size`).
    void ProcessVideoFrameCallback(double deviceTime, int size, const void* data, int width, int height,
                                   VideoFrame::Format format, int bytesPerRow, bool flip,
                                   const void* secondData, int secondSize = -1);

    // Copies height rows of rowLength bytes (and as many of the second picture below them, which
    // makes the packing stacked and doubles the height); flip turns each picture upside down.
    static void CopyFrame(const uint8_t* source, const uint8_t* second, int sourceRowLength, int width,
                          int& height, VideoFrame::ChannelsPacking& packing, uint8_t* destination,
                          int destinationRowLength, bool flip);

protected:
    CommandTarget* target() const override { return m_allocator; }

private:
    VideoFrame* newFrame(size_t bytes);
    bool fillSubstitute(VideoFrame*& frame, int width, int height);

    const QImage* m_black_frame = nullptr;
    CommandTarget* m_allocator = nullptr;
    RateLimitedLog m_colourSpaceLog;
    RateLimitedLog m_depthLog;
    RateLimitedLog m_memoryLog;
};
