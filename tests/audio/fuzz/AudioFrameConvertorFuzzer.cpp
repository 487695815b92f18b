// Feeds one AudioFrameConvertor a stream of frames with arbitrary headers, lengths and payloads,
// behind a destination layout taken from the input within the ranges the program uses.
#include "Control/AudioFrame.h"
#include "audio/AudioFrameConvertor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Cursor over the fuzzer's input that does not read past its end. The position never exceeds the
// size, so the subtractions below cannot wrap around.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <class T> T take() {
        // Starts from zero, so a value cut off by the end of the input keeps zeros in its missing
        // bytes.
        T value{};
        const size_t n = std::min(sizeof(T), m_size - m_at);
        std::memcpy(&value, m_data + m_at, n);
        m_at += n;
        return value;
    }
    // The count goes in as the wish and comes out as what was left, possibly 0.
    const uint8_t* bytes(size_t& n) {
        n = std::min(n, m_size - m_at);
        const uint8_t* at = m_data + m_at;
        m_at += n;
        return at;
    }
    bool done() const { return m_at >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const auto format = SampleFormat(in.take<uint8_t>() % 11);
    const int rates[] = {8000, 22050, 32000, 44100, 48000, 96000};
    const int rate = rates[in.take<uint8_t>() % 6];
    const int channels = 1 + in.take<uint8_t>() % 8;
    const auto mode = MonoMode(in.take<uint8_t>() % 4);
    const bool metering = in.take<uint8_t>() & 1;
    AudioFrameConvertor convertor(format, rate, channels, mode, nullptr, metering, -90.0, 0.14, 18.0);
    // Every round takes at least one byte while input remains, so the loop ends. A full header
    // uses 39 bytes before the payload.
    while (!in.done()) {
        auto frame = std::make_unique<AudioFrame>();
        // Unlike the destination layout, the header values are not reduced to valid ranges.
        frame->sampleFormat = SampleFormat(in.take<int32_t>());
        frame->channels = in.take<int32_t>();
        frame->sampleRate = in.take<int32_t>();
        frame->gain = in.take<double>();
        frame->mute = in.take<uint8_t>() & 1;
        frame->sampleCount = in.take<int64_t>();
        frame->samplePosition = in.take<int64_t>();
        size_t length = in.take<uint16_t>();
        const uint8_t* payload = in.bytes(length);
        if (length > 0) {
            frame->allocate(unsigned(length), nullptr);
            std::memcpy(frame->data, payload, length);
        }
        std::unique_ptr<AudioFrame> out = convertor.Convert(std::move(frame));
        if (out && out->length > 0) {
            // The volatile read keeps the access to the last byte, so a length beyond the buffer
            // shows up under a memory checker.
            volatile uint8_t sink = out->data[out->length - 1];
            (void)sink;
        }
        // Runs one step beyond the channels at either end, so the level queries must cope with -1
        // and with the channel count itself.
        for (int ch = -1; ch <= channels; ++ch) {
            volatile double level =
                convertor.ChannelUv(ch) + convertor.ChannelUvPeek(ch) + convertor.ChannelOvr(ch);
            (void)level;
        }
    }
    return 0;
}
