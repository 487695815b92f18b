/*
 * Turns H.264 NAL units into tightly packed 8-bit 4:2:0 pictures for two kinds of caller. One
 * gives a bare unit with a tick time and gets its pictures through a VideoCallbackReceive, the
 * other gives a length-prefixed VideoFrame and gets new frames sent through its commander. Both
 * paths rebuild their input behind start codes in m_unit, feed the same H264Decoder and convert
 * with copyAs420 into m_picture, so they share buffers as well as decoder state. Initialize has to
 * succeed first; before it and after Destroy the decoding calls return without doing anything.
 */
#include "h264vsofts/H264vSoftsDecoder.h"

#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"
#include "Control/RootServices.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/H264vSoftsDecoderCommander.h"
#include "h264vsofts/VideoCallbackReceive.h"
#include "platform/codec/AvErrorText.h"
#include "platform/codec/H264Decoder.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

RateLimitedLog s_feedFailed;
RateLimitedLog s_refused;
RateLimitedLog s_noTimeScale;
RateLimitedLog s_badLength;
RateLimitedLog s_noMemory;

// Packet times go through the decoder in ticks of 1/10000 ms.
constexpr double kTicksPerMs = 10000.0;

void appendStartCode(std::vector<uint8_t>& out) {
    static constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
    out.insert(out.end(), kStartCode, kStartCode + 4);
}

// Copies the picture as 8-bit 4:2:0 into `out` (resized as needed); the byte count, or 0 when the
// picture cannot be delivered (logged).
size_t copyAs420(const H264Decoder::Picture& picture, std::vector<uint8_t>& out) {
    const int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || !picture.planes[0] || !picture.planes[1] || !picture.planes[2])
        return 0;
    // The side limit comes before any size is computed: the largest picture let through takes 8192
    // * 8192 * 3 / 2 = 100663296 bytes, so the count still fits the int that the receiver gets.
    if (w > H264vSoftsDecoder::kMaxSide || h > H264vSoftsDecoder::kMaxSide || picture.bitsPerSample != 8 ||
        picture.chromaFormat < 1 || picture.chromaFormat > 3) {
        s_refused.log("H264vSoftsDecoder:: picture %dx%d, %d bits, chroma format %d refused", w, h,
                      picture.bitsPerSample, picture.chromaFormat);
        return 0;
    }
    // Odd sides round down, so a 5x3 picture gets 2x1 chroma planes and 15 + 2 * 2 = 19 bytes. It
    // also keeps the averaging below inside the source, since row 2 * row + 1 stays under h.
    const int cw = w / 2, ch = h / 2;
    const size_t size = size_t(w) * h + 2 * size_t(cw) * ch;
    // A smaller picture leaves older bytes behind its own, so callers must go by the returned
    // count and not by out.size().
    if (out.size() < size)
        out.assign(size, 0);
    uint8_t* y = out.data();
    // Source rows may be padded to their stride while the output has none, hence a copy per row.
    for (int row = 0; row < h; ++row)
        std::memcpy(y + size_t(row) * w, picture.planes[0] + int64_t(row) * picture.strides[0], size_t(w));
    for (int plane = 1; plane <= 2; ++plane) {
        // The chroma planes follow the luma directly: at 640x480 plane 1 starts at byte 307200 and
        // plane 2 at 307200 + 76800 = 384000.
        uint8_t* dst = y + size_t(w) * h + size_t(plane - 1) * cw * ch;
        const uint8_t* src = picture.planes[plane];
        const int stride = picture.strides[plane];
        for (int row = 0; row < ch; ++row) {
            uint8_t* d = dst + size_t(row) * cw;
            if (picture.chromaFormat == 1) {
                std::memcpy(d, src + int64_t(row) * stride, size_t(cw));
                continue;
            }
            // 4:2:2 halves the rows, 4:4:4 the rows and the columns, by averaging.
            const uint8_t* a = src + int64_t(2 * row) * stride;
            const uint8_t* b = a + stride;
            // The added 1 or 2 rounds to nearest: 10 and 13 give 24 >> 1 = 12, and 10, 11, 12, 14
            // give 49 >> 2 = 12. The sums are computed as int, so they can't wrap at 255.
            if (picture.chromaFormat == 2) {
                for (int x = 0; x < cw; ++x)
                    d[x] = uint8_t((a[x] + b[x] + 1) >> 1);
            } else {
                for (int x = 0; x < cw; ++x)
                    d[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
            }
        }
    }
    return size;
}

} // namespace

H264vSoftsDecoder::H264vSoftsDecoder() = default;

H264vSoftsDecoder::~H264vSoftsDecoder() {
    DebugLog("H264vSoftsDecoder::~H264vSoftsDecoder()");
    Destroy();
}

bool H264vSoftsDecoder::Initialize() {
    // A repeated call keeps the running decoder and its frame numbering.
    if (m_opened)
        return true;
    DebugLog("H264vSoftsDecoder::Initialize enter");
    m_nextOutputFrame = -1;
    std::string error;
    m_decoder = H264Decoder::Open(2, error);
    if (!m_decoder) {
        DebugLog("H264vSoftsDecoder:: v4d_open_ex() failed (%d): %s", -1, error);
        return false;
    }
    m_opened = true;
    DebugLog("H264vSoftsDecoder::Initialize leave");
    return true;
}

void H264vSoftsDecoder::Destroy() {
    if (!m_opened)
        return;
    // Clearing the flag makes a second call harmless, such as the destructor's after an explicit
    // Destroy.
    m_opened = false;
    DebugLog("H264vSoftsDecoder::Destroy()");
    m_decoder.reset();
}

void H264vSoftsDecoder::DecodeFrame(const uint8_t* data, int length, int64_t time,
                                    VideoCallbackReceive* receiver) {
    if (!m_opened)
        return;
    const H264Decoder::Receive receive = [this, receiver](const H264Decoder::Picture& picture) {
        const size_t size = copyAs420(picture, m_picture);
        if (size == 0 || !receiver)
            return;
        // The scale is checked per picture and not before decoding, so the decoder still sees
        // every unit and keeps the references that later pictures build on.
        if (m_timeScale <= 0) {
            s_noTimeScale.log("H264vSoftsDecoder:: time scale %d: picture dropped", m_timeScale);
            return;
        }
        // With a time scale of 90000, a picture at tick 180000 is delivered at 2000 ms.
        const double ms = 1000.0 * double(picture.time) / double(m_timeScale);
        receiver->AddVideoFrame(ms, int(size), m_picture.data(), picture.width, picture.height,
                                VideoFrame::YUV12, picture.width, false);
    };
    if (!data || length <= 0) {
        m_decoder->Drain(receive);
        return;
    }
    m_unit.clear();
    appendStartCode(m_unit);
    m_unit.insert(m_unit.end(), data, data + length);
    const int result = m_decoder->Decode(m_unit.data(), int(m_unit.size()), time, receive);
    if (result != 0)
        s_feedFailed.log("H264vSoftsDecoder:: v4d_nal_extractor_feed_data() failed (%d): %s", result,
                         avErrorText(result));
}

void H264vSoftsDecoder::SetParameterSets(const uint8_t* sps, int spsSize, const uint8_t* pps, int ppsSize) {
    // Clearing first means that a call with a missing set also withdraws sets still waiting. The
    // SPS goes in front because the PPS refers to it.
    m_parameterSets.clear();
    if (!sps || !pps || spsSize <= 0 || ppsSize <= 0)
        return;
    appendStartCode(m_parameterSets);
    m_parameterSets.insert(m_parameterSets.end(), sps, sps + spsSize);
    appendStartCode(m_parameterSets);
    m_parameterSets.insert(m_parameterSets.end(), pps, pps + ppsSize);
}

// A return of 1 doesn't promise a picture: bad lengths and decoder errors are logged and still
// give 1.
int H264vSoftsDecoder::DecodeFrame(VideoFrame* frame, H264vSoftsDecoderCommander* commander) {
    if (!frame || !m_opened || !frame->data || frame->length == 0 ||
        (frame->format != VideoFrame::H264VSOFTS && frame->format != VideoFrame::H264IPP))
        return 0;
    // Output ids start at the first frame's id and then count pictures, not inputs: after a first
    // frame 100 they run 100, 101, 102.
    if (m_nextOutputFrame == -1)
        m_nextOutputFrame = frame->id;
    if (!m_header)
        m_header = std::make_unique<VideoFrame>();
    // Saved before decoding because pictures may arrive during Decode. A picture the decoder held
    // back therefore carries the newest input's header, but a time of its own.
    m_header->copyHeaderFrom(*frame);

    // Every length prefix becomes a start code; the input itself stays as it came.
    m_unit = m_parameterSets;
    m_parameterSets.clear();
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame->data);
    const size_t length = frame->length;
    for (size_t at = 0; at < length;) {
        if (length - at < 4) {
            s_badLength.log("H264vSoftsDecoder:: frame %d: %lu bytes left behind its last NAL unit", frame->id,
                            length - at);
            break;
        }
        // The length is big-endian: 00 00 01 02 means 258 bytes.
        const size_t unit = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 |
                            size_t(bytes[at + 3]);
        at += 4;
        // Comparing with what is left, rather than adding unit to at, can't overflow. A bad length
        // ends the walk, but the units gathered before it are still decoded.
        if (unit == 0 || unit > length - at) {
            s_badLength.log("H264vSoftsDecoder:: frame %d: NAL unit of %lu bytes with %lu left", frame->id, unit,
                            length - at);
            break;
        }
        appendStartCode(m_unit);
        m_unit.insert(m_unit.end(), bytes + at, bytes + at + unit);
        at += unit;
    }
    if (m_unit.empty())
        return 1;
    const H264Decoder::Receive receive = [this, commander](const H264Decoder::Picture& picture) {
        sendPicture(picture, commander);
    };
    const int result = m_decoder->Decode(m_unit.data(), int(m_unit.size()),
                                         std::llround(frame->time * kTicksPerMs), receive);
    if (result != 0)
        s_feedFailed.log("H264vSoftsDecoder:: v4d_nal_extractor_feed_data() failed (%d): %s", result,
                         avErrorText(result));
    return 1;
}

void H264vSoftsDecoder::Flush(H264vSoftsDecoderCommander* commander) {
    if (!m_opened)
        return;
    m_decoder->Drain([this, commander](const H264Decoder::Picture& picture) { sendPicture(picture, commander); });
}

void H264vSoftsDecoder::sendPicture(const H264Decoder::Picture& picture, H264vSoftsDecoderCommander* commander) {
    const size_t size = copyAs420(picture, m_picture);
    // m_header is null until a first frame was accepted, so a Flush before that sends nothing.
    if (size == 0 || !commander || !m_header)
        return;
    auto out = std::make_unique<VideoFrame>();
    out->copyHeaderFrom(*m_header);
    RootServices* root = RootServices::of(commander);
    if (!out->allocate(unsigned(size), root ? root->packetMemory() : nullptr)) {
        s_noMemory.log("H264vSoftsDecoder:: no memory for a picture of %lu bytes", size);
        return;
    }
    std::memcpy(out->data, m_picture.data(), size);
    out->length = uint32_t(size);
    // Counted up only once the memory is there, so a picture dropped above leaves no gap in the
    // ids.
    out->id = m_nextOutputFrame++;
    out->format = VideoFrame::YUV12;
    out->setSize(picture.width, picture.height);
    out->bytesPerLine = picture.width;
    // A negative time leaves the one copied from the input's header.
    if (picture.time >= 0)
        out->time = double(picture.time) / kTicksPerMs;
    commander->SendPacket(out.release(), 1);
}
