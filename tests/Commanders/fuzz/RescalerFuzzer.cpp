// Feeds RescalerCommander frames of arbitrary formats, sizes, row lengths and source kinds over
// buffers of exactly their stated length, behind arbitrary crop values, automatic crop and picture
// sizes. Any read outside a buffer is a finding.
#include "Commanders/RescalerCommander.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <class T> T take() {
        T value{};
        const size_t n = std::min(sizeof(T), m_size - m_at);
        std::memcpy(&value, m_data + m_at, n);
        m_at += n;
        return value;
    }
    bool done() const { return m_at >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Small sizes are where the edge cases live; keep the rest fast.
int size(Reader& in) {
    return int(in.take<uint16_t>() % 1100);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
    Reader in(data, length);
    RescalerCommander stage(nullptr);
    RescalerCommander::Crop crop;
    // The start clamps negative values at 0; anything else reaches the rectangle as it is.
    crop.top = std::max(in.take<int32_t>(), 0);
    crop.right = std::max(in.take<int32_t>(), 0);
    crop.left = std::max(in.take<int32_t>(), 0);
    crop.bottom = std::max(in.take<int32_t>(), 0);
    crop.automatic = in.take<uint8_t>() & 1;
    stage.setPictureSize(size(in), size(in));
    stage.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);
    stage.setCrop(crop);
    for (int frames = 0; frames < 4 && !in.done(); ++frames) {
        if (in.take<uint8_t>() % 8 == 0)
            stage.setPictureSize(size(in), size(in));
        static const VideoFrame::Format formats[] = {VideoFrame::RGB24, VideoFrame::RGB32, VideoFrame::YUV12,
                                                     VideoFrame::BGR32, VideoFrame::UYVY};
        auto* frame = new VideoFrame();
        frame->format = formats[in.take<uint8_t>() % 5];
        frame->setSize(size(in), size(in));
        frame->sourceKind = in.take<uint8_t>() % 9;
        frame->generated = in.take<uint8_t>() & 1;
        const int bits = VideoFrame::bitsPerPixel(frame->format);
        const int row = frame->format == VideoFrame::YUV12 ? frame->width : frame->width * bits / 8;
        frame->bytesPerLine = row + int(in.take<int8_t>());
        // Mostly the length the rows need, sometimes a little more or less.
        const int64_t need = frame->format == VideoFrame::YUV12
                                 ? int64_t(frame->width) * frame->height * 3 / 2
                                 : int64_t(frame->bytesPerLine) * frame->height;
        const int64_t stated = std::clamp<int64_t>(need + int(in.take<int8_t>()) / 16, 0, 8 << 20);
        if (stated > 0) {
            frame->allocate(unsigned(stated), nullptr);
            std::memset(frame->data, 0x5a, size_t(stated));
        }
        stage.ReceivePacket(frame, 0);
    }
    return 0;
}
