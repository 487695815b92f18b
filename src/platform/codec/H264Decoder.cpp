/*
 * Turns an H.264 byte stream into pictures. Decode and Drain push bytes through the parser, which
 * gives back whole access units, and hand each of them to send, which feeds libavcodec and calls
 * back for every picture that comes out. One parser, context, packet and frame are reused from
 * call to call. Timestamps travel with the data through parser and decoder, and -1 stands for no
 * time at both ends.
 */
#include "platform/codec/H264Decoder.h"

#include "platform/codec/AvErrorText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

std::unique_ptr<H264Decoder> H264Decoder::Open(int threads, std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) {
        error = "no H.264 decoder in libavcodec";
        return nullptr;
    }
    // From here on an early return destroys the half-built decoder; the destructor copes with
    // members that are still null.
    std::unique_ptr<H264Decoder> decoder(new H264Decoder);
    decoder->m_context = avcodec_alloc_context3(codec);
    decoder->m_parser = av_parser_init(AV_CODEC_ID_H264);
    decoder->m_packet = av_packet_alloc();
    decoder->m_frame = av_frame_alloc();
    if (!decoder->m_context || !decoder->m_parser || !decoder->m_packet || !decoder->m_frame) {
        error = "out of memory";
        return nullptr;
    }
    decoder->m_context->thread_count = threads;
    const int result = avcodec_open2(decoder->m_context, codec, nullptr);
    if (result < 0) {
        error = avErrorText(result);
        return nullptr;
    }
    return decoder;
}

H264Decoder::~H264Decoder() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    if (m_parser)
        av_parser_close(m_parser);
    avcodec_free_context(&m_context);
}

// Receives until the decoder wants more input, since one packet can release no picture or several.
// A null packet starts draining, and the loop then ends at AVERROR_EOF. After a failed send,
// pictures already finished still come out before the error is returned.
int H264Decoder::send(const AVPacket* packet, const Receive& receive) {
    int first = avcodec_send_packet(m_context, packet);
    if (first == AVERROR(EAGAIN))
        first = 0;
    for (;;) {
        const int result = avcodec_receive_frame(m_context, m_frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        if (result < 0)
            return first ? first : result;
        Picture picture;
        picture.width = m_frame->width;
        picture.height = m_frame->height;
        const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(m_frame->format));
        // RGB and monochrome formats keep chromaFormat 0 and also the default of 8 bits, whatever
        // their real depth.
        if (format && !(format->flags & AV_PIX_FMT_FLAG_RGB) && format->nb_components == 3) {
            picture.bitsPerSample = format->comp[0].depth;
            if (format->log2_chroma_w == 1 && format->log2_chroma_h == 1)
                picture.chromaFormat = 1;
            else if (format->log2_chroma_w == 1 && format->log2_chroma_h == 0)
                picture.chromaFormat = 2;
            else if (format->log2_chroma_w == 0 && format->log2_chroma_h == 0)
                picture.chromaFormat = 3;
        }
        for (int plane = 0; plane < 3; ++plane) {
            picture.planes[plane] = m_frame->data[plane];
            picture.strides[plane] = m_frame->linesize[plane];
        }
        picture.time = m_frame->pts == AV_NOPTS_VALUE ? -1 : m_frame->pts;
        receive(picture);
        av_frame_unref(m_frame);
    }
    return first;
}

int H264Decoder::Decode(const uint8_t* data, int length, int64_t time, const Receive& receive) {
    int status = 0;
    const int64_t pts = time < 0 ? AV_NOPTS_VALUE : time;
    while (length > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // The parser holds an access unit until it sees the next one begin, so a step can use
        // bytes and give no output.
        const int used = av_parser_parse2(m_parser, m_context, &out, &outSize, data, length, pts, pts, 0);
        if (used < 0)
            return used;
        data += used;
        length -= used;
        if (outSize > 0) {
            m_packet->data = out;
            m_packet->size = outSize;
            m_packet->pts = m_parser->pts;
            m_packet->dts = m_parser->dts;
            const int result = send(m_packet, receive);
            if (result < 0 && status == 0)
                status = result;
        }
    }
    return status;
}

int H264Decoder::Drain(const Receive& receive) {
    int status = 0;
    uint8_t* out = nullptr;
    int outSize = 0;
    // Empty input makes the parser give up the access unit it still holds; that has to reach the
    // decoder before the null packet that ends the stream.
    av_parser_parse2(m_parser, m_context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0) {
        m_packet->data = out;
        m_packet->size = outSize;
        m_packet->pts = m_parser->pts;
        m_packet->dts = m_parser->dts;
        status = send(m_packet, receive);
    }
    const int result = send(nullptr, receive);
    if (result < 0 && result != AVERROR_EOF && status == 0)
        status = result;
    // A drained decoder refuses packets until it is flushed.
    avcodec_flush_buffers(m_context);
    // A fresh parser for the next stream: the drained one has seen its end.
    av_parser_close(m_parser);
    m_parser = av_parser_init(AV_CODEC_ID_H264);
    return status;
}
