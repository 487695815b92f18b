/*
 * Runs MP3 and AAC encoding through one shared implementation, with thin exported wrappers for
 * each format. A Create call fixes the codec id in the handle, Init checks and stores the stream
 * settings and opens libavcodec, and EncodeSample then turns one PCM block into planes, sends it
 * and collects finished packets. Coded bytes pass through the handle's pending buffer, so output
 * that does not fit the caller's buffer survives until a later call. A null codec pointer marks a
 * handle as not open, and the encode, parameter and refresh calls test it before working. The
 * handle has no locking of its own.
 */
#include "platform/codec/AudioIppLibrary.h"

#include "Control/DebugLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <iterator>
#include <vector>

// The codec id and name are fixed for the life of the handle, while the libavcodec objects come
// and go with open and close. The handle owns all three objects and the destructor frees them
// through close.
struct ippAudioEncoderHandle {
    const AVCodecID codecId;
    const char* const name;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int channels = 0;
    int bitsPerSample = 0;
    int sampleRate = 0;
    int bitrate = 0;
    int64_t nextPts = 0;
    bool flushed = false;
    std::vector<unsigned char> pending; // coded bytes not yet handed out
    // Counts the packets joined in the pending bytes. It must be changed together with them, since
    // it is reported as the frame count and also stops AAC from collecting a second frame.
    int pendingFrames = 0;

    ippAudioEncoderHandle(AVCodecID id, const char* codecName) : codecId(id), name(codecName) {}
    ~ippAudioEncoderHandle() { close(); }

    // Can run at any time and repeatedly, because the libav free functions accept null and reset
    // the pointers they are given. The stream settings are left in place, which is what lets
    // refresh reopen with them.
    void close() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        pending.clear();
        pendingFrames = 0;
    }
    int open();
    int encode(const unsigned char* input, int length, unsigned char* output, int* outputLength, int* frames);
    // The size in bytes of one interleaved block at 2 bytes a sample, or 0 while closed. Stereo
    // AAC with 1024 frames gives 1024 * 2 * 2 = 4096.
    int blockBytes() const { return codec ? codec->frame_size * channels * 2 : 0; }
};

namespace {

const AVCodec* findEncoder(AVCodecID id) {
    // MP3 encoding is libmp3lame's; libavcodec has no encoder of its own for it.
    if (id == AV_CODEC_ID_MP3)
        return avcodec_find_encoder_by_name("libmp3lame");
    return avcodec_find_encoder(id);
}

// The planar format the encoder takes: 16-bit when it can, else float.
AVSampleFormat planarFormat(const AVCodec* codec) {
    // Float is only remembered while the search goes on, so 16-bit wins wherever it stands in the
    // list. An encoder offering neither leaves the format at none, and open gives up.
    AVSampleFormat chosen = AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16P)
            return *f;
        if (*f == AV_SAMPLE_FMT_FLTP)
            chosen = *f;
    }
    return chosen;
}

} // namespace

// Builds a fresh encoder from the settings stored in the handle, dropping whatever was open
// before. Failures after the allocation go through close, so the handle ends either fully open or
// with a null codec.
int ippAudioEncoderHandle::open() {
    close();
    const AVCodec* encoder = findEncoder(codecId);
    if (!encoder) {
        DebugLog("%s: libavcodec has no encoder for it", name);
        return IPPAUDIO_NOT_OPEN;
    }
    const AVSampleFormat format = planarFormat(encoder);
    if (format == AV_SAMPLE_FMT_NONE)
        return IPPAUDIO_NOT_OPEN;
    codec = avcodec_alloc_context3(encoder);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!codec || !frame || !packet) {
        close();
        return IPPAUDIO_NOT_OPEN;
    }
    codec->sample_rate = sampleRate;
    codec->sample_fmt = format;
    av_channel_layout_default(&codec->ch_layout, channels);
    codec->bit_rate = bitrate;
    // One tick is one sample frame, so the timestamps in encode can simply advance by the block
    // size.
    codec->time_base = AVRational{1, sampleRate};
    if (codecId == AV_CODEC_ID_AAC)
        codec->profile = FF_PROFILE_AAC_LOW;
    // A frame size of 0 would leave no fixed block length to check the input against, so such an
    // encoder is refused too.
    if (avcodec_open2(codec, encoder, nullptr) < 0 || codec->frame_size <= 0) {
        DebugLog("%s: the encoder refuses %d Hz, %d channels, %d bit/s", name, sampleRate, channels, bitrate);
        close();
        return IPPAUDIO_BAD_PARAMETERS;
    }
    // Format, sample count and channel layout must be set before av_frame_get_buffer, which sizes
    // the planes from them. The one frame is then reused for every block.
    frame->format = format;
    frame->nb_samples = codec->frame_size;
    frame->sample_rate = sampleRate;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
        close();
        return IPPAUDIO_NOT_OPEN;
    }
    nextPts = 0;
    flushed = false;
    return IPPAUDIO_OK;
}

// Takes a block or a flush request, then collects what the encoder has ready and hands it out
// whole or not at all.
int ippAudioEncoderHandle::encode(const unsigned char* input, int length, unsigned char* output,
                                  int* outputLength, int* frames) {
    if (!codec)
        return IPPAUDIO_NOT_OPEN;
    // The capacity is needed even on a flush. A null output is accepted with capacity 0, which
    // lets a caller ask for the size: with 417 bytes pending the answer is too small and the
    // length becomes 417.
    if (!outputLength || *outputLength < 0 || (*outputLength > 0 && !output) || (length > 0 && !input) ||
        (length != 0 && length != blockBytes()))
        return IPPAUDIO_BAD_PARAMETERS;
    if (length > 0) {
        // The encoder takes no input after its drain has begun, so further blocks fail until the
        // handle is reopened. The frame is made writable because the encoder may still hold a
        // reference to the previous block's buffers.
        if (flushed || av_frame_make_writable(frame) < 0)
            return IPPAUDIO_ENCODE_FAILED;
        const int samples = codec->frame_size;
        for (int ch = 0; ch < channels; ++ch) {
            // Each channel starts at its own offset and steps by the channel count: in stereo,
            // channel 1 reads samples 1, 3, 5 and so on.
            const auto* in = reinterpret_cast<const int16_t*>(input) + ch;
            if (frame->format == AV_SAMPLE_FMT_S16P) {
                auto* plane = reinterpret_cast<int16_t*>(frame->extended_data[ch]);
                for (int i = 0; i < samples; ++i)
                    std::memcpy(&plane[i], in + i * channels, 2); // the input need not be aligned
            } else {
                auto* plane = reinterpret_cast<float*>(frame->extended_data[ch]);
                for (int i = 0; i < samples; ++i) {
                    int16_t sample = 0;
                    std::memcpy(&sample, in + i * channels, 2);
                    // Scales to the range -1 up to just below 1: -32768 becomes -1.0 and 16384
                    // becomes 0.5.
                    plane[i] = float(sample) * (1.0f / 32768.0f);
                }
            }
        }
        frame->pts = nextPts;
        nextPts += samples;
        if (avcodec_send_frame(codec, frame) < 0)
            return IPPAUDIO_ENCODE_FAILED;
    } else if (!flushed && pending.empty()) {
        // The null frame starts the drain and is sent once. A call without input while bytes are
        // pending only collects those bytes and does not end the stream; later empty calls skip
        // this step and go on receiving.
        flushed = true;
        if (avcodec_send_frame(codec, nullptr) < 0)
            return IPPAUDIO_ENCODE_FAILED;
    }
    // Raw AAC frames do not delimit themselves: one a call, the rest wait in the encoder.
    const bool oneFrame = codecId == AV_CODEC_ID_AAC;
    while (!(oneFrame && pendingFrames > 0)) {
        const int received = avcodec_receive_packet(codec, packet);
        // Needing more input and being fully drained are both normal ends, so a call can succeed
        // with 0 bytes and 0 frames.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            return IPPAUDIO_ENCODE_FAILED;
        // The bytes are copied before the packet is released for the next receive.
        pending.insert(pending.end(), packet->data, packet->data + packet->size);
        ++pendingFrames;
        av_packet_unref(packet);
    }
    // Nothing is cleared here, so the retry finds the same bytes. For MP3 the retry may also add
    // packets that became ready, so it can need more room than was reported.
    if (pending.size() > size_t(*outputLength)) {
        *outputLength = int(pending.size());
        if (frames)
            *frames = 0;
        return IPPAUDIO_BUFFER_TOO_SMALL;
    }
    if (!pending.empty())
        std::memcpy(output, pending.data(), pending.size());
    *outputLength = int(pending.size());
    if (frames)
        *frames = pendingFrames;
    pending.clear();
    pendingFrames = 0;
    return IPPAUDIO_OK;
}

namespace {

// Refused settings also close an encoder that was open from an earlier Init, so later encode calls
// answer not open instead of continuing with the old stream.
int init(ippAudioEncoderHandle* handle, int channels, int bitsPerSample, int sampleRate, int bitrate) {
    if (!handle)
        return IPPAUDIO_NO_HANDLE;
    if (channels < 1 || channels > 2 || bitsPerSample != 16 || sampleRate <= 0 || bitrate <= 0) {
        DebugLog("%s: cannot encode %d channels of %d bits at %d Hz, %d bit/s", handle->name, channels,
                 bitsPerSample, sampleRate, bitrate);
        handle->close();
        return IPPAUDIO_BAD_PARAMETERS;
    }
    // The settings must be stored before open, which reads them from the handle.
    handle->channels = channels;
    handle->bitsPerSample = bitsPerSample;
    handle->sampleRate = sampleRate;
    handle->bitrate = bitrate;
    return handle->open();
}

int encode(ippAudioEncoderHandle* handle, const unsigned char* input, int length, unsigned char* output,
           int* outputLength, int* frames) {
    return handle ? handle->encode(input, length, output, outputLength, frames) : IPPAUDIO_NO_HANDLE;
}

int params(ippAudioEncoderHandle* handle, int* channels, int* bitsPerSample, int* sampleRate, int* bitrate,
           int* inputBytes, int* outputFrameBytes) {
    if (!handle)
        return IPPAUDIO_NO_HANDLE;
    if (!handle->codec)
        return IPPAUDIO_NOT_OPEN;
    const int values[] = {handle->channels, handle->bitsPerSample, handle->sampleRate,
                          handle->bitrate,  handle->blockBytes(),  -1};
    // Must keep the same order as the values above, as the two arrays are paired by index. Callers
    // may pass null for a value they do not want.
    int* outputs[] = {channels, bitsPerSample, sampleRate, bitrate, inputBytes, outputFrameBytes};
    for (size_t i = 0; i < std::size(outputs); ++i) {
        if (outputs[i])
            *outputs[i] = values[i];
    }
    return IPPAUDIO_OK;
}

// Reopening also discards pending bytes and restarts the timestamps at 0. If it fails, the handle
// is left closed and needs Init again.
int refresh(ippAudioEncoderHandle* handle) {
    if (!handle)
        return IPPAUDIO_NO_HANDLE;
    if (!handle->codec)
        return IPPAUDIO_NOT_OPEN;
    return handle->open();
}

int release(ippAudioEncoderHandle* handle) {
    if (!handle)
        return IPPAUDIO_NO_HANDLE;
    handle->close();
    return IPPAUDIO_OK;
}

} // namespace

// The new handle has no encoder yet; Init must succeed before it can encode. The caller owns it.
ippAudioEncoderHandle* mp3ippCreateEncoder() {
    return new ippAudioEncoderHandle(AV_CODEC_ID_MP3, "mp3ipp");
}
int mp3ippInitEncoder(ippAudioEncoderHandle* handle, int channels, int bitsPerSample, int sampleRate,
                      int bitrate) {
    return init(handle, channels, bitsPerSample, sampleRate, bitrate);
}
int mp3ippEncodeSample(ippAudioEncoderHandle* handle, const unsigned char* input, int length,
                       unsigned char* output, int* outputLength, int* frames) {
    return encode(handle, input, length, output, outputLength, frames);
}
int mp3ippGetEncoderParams(ippAudioEncoderHandle* handle, int* channels, int* bitsPerSample, int* sampleRate,
                           int* bitrate, int* inputBytes, int* outputFrameBytes) {
    return params(handle, channels, bitsPerSample, sampleRate, bitrate, inputBytes, outputFrameBytes);
}
int mp3ippRefreshEncoder(ippAudioEncoderHandle* handle) {
    return refresh(handle);
}
int mp3ippReleaseEncoder(ippAudioEncoderHandle* handle) {
    return release(handle);
}

// The AAC id makes open select the LC profile and encode hand out single frames.
ippAudioEncoderHandle* aacippCreateEncoder() {
    return new ippAudioEncoderHandle(AV_CODEC_ID_AAC, "aacipp");
}
int aacippInitEncoder(ippAudioEncoderHandle* handle, int channels, int bitsPerSample, int sampleRate,
                      int bitrate) {
    return init(handle, channels, bitsPerSample, sampleRate, bitrate);
}
int aacippEncodeSample(ippAudioEncoderHandle* handle, const unsigned char* input, int length,
                       unsigned char* output, int* outputLength, int* frames) {
    return encode(handle, input, length, output, outputLength, frames);
}
int aacippGetEncoderParams(ippAudioEncoderHandle* handle, int* channels, int* bitsPerSample, int* sampleRate,
                           int* bitrate, int* inputBytes, int* outputFrameBytes) {
    return params(handle, channels, bitsPerSample, sampleRate, bitrate, inputBytes, outputFrameBytes);
}
int aacippRefreshEncoder(ippAudioEncoderHandle* handle) {
    return refresh(handle);
}
int aacippReleaseEncoder(ippAudioEncoderHandle* handle) {
    return release(handle);
}

// The destructor closes an encoder that is still open, and a null handle is accepted.
void ippAudioFreeHandle(ippAudioEncoderHandle* handle) {
    delete handle;
}
