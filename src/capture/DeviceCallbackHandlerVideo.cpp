/*
 * Turns each captured picture buffer into a VideoFrame, stamped by ProcessTiming, and passes it to
 * the target. YUV12 data is copied as one block; other formats are copied row by row, turned
 * upside down if asked, with a second picture stacked below the first. A buffer without data, or
 * whose rows do not fit its size, gives way to the set black picture or to a zeroed RGB32 one. For
 * the alignment with audio, the handler also publishes its program-minus-device time in
 * m_current_video_ts, which an audio handler takes and clears.
 */
#include "capture/DeviceCallbackHandlerVideo.h"

#include "Control/CommandTarget.h"
#include "Control/DebugLog.h"

#include <QImage>

#include <cstring>
#include <limits>

namespace {

// Pictures larger than this are not made (16384 x 16384 RGB32 at most).
constexpr int64_t kMaxFrameBytes = int64_t(16384) * 16384 * 4;

} // namespace

DeviceCallbackHandlerVideo::DeviceCallbackHandlerVideo() {
    m_name = "DeviceCallbackHandler";
}

// Returns a frame the caller owns, or null after logging and deleting it. The size limit is tested
// before the cast to unsigned, which could otherwise cut a large size down to a small one. The
// time set here is provisional: ProcessVideoFrameCallback replaces it with the device stamp.
VideoFrame* DeviceCallbackHandlerVideo::newFrame(size_t bytes) {
    auto* frame = new VideoFrame;
    frame->id = m_buffer_count;
    frame->time = now();
    if (bytes == 0 || bytes > size_t(kMaxFrameBytes) || !frame->allocate(unsigned(bytes), packetMemory())) {
        m_memoryLog.log("DeviceCallbackHandlerVideo:: *** NO Memory!!");
        delete frame;
        return nullptr;
    }
    return frame;
}

// False means there is nothing to send and the caller drops the buffer. A set black picture goes
// out in its own size, whatever width and height say, and its failure does not fall back to the
// zeroed picture.
bool DeviceCallbackHandlerVideo::fillSubstitute(VideoFrame*& frame, int width, int height) {
    if (m_black_frame) {
        const QImage& picture = *m_black_frame;
        const qsizetype bytes = picture.sizeInBytes();
        if (bytes <= 0)
            return false;
        frame = newFrame(size_t(bytes));
        if (!frame)
            return false;
        // One copy is enough because the frame takes over the picture's bytesPerLine, padding
        // included.
        std::memcpy(frame->data, picture.constBits(), size_t(bytes));
        frame->generated = true;
        frame->setSize(picture.width(), picture.height());
        frame->bytesPerLine = int32_t(picture.bytesPerLine());
        if (picture.depth() == 32) {
            frame->format = VideoFrame::RGB32;
        } else if (picture.depth() == 24) {
            frame->format = VideoFrame::RGB24;
        } else {
            m_depthLog.log("%s: Invalid frame bit depth %d", m_name, picture.depth());
            frame->format = VideoFrame::None;
        }
        return true;
    }
    if (width <= 0 || height <= 0)
        return false;
    // Computed in 64 bits, since the product can exceed an int. 1920 x 1080 gives 7680 bytes a row
    // and 8294400 in all.
    const int64_t bytesPerLine = int64_t(width) * 4;
    const int64_t bytes = bytesPerLine * height;
    if (bytesPerLine > std::numeric_limits<int32_t>::max() || bytes > kMaxFrameBytes)
        return false;
    frame = newFrame(size_t(bytes));
    if (!frame)
        return false;
    std::memset(frame->data, 0, size_t(bytes));
    frame->setSize(width, height);
    frame->bytesPerLine = int32_t(bytesPerLine);
    frame->format = VideoFrame::RGB32;
    return true;
}

void DeviceCallbackHandlerVideo::ProcessVideoFrameCallback(double deviceTime, int size, const void* data, int width,
                                                           int height, VideoFrame::Format format, int bytesPerRow,
                                                           bool flip, const void* secondData, int secondSize) {
    // Skipped buffers leave before the timing, so they neither reach ProcessTiming nor publish an
    // offset.
    if (m_skip_frames > 0) {
        --m_skip_frames;
        return;
    }
    if (!m_allocator)
        return;
    // Publishes only while no value is waiting, so one that audio has not taken yet is not
    // overwritten.
    if (m_sync_to_video && m_current_video_ts.load() == -1.0) {
        std::lock_guard<Mutex> lock(m_video_ts_sync);
        m_current_video_ts.store(now() - deviceTime);
    }
    double t = ProcessTiming(deviceTime);
    // The method is read after ProcessTiming, which may have switched it. PcTimer keeps its stamp
    // because it does not use the device time.
    if (m_timestamp_method > PcTimer && deviceTime < 0.0)
        t = -1.0;

    if (secondSize < 0)
        secondSize = size;
    // Both pictures must hold every row: 720 rows of 5120 bytes need 3686400 bytes in each buffer.
    const int64_t rowsBytes = int64_t(bytesPerRow) * int64_t(height);
    const bool rowsFit = data && size > 0 && bytesPerRow > 0 && height > 0 && rowsBytes <= size &&
                         (!secondData || rowsBytes <= secondSize);
    VideoFrame* frame = nullptr;
    // YUV12 is exempt from the row test because it is copied by size alone, not by rows.
    if (!data || (format != VideoFrame::YUV12 && !rowsFit) || (format == VideoFrame::YUV12 && size <= 0)) {
        if (!fillSubstitute(frame, width, height))
            return;
    } else if (format == VideoFrame::YUV12) {
        frame = newFrame(size_t(size));
        if (!frame)
            return;
        std::memcpy(frame->data, data, size_t(size));
        frame->width = width;
        frame->height = height;
        frame->bytesPerLine = bytesPerRow;
        frame->format = VideoFrame::YUV12;
        frame->aspectClass = 0;
    } else {
        // The frame keeps the source's row length, so this is exactly the room CopyFrame fills,
        // twice over for a pair.
        const int64_t bytes = secondData ? rowsBytes * 2 : rowsBytes;
        frame = newFrame(size_t(bytes));
        if (!frame)
            return;
        frame->setSize(width, height);
        VideoFrame::ChannelsPacking packing = VideoFrame::ChannelsPacking::Single;
        int copiedHeight = height;
        CopyFrame(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(secondData), bytesPerRow, width,
                  copiedHeight, packing, reinterpret_cast<uint8_t*>(frame->data), bytesPerRow, flip);
        // CopyFrame doubles the height for a pair, so 720 rows become 1440 here, replacing the
        // single height given to setSize.
        frame->height = copiedHeight;
        frame->bytesPerLine = bytesPerRow;
        frame->packing = packing;
        frame->format = format;
        if (format == VideoFrame::None)
            m_colourSpaceLog.log("%s: Invalid frame color space", m_name);
    }
    frame->time = t;
    frame->sourceKind = VideoFrame::DeviceSource;
    frame->sourceId = m_source_index;
    m_allocator->AddPacket(frame);
}

void DeviceCallbackHandlerVideo::CopyFrame(const uint8_t* source, const uint8_t* second, int sourceRowLength, int,
                                           int& height, VideoFrame::ChannelsPacking& packing, uint8_t* destination,
                                           int destinationRowLength, bool flip) {
    // The shorter row length bounds each copy; destination bytes beyond it stay as they were.
    const size_t row = size_t(std::min(sourceRowLength, destinationRowLength));
    auto copyPicture = [&](const uint8_t* picture, int firstRow) {
        for (int k = 0; k < height; ++k) {
            // Flipping stays within each picture: with 4 rows, the second picture's row 0 lands on
            // row 7 and its row 3 on row 4.
            const int target = firstRow + (flip ? height - 1 - k : k);
            std::memcpy(destination + size_t(target) * size_t(destinationRowLength),
                        picture + size_t(k) * size_t(sourceRowLength), row);
        }
    };
    copyPicture(source, 0);
    if (second) {
        copyPicture(second, height);
        packing = VideoFrame::ChannelsPacking::StackedPair;
        // Must follow both copies, because copyPicture reads height by reference.
        height *= 2;
    }
}
