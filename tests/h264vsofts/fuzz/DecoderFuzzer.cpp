// Feeds the decoders what a device might send: NAL units and ADTS buffers of any content and
// length, encoded frames with any length prefixes, pictures changing size, streams ended at any
// point. Any crash, overread or leak is a finding. (The parameter files' reader has a target of
// its own in tests/platform/codec/fuzz.)
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/AacVsoftDecoder.h"
#include "h264vsofts/AudioCallbackReceive.h"
#include "h264vsofts/H264vSoftsDecoder.h"
#include "h264vsofts/H264vSoftsDecoderCommander.h"
#include "h264vsofts/VideoCallbackReceive.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Touches every byte handed over, so that a short buffer shows.
struct Sink : VideoCallbackReceive, AudioCallbackReceive {
    void AddVideoFrame(double, int size, const uint8_t* data, int, int, VideoFrame::Format, int, bool) override {
        for (int i = 0; i < size; ++i)
            sum += data[i];
    }
    void AddAudioPacket(double, int size, const uint8_t* data, int, SampleFormat, int) override {
        for (int i = 0; i < size; ++i)
            sum += data[i];
    }
    unsigned sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    Sink sink;
    if (data[0] & 4) {
        // Every chunk an encoded frame, its length prefixes as they come.
        CommandTarget producer(nullptr, "producer");
        H264vSoftsDecoderCommander decoder(nullptr, "decoder");
        producer.ConnectTo(decoder, 0, 0);
        producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
        size_t at = 1;
        while (at + 2 <= size) {
            const size_t length = std::min<size_t>(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
            at += 2;
            auto* frame = new VideoFrame();
            if (length > 0 && frame->allocate(unsigned(length), nullptr))
                std::memcpy(frame->data, data + at, length);
            frame->format = VideoFrame::H264VSOFTS;
            producer.SendPacket(frame, 0);
            at += length;
        }
        producer.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
        return 0;
    }
    const bool video = data[0] & 1;
    const int32_t timeScale = (data[0] & 2) ? 90000 : 0;
    size_t at = 1;
    if (video) {
        H264vSoftsDecoder decoder;
        if (!decoder.Initialize())
            return 0;
        decoder.setTimeScale(timeScale);
        int64_t time = 0;
        while (at + 2 <= size) {
            const size_t length = std::min<size_t>(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
            at += 2;
            decoder.DecodeFrame(data + at, int(length), time += 3000, &sink);
            at += length;
        }
        decoder.DecodeFrame(nullptr, 0, 0, &sink);
    } else {
        AacVsoftDecoder decoder;
        if (!decoder.Initialize())
            return 0;
        double time = 0;
        while (at + 2 <= size) {
            const size_t length = std::min<size_t>(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
            at += 2;
            decoder.DecodeFrame(data + at, int(length), time += 23.2, &sink);
            at += length;
        }
    }
    return 0;
}
