/*
 * Offers an encoder and a decoder behind plain handles, built on H264Encoder and H264Decoder, and
 * translates between Annex B start codes and frames whose NAL units carry a four-byte length. The
 * encoder side copies its parameters at init, derives the settings each time it opens, and holds a
 * finished frame in the handle until the caller's buffer can take it. Later changes only mark the
 * handle, and the next encode call reopens the encoder. The decoder side gathers parameter sets
 * and units into one Annex B buffer, decodes it and copies a picture out.
 */
#include "platform/codec/H264IppLibrary.h"

#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/h264ippFrame.h"
#include "platform/codec/AvcConfigurationRecord.h"
#include "platform/codec/H264Decoder.h"
#include "platform/codec/H264Encoder.h"

#include <libavcodec/version.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A non-empty pending is a frame finished but not yet delivered; no further picture is encoded
// until it has gone out.
struct h264ippEncoderHandle {
    h264ippEncoderParameters parameters;
    std::unique_ptr<H264Encoder> encoder;
    bool reopen = false;   // the stream starts again at the next picture
    bool keyFrame = false; // the next picture is a key frame
    int64_t pictures = 0;
    std::vector<uint8_t> pending; // an encoded frame the caller's buffer could not take
    uint32_t pendingWords[4] = {0, 0, 0, 0};
    std::vector<uint8_t> header;
};

struct h264ippDecoderHandle {
    std::unique_ptr<H264Decoder> decoder;
    std::vector<uint8_t> stream; // the frame as Annex B
    int width = 0;
    int height = 0;
    int bytes = 0;
};

namespace {

RateLimitedLog s_encodeFailed;
RateLimitedLog s_badUnit;
RateLimitedLog s_pictureRefused;

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// A code without a rate runs at 30 frames per second.
int framesPerSecond(int code) {
    const int fps = h264ippFramesPerSecond(code);
    return fps > 0 ? fps : 30;
}

// The encoder settings the record asks for.
EncoderSettings settingsOf(const h264ippEncoderParameters& parameters) {
    // The record's own encoder settings are the base. A bitrate of 1500000 sets rc_kbps to 1500
    // and raises the peak to at least 1500 + 450 = 1950; a higher configured peak stays.
    EncoderSettings settings = parameters.encoder;
    if (parameters.bitrate > 0) {
        settings.rc_kbps = std::max(1, parameters.bitrate / 1000);
        settings.rc_max_kbps = std::max(settings.rc_max_kbps, settings.rc_kbps + settings.rc_kbps * 3 / 10);
    }
    // A stored 59 means a key frame every 60 pictures; a negative value keeps the configured
    // distance.
    if (parameters.key_frame_interval_minus_one >= 0)
        settings.gop_keyframes = parameters.key_frame_interval_minus_one + 1;
    // With 1500 units the rate is time_scale / 3000, so 25 frames per second need 75000.
    settings.gop_num_units = 1500;
    settings.gop_time_scale = 3000 * framesPerSecond(parameters.frame_rate_code);
    // h264ippEncodeFrame joins all queued units into one frame without looking at their stream, so
    // there must be only one.
    settings.svc_multistream_mode = 0;
    settings.svc_num_layers = 0;
    return settings;
}

// Builds a new encoder from the current parameters and discards an undelivered frame. On failure
// the handle has no encoder, and encode calls return H264IPP_NOT_OPEN until an init succeeds.
int open(h264ippEncoderHandle& handle) {
    int error = 0;
    handle.encoder = H264Encoder::Open(settingsOf(handle.parameters), error);
    handle.reopen = false;
    handle.pending.clear();
    if (!handle.encoder) {
        DebugLog("h264ipp: the encoder does not open: %s", H264Encoder::ErrorText(error));
        return H264IPP_BAD_PARAMETERS;
    }
    return H264IPP_OK;
}

// The length is big-endian and does not count itself: 300 bytes get the prefix 00 00 01 2C.
void appendUnit(std::vector<uint8_t>& out, const uint8_t* data, int size) {
    const uint32_t length = uint32_t(size);
    const uint8_t prefix[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    out.insert(out.end(), prefix, prefix + 4);
    out.insert(out.end(), data, data + size);
}

// Moves the encoded frame to the caller's buffer, or tells it the size it needs.
int deliver(h264ippEncoderHandle& handle, h264ippFrame* frame) {
    const int size = int(handle.pending.size());
    // The frame stays in pending here, so the caller can come back with a buffer of the size
    // reported in ippSize.
    if (!frame->ippData || frame->ippSize < size) {
        frame->ippSize = size;
        return H264IPP_BUFFER_TOO_SMALL;
    }
    if (size > 0)
        std::memcpy(frame->ippData, handle.pending.data(), size_t(size));
    frame->ippSize = size;
    std::copy(handle.pendingWords, handle.pendingWords + 4, frame->ippWords);
    frame->ippKeyFrame = 1;
    handle.pending.clear();
    return H264IPP_OK;
}

} // namespace

void h264ippStaticInit() {
    DebugLog("h264ipp: H.264 over libx264 build %d, libavcodec %s", H264Encoder::Version(),
             std::string(LIBAVCODEC_IDENT));
}

int h264ippGetNumCores() {
    // hardware_concurrency returns 0 when the count is unknown.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

h264ippEncoderHandle* h264ippCreateEncoder() {
    return new h264ippEncoderHandle;
}

int h264ippInitEncoder(h264ippEncoderHandle* handle, const h264ippEncoderParameters* parameters) {
    if (!handle || !parameters)
        return H264IPP_NO_HANDLE;
    handle->parameters = *parameters;
    handle->pictures = 0;
    handle->header.clear();
    return open(*handle);
}

const h264ippEncoderParameters* h264ippGetEncoderParams(h264ippEncoderHandle* handle) {
    return handle ? &handle->parameters : nullptr;
}

// Only marks the handle; the next picture begins a new stream. Picture times run on, since only
// h264ippInitEncoder resets the count.
int h264ippRefreshEncoder(h264ippEncoderHandle* handle) {
    if (!handle)
        return H264IPP_NO_HANDLE;
    handle->reopen = true;
    return handle->encoder ? H264IPP_OK : H264IPP_NOT_OPEN;
}

int h264ippSetQuantMax(h264ippEncoderHandle* handle, int quantiser) {
    if (!handle)
        return H264IPP_NO_HANDLE;
    EncoderSettings& settings = handle->parameters.encoder;
    // With rc_qp_min at 10, a request for 5 becomes 10 and one for 60 becomes 51. An unchanged
    // limit does not restart the stream.
    const int wanted = std::clamp(quantiser, settings.rc_qp_min, 51);
    if (wanted != settings.rc_qp_max) {
        settings.rc_qp_max = wanted;
        handle->reopen = true; // libx264 takes its limits when it opens
    }
    return handle->encoder ? H264IPP_OK : H264IPP_NOT_OPEN;
}

int h264ippForceKeyFrame(h264ippEncoderHandle* handle) {
    if (!handle)
        return H264IPP_NO_HANDLE;
    handle->keyFrame = true;
    return H264IPP_OK;
}

// Gives null and length 0 until a picture has produced both parameter sets. The pointer leads into
// the handle and holds only until a later picture with parameter sets, or an init, replaces the
// header.
int h264ippGetAVCHeader(h264ippEncoderHandle* handle, unsigned char** data, int* length) {
    if (!handle || !data || !length)
        return H264IPP_NO_HANDLE;
    *data = handle->header.empty() ? nullptr : handle->header.data();
    *length = int(handle->header.size());
    return H264IPP_OK;
}

int h264ippEncodeFrame(h264ippEncoderHandle* handle, const unsigned char* input, int length, h264ippFrame* frame) {
    if (!handle || !frame)
        return H264IPP_NO_HANDLE;
    // A frame that did not fit last time goes out first, and this call's input is ignored. After
    // H264IPP_BUFFER_TOO_SMALL the caller therefore repeats the call for the same picture. Coming
    // before the reopen check, this also saves the frame from being cleared by open.
    if (!handle->pending.empty())
        return deliver(*handle, frame);
    if (handle->reopen && handle->encoder && open(*handle) != H264IPP_OK)
        return H264IPP_NOT_OPEN;
    if (!handle->encoder)
        return H264IPP_NOT_OPEN;
    const int fps = framesPerSecond(handle->parameters.frame_rate_code);
    // Multiplying before dividing keeps rounding from adding up: at 30 frames per second pictures
    // 1, 2 and 3 get 333333, 666666 and 1000000.
    const int64_t time = handle->pictures++ * 10000000 / fps;
    const int result = handle->encoder->SetFrame(input, size_t(std::max(0, length)), time, handle->keyFrame);
    handle->keyFrame = false;
    if (result != 0) {
        s_encodeFailed.log("h264ipp: the picture is not encoded: %s", H264Encoder::ErrorText(result));
        return H264IPP_ENCODE_FAILED;
    }
    // One access unit per picture; the parameter sets lead a key frame.
    std::vector<uint8_t> sps, pps, units;
    H264Encoder::Nal nal;
    while (handle->encoder->GetNal(nal)) {
        if (nal.size <= 0)
            continue;
        // The low five bits are the NAL unit type: 7 is a sequence parameter set, 8 a picture
        // parameter set. Both are held apart so that they can be placed ahead of the slices.
        const int type = nal.data[0] & 0x1F;
        if (type == 7)
            sps.assign(nal.data, nal.data + nal.size);
        else if (type == 8)
            pps.assign(nal.data, nal.data + nal.size);
        else if (type != 6 && type != 9) // SEI and delimiters stay out
            appendUnit(units, nal.data, nal.size);
    }
    std::vector<uint8_t>& out = handle->pending;
    std::fill(handle->pendingWords, handle->pendingWords + 4, 0u);
    // The words are the first and last byte positions of each parameter set, length prefix
    // included. An SPS of 20 bytes and a PPS of 4 give 0, 23, 24 and 31; without both sets the
    // words stay 0.
    if (!sps.empty() && !pps.empty()) {
        appendUnit(out, sps.data(), int(sps.size()));
        appendUnit(out, pps.data(), int(pps.size()));
        handle->pendingWords[0] = 0;
        handle->pendingWords[1] = uint32_t(4 + sps.size() - 1);
        handle->pendingWords[2] = uint32_t(4 + sps.size());
        handle->pendingWords[3] = uint32_t(8 + sps.size() + pps.size() - 1);
        handle->header = AvcDecoderConfigurationRecord(sps.data(), int(sps.size()), pps.data(), int(pps.size()));
    }
    out.insert(out.end(), units.begin(), units.end());
    return deliver(*handle, frame);
}

void h264ippReleaseEncoder(h264ippEncoderHandle* handle) {
    delete handle;
}

h264ippDecoderHandle* h264ippCreateDecoder() {
    return new h264ippDecoderHandle;
}

int h264ippInitDecoder(h264ippDecoderHandle* handle, const unsigned char* header, int length) {
    if (!handle)
        return H264IPP_NO_HANDLE;
    std::string error;
    handle->decoder = H264Decoder::Open(2, error);
    if (!handle->decoder) {
        DebugLog("h264ipp: the decoder does not open: %s", error);
        return H264IPP_NOT_OPEN;
    }
    // The record's parameter sets go ahead of the first frame.
    handle->stream.clear();
    // From byte 5 the record holds a count of SPS in the low five bits, the sets with two-byte
    // big-endian lengths, then a full-byte count of PPS and those sets. With E1 at 5 and 00 14 at
    // 6, one SPS of 20 bytes fills 8 to 27 and the PPS count is at 28.
    if (header && length >= 7) {
        size_t at = 5;
        for (int list = 0; list < 2 && at < size_t(length); ++list) {
            const int count = list == 0 ? (header[at] & 0x1F) : header[at];
            ++at;
            for (int k = 0; k < count && at + 2 <= size_t(length); ++k) {
                const size_t size = size_t(header[at]) << 8 | header[at + 1];
                at += 2;
                if (size > size_t(length) - at)
                    return H264IPP_BAD_PARAMETERS;
                handle->stream.insert(handle->stream.end(), kStartCode, kStartCode + 4);
                handle->stream.insert(handle->stream.end(), header + at, header + at + size);
                at += size;
            }
        }
    }
    return H264IPP_OK;
}

int h264ippDecodeFrame(h264ippDecoderHandle* handle, const unsigned char* input, int length, unsigned char* output,
                       int* a, int* b, int* c) {
    if (!handle || !a || !b || !c)
        return H264IPP_NO_HANDLE;
    // c brings the buffer size in and takes the picture size out, so it is read before being
    // zeroed. A null output counts as size 0: the picture is measured but not copied.
    const int capacity = output ? *c : 0;
    *a = *b = *c = 0;
    if (!handle->decoder)
        return H264IPP_NOT_OPEN;
    for (size_t at = 0; input && at + 4 <= size_t(std::max(0, length));) {
        const size_t unit = size_t(input[at]) << 24 | size_t(input[at + 1]) << 16 | size_t(input[at + 2]) << 8 |
                            size_t(input[at + 3]);
        at += 4;
        // A zero or overlong length ends the scan, but units gathered before it are still decoded.
        // The loop condition keeps at within length, so the subtraction cannot wrap.
        if (unit == 0 || unit > size_t(length) - at) {
            s_badUnit.log("h264ipp: a NAL unit of %zu bytes with %zu left", unit, size_t(length) - at);
            break;
        }
        handle->stream.insert(handle->stream.end(), kStartCode, kStartCode + 4);
        handle->stream.insert(handle->stream.end(), input + at, input + at + unit);
        at += unit;
    }
    bool written = false;
    const auto receive = [&](const H264Decoder::Picture& picture) {
        const int w = picture.width, h = picture.height;
        // The size limit also keeps the byte count within an int: 8192x8192 needs 100663296.
        if (picture.chromaFormat != 1 || picture.bitsPerSample != 8 || w <= 0 || h <= 0 || w > 8192 || h > 8192) {
            s_pictureRefused.log("h264ipp: a picture of %dx%d (chroma %d, %d bits) is not 8-bit 4:2:0", w, h,
                                 picture.chromaFormat, picture.bitsPerSample);
            return;
        }
        // Chroma sides round up, so a 5x3 picture takes 15 + 2 * 3 * 2 = 27 bytes.
        const int bytes = w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
        handle->width = w, handle->height = h, handle->bytes = bytes;
        *a = w, *b = h, *c = bytes;
        if (written || bytes > capacity)
            return;
        // Rows are copied one by one because the decoder's stride can exceed the width, while the
        // output is packed without gaps.
        unsigned char* to = output;
        for (int plane = 0; plane < 3; ++plane) {
            const int pw = plane == 0 ? w : (w + 1) / 2;
            const int ph = plane == 0 ? h : (h + 1) / 2;
            for (int row = 0; row < ph; ++row, to += pw)
                std::memcpy(to, picture.planes[plane] + size_t(row) * size_t(picture.strides[plane]), size_t(pw));
        }
        written = true;
    };
    // Decode goes on after an error, so a picture may have been written even when this call
    // reports failure. The parser and decoder hold data back, so the picture can also belong to an
    // earlier call's input.
    const int result = handle->stream.empty() ? 0
                                              : handle->decoder->Decode(handle->stream.data(), int(handle->stream.size()),
                                                                        -1, receive);
    // Cleared only after decoding, because the parameter sets from h264ippInitDecoder wait here
    // for the first frame.
    handle->stream.clear();
    return result == 0 ? H264IPP_OK : H264IPP_ENCODE_FAILED;
}

int h264ippGetDecoderParams(h264ippDecoderHandle* handle, int* a, int* b, int* c) {
    if (!handle || !a || !b || !c)
        return H264IPP_NO_HANDLE;
    *a = handle->width, *b = handle->height, *c = handle->bytes;
    return H264IPP_OK;
}

void h264ippReleaseDecoder(h264ippDecoderHandle* handle) {
    delete handle;
}
