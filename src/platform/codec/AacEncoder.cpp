/*
 * Encodes blocks of interleaved 16-bit samples to AAC-LC with libavcodec, and builds the
 * AudioSpecificConfig that describes such a stream. After Open, each PutBlock converts and sends
 * one block, and drain moves finished packets into a queue that GetFrame empties. The encoder
 * holds samples back, so a block need not yield a frame at once. SetFlush ends the input and
 * queues the remainder; read GetFrame until it returns false afterwards.
 */
#include "platform/codec/AacEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace {

// The position in this table is the MPEG-4 sampling frequency index written by
// AudioSpecificConfig, such as 3 for 48000, so the order must not change.
constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                          22050, 16000, 12000, 11025, 8000,  7350};

std::string errorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

} // namespace

// Owns the FFmpeg objects. The free functions accept null, so Open may return with only some of
// them made.
struct AacEncoder::Context {
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Context() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
};

// Defined here, where Context is complete, because deleting it through its unique_ptr needs the
// full type.
AacEncoder::~AacEncoder() = default;

std::unique_ptr<AacEncoder> AacEncoder::Open(int sampleRate, int channels, int bitsPerSecond,
                                             std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        error = "libavcodec has no AAC encoder";
        return nullptr;
    }
    if (sampleRate <= 0 || channels < 1 || channels > 2 || bitsPerSecond <= 0) {
        error = "unsupported format: " + std::to_string(sampleRate) + " Hz, " + std::to_string(channels) +
                " channels, " + std::to_string(bitsPerSecond) + " bit/s";
        return nullptr;
    }
    auto encoder = std::unique_ptr<AacEncoder>(new AacEncoder);
    encoder->m_context = std::make_unique<Context>();
    encoder->m_channels = channels;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    encoder->m_context->codec = c;
    c->sample_rate = sampleRate;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = bitsPerSecond;
    c->profile = FF_PROFILE_AAC_LOW;
    // One tick is one sample, so timestamps count samples per channel.
    c->time_base = AVRational{1, sampleRate};
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0) {
        error = errorText(opened);
        return nullptr;
    }
    AVFrame* frame = av_frame_alloc();
    encoder->m_context->frame = frame;
    // Format, sample count and channel layout must be set before av_frame_get_buffer, which sizes
    // the planes from them.
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = kFrameSamples;
    frame->sample_rate = sampleRate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
        error = "no memory for the sample planes";
        return nullptr;
    }
    encoder->m_context->packet = av_packet_alloc();
    return encoder;
}

bool AacEncoder::PutBlock(const int16_t* samples) {
    AVFrame* frame = m_context->frame;
    // The encoder may still hold a reference to the previous block's buffer. This makes a fresh
    // one in that case, so queued samples are not overwritten.
    if (av_frame_make_writable(frame) < 0)
        return false;
    // Interleaved 16-bit to the planar floats the encoder takes.
    for (int ch = 0; ch < m_channels; ++ch) {
        float* plane = reinterpret_cast<float*>(frame->extended_data[ch]);
        const int16_t* in = samples + ch;
        // -32768 becomes -1.0 and 16384 becomes 0.5, so no value leaves the range.
        for (int i = 0; i < kFrameSamples; ++i)
            plane[i] = float(in[i * m_channels]) * (1.0f / 32768.0f);
    }
    // The first block starts at 0, the third at 2 * kFrameSamples.
    frame->pts = m_blocks * kFrameSamples;
    ++m_blocks;
    if (avcodec_send_frame(m_context->codec, frame) < 0)
        return false;
    return drain();
}

bool AacEncoder::SetFlush() {
    // A null frame tells the encoder that input has ended. A repeated flush gets AVERROR_EOF,
    // which counts as success.
    const int sent = avcodec_send_frame(m_context->codec, nullptr);
    if (sent < 0 && sent != AVERROR_EOF)
        return false;
    return drain();
}

bool AacEncoder::drain() {
    // Cleared only once every frame has been read, so unread frames keep their place and
    // m_nextFrame stays valid.
    if (m_nextFrame == m_frames.size()) {
        m_frames.clear();
        m_nextFrame = 0;
    }
    AVPacket* packet = m_context->packet;
    for (;;) {
        const int received = avcodec_receive_packet(m_context->codec, packet);
        // Needing more input and having reached the end are both normal ways to finish.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return false;
        Frame out;
        out.bytes.assign(packet->data, packet->data + packet->size);
        // In samples; it may start below zero because of the encoder's priming samples.
        out.position = packet->pts;
        m_frames.push_back(std::move(out));
        av_packet_unref(packet);
    }
}

bool AacEncoder::GetFrame(Frame& frame) {
    if (m_nextFrame >= m_frames.size())
        return false;
    // The bytes are moved out, leaving an empty slot until drain clears the queue.
    frame = std::move(m_frames[m_nextFrame++]);
    return true;
}

std::vector<uint8_t> AacEncoder::AudioSpecificConfig(int sampleRate, int channels) {
    // 15 means the rate is not in the table and has to be written out in full.
    int index = 15;
    for (int i = 0; i < int(std::size(kRates)); ++i) {
        if (kRates[i] == sampleRate)
            index = i;
    }
    const unsigned objectType = 2; // AAC LC
    const unsigned channelBits = unsigned(channels) & 0xF;
    if (index != 15) {
        // 5 bits of object type, 4 of index, 4 of channels and 3 zero bits. 48000 Hz stereo gives
        // 0x1190, the bytes 11 90.
        const unsigned bits = objectType << 11 | unsigned(index) << 7 | channelBits << 3;
        return {uint8_t(bits >> 8), uint8_t(bits)};
    }
    // 5 + 4 + 24 + 4 + 3 = 40 bits.
    const uint64_t rate = uint64_t(sampleRate) & 0xFFFFFF;
    // The index 15 is followed by the rate in 24 bits. 50000 Hz stereo gives the bytes 17 80 61 A8
    // 10.
    const uint64_t bits =
        uint64_t(objectType) << 35 | uint64_t(15) << 31 | rate << 7 | uint64_t(channelBits) << 3;
    return {uint8_t(bits >> 32), uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}
