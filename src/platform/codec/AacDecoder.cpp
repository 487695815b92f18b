/*
 * Turns AAC bytes into interleaved 16-bit samples with libavcodec. Open builds the codec context,
 * parser, packet and frame that later calls reuse. Decode lets the parser cut out frames, sends
 * each to the decoder and hands what comes back to the receiver. Parser and decoder keep state
 * between calls, so a frame split across two calls is completed in the second.
 */
#include "platform/codec/AacDecoder.h"

#include "platform/codec/AvErrorText.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>

namespace {

int16_t toShort(float sample) {
    return int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

std::unique_ptr<AacDecoder> AacDecoder::Open(std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec) {
        error = "no AAC decoder in libavcodec";
        return nullptr;
    }
    // Owned from here on, so each early return frees whatever was already allocated.
    std::unique_ptr<AacDecoder> decoder(new AacDecoder);
    decoder->m_context = avcodec_alloc_context3(codec);
    decoder->m_parser = av_parser_init(AV_CODEC_ID_AAC);
    decoder->m_packet = av_packet_alloc();
    decoder->m_frame = av_frame_alloc();
    if (!decoder->m_context || !decoder->m_parser || !decoder->m_packet || !decoder->m_frame) {
        error = "out of memory";
        return nullptr;
    }
    const int result = avcodec_open2(decoder->m_context, codec, nullptr);
    if (result < 0) {
        error = avErrorText(result);
        return nullptr;
    }
    return decoder;
}

// Also runs after a failed Open, when members may still be null; the FFmpeg free functions accept
// that.
AacDecoder::~AacDecoder() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    if (m_parser)
        av_parser_close(m_parser);
    avcodec_free_context(&m_context);
}

int AacDecoder::Decode(const uint8_t* data, int length, const Receive& receive) {
    const int total = length;
    while (length > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(m_parser, m_context, &out, &outSize, data, length, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0)
            return used;
        data += used;
        length -= used;
        // The parser took the bytes but has no whole frame yet; it keeps them for the next round.
        if (outSize <= 0)
            continue;
        // The packet only borrows the parser's bytes, so it is not unreferenced afterwards.
        m_packet->data = out;
        m_packet->size = outSize;
        int result = avcodec_send_packet(m_context, m_packet);
        if (result < 0)
            return result;
        // One packet may give no frame or several, so read until the decoder asks for more.
        while ((result = avcodec_receive_frame(m_context, m_frame)) >= 0) {
            const int channels = m_frame->ch_layout.nb_channels;
            const int frames = m_frame->nb_samples;
            m_pcm.resize(std::max(m_pcm.size(), size_t(frames) * channels));
            const bool planar = m_frame->format == AV_SAMPLE_FMT_FLTP;
            if (m_frame->format != AV_SAMPLE_FMT_FLTP && m_frame->format != AV_SAMPLE_FMT_FLT) {
                av_frame_unref(m_frame);
                return AVERROR(EINVAL);
            }
            for (int c = 0; c < channels; ++c) {
                const auto* in =
                    reinterpret_cast<const float*>(planar ? m_frame->extended_data[c] : m_frame->data[0]);
                // Sample 3 of channel 1 in stereo lands at index 3 * 2 + 1 = 7.
                for (int i = 0; i < frames; ++i)
                    m_pcm[size_t(i) * channels + c] = toShort(planar ? in[i] : in[size_t(i) * channels + c]);
            }
            Frame frame;
            frame.samples = m_pcm.data();
            frame.sampleCount = frames * channels;
            frame.channels = channels;
            frame.sampleRate = m_frame->sample_rate;
            // The length is already reduced by this parse step: 500 bytes in with 200 left gives
            // 300.
            frame.consumed = total - length;
            receive(frame);
            av_frame_unref(m_frame);
        }
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            return result;
    }
    return 0;
}
