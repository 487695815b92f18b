/*
 * Encodes planar 4:2:0 pictures with one libx264 context per stream and queues the result as NAL
 * units. Open checks the settings and builds the streams. SetFrame scales the picture where a
 * stream needs it and sends it to each stream in turn; drain collects the packets and queuePacket
 * cuts them into units, which only point into the held packets. SetFrame and SetFlush empty that
 * queue before they encode, so the caller must read the units with GetNal before calling either
 * again.
 */
#include "platform/codec/H264Encoder.h"

#include "Control/DebugLog.h"
#include "ImageProcessing/ImageResize.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <x264.h>
}

#include <algorithm>

namespace {

constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                    "medium",    "slow",      "slower",   "veryslow", "placebo"};

// Speeds outside the table go to its nearest end: -1 gives ultrafast, 12 gives placebo.
const char* presetOf(int speed) {
    return kPresets[std::clamp(speed, 0, 9)];
}

// Picks the highest listed profile not above the number: 88 gives main, 110 gives high, and
// anything below 77 is baseline.
const char* profileOf(int profileIdc) {
    if (profileIdc >= 100)
        return "high";
    if (profileIdc >= 77)
        return "main";
    return "baseline";
}

// The picture is the caller's: libavcodec only borrows it for the call.
void keepBuffer(void*, uint8_t*) {}

struct StreamConfig {
    int width;
    int height;
    int kbps;
    int maxKbps;
    int speed;
    int profileIdc;
    int levelIdc;
};

} // namespace

// One libx264 encoder with its reusable frame. The frame owns no pixels: SetFrame points it at the
// picture for one send and drops the buffer reference afterwards.
struct H264Encoder::Stream {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> scaled; // the picture at this stream's size, for the streams not at the input's
    int width = 0;
    int height = 0;
    ~Stream() {
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

// Stream is complete only in this file, so the constructor and destructor, which need to be able
// to destroy m_streams, are defined here.
H264Encoder::H264Encoder() = default;

H264Encoder::~H264Encoder() {
    releasePackets();
}

int H264Encoder::Version() {
    return X264_BUILD;
}

std::string H264Encoder::ErrorText(int error) {
    switch (error) {
    case Ok:
        return "no error";
    case NoEncoder:
        return "libavcodec has no libx264 encoder";
    case BadSettings:
        return "the encoder refused the settings";
    case BadPicture:
        return "the picture does not match the input size";
    case EncoderFailed:
        return "the encoder failed";
    default:
        break;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

std::unique_ptr<H264Encoder> H264Encoder::Open(const EncoderSettings& settings, int& error) {
    error = Ok;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        error = NoEncoder;
        return nullptr;
    }
    // Sizes must be even because 4:2:0 halves both sides for chroma; the timing values must be
    // positive because they form the frame rate.
    if (settings.input_width <= 0 || settings.input_height <= 0 || settings.input_width % 2 ||
        settings.input_height % 2 || settings.gop_num_units <= 0 || settings.gop_time_scale <= 0) {
        error = BadSettings;
        return nullptr;
    }
    std::vector<StreamConfig> configs;
    const bool multi = settings.svc_multistream_mode == 1 && settings.svc_num_layers > 0;
    const int baseWidth = settings.frame_width > 0 ? settings.frame_width : settings.input_width;
    const int baseHeight = settings.frame_height > 0 ? settings.frame_height : settings.input_height;
    configs.push_back({baseWidth, baseHeight, settings.rc_kbps, settings.rc_max_kbps, settings.speed_p,
                       settings.profile_idc, settings.level_idc});
    if (multi) {
        // Capped so that a larger svc_num_layers cannot index past svc_layer.
        const int layers = std::min(settings.svc_num_layers, EncoderSettings::kMaxLayers);
        for (int k = 0; k < layers; ++k) {
            const EncoderLayerSettings& layer = settings.svc_layer[size_t(k)];
            configs.push_back({layer.frame_width, layer.frame_height, layer.kbps, layer.max_kbps,
                               layer.speed_p, layer.profile_idc,
                               layer.level_idc < 0 ? settings.level_idc : layer.level_idc});
        }
    }

    auto encoder = std::unique_ptr<H264Encoder>(new H264Encoder);
    encoder->m_inputWidth = settings.input_width;
    encoder->m_inputHeight = settings.input_height;
    const int streams = int(configs.size());
    // A count of 0 leaves the choice to libx264. Otherwise the total is divided: 8 threads for 3
    // streams give 2 each, while 2 threads for 3 streams give 1 each, since a quotient of 0 would
    // mean automatic.
    const int threads = settings.mt_disable           ? 1
                        : settings.mt_num_threads > 0 ? std::max(1, settings.mt_num_threads / streams)
                                                      : 0;
    for (const StreamConfig& config : configs) {
        // A layer's size does not fall back to the input's, so a layer left at 0 fails the whole
        // Open; streams already built are freed with the encoder.
        if (config.width <= 0 || config.height <= 0 || config.width % 2 || config.height % 2 ||
            config.kbps <= 0) {
            error = BadSettings;
            return nullptr;
        }
        auto stream = std::make_unique<Stream>();
        stream->width = config.width;
        stream->height = config.height;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        stream->context = c;
        c->width = config.width;
        c->height = config.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is 100 ns, the unit of the picture times. The rate is given separately: 90000 /
        // (2 * 1500) is 30 frames per second.
        c->time_base = AVRational{1, 10000000};
        c->framerate = AVRational{settings.gop_time_scale, 2 * settings.gop_num_units};
        c->gop_size = settings.gop_keyframes;
        c->keyint_min = settings.gop_keyframes;
        c->max_b_frames = 0;
        c->bit_rate = int64_t(config.kbps) * 1000;
        // The peak is never below the average: 1000 kbps with a maximum of 800 runs with a peak of
        // 1000.
        const int maxKbps = std::max(config.maxKbps, config.kbps);
        c->rc_max_rate = int64_t(maxKbps) * 1000;
        c->rc_buffer_size = maxKbps * 1000; // one second
        c->qmin = settings.rc_qp_min;
        c->qmax = std::max(settings.rc_qp_min, settings.rc_qp_max);
        c->thread_count = threads;
        if (config.levelIdc > 0)
            c->level = config.levelIdc;
        av_opt_set(c->priv_data, "preset", presetOf(config.speed), 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        av_opt_set(c->priv_data, "profile", profileOf(config.profileIdc), 0);
        av_opt_set_int(c->priv_data, "forced-idr", 1, 0);
        av_opt_set(c->priv_data, "x264-params", "scenecut=0", 0);
        const int opened = avcodec_open2(c, codec, nullptr);
        if (opened < 0) {
            error = opened;
            return nullptr;
        }
        stream->frame = av_frame_alloc();
        stream->frame->format = AV_PIX_FMT_YUV420P;
        stream->frame->width = config.width;
        stream->frame->height = config.height;
        // SetFrame takes an empty scaled buffer as the sign to read the picture in place. A
        // 640x360 stream fed from a larger input gets 640 * 360 * 3 / 2 = 345600 bytes.
        if (config.width != settings.input_width || config.height != settings.input_height)
            stream->scaled.resize(size_t(config.width) * config.height * 3 / 2);
        encoder->m_streams.push_back(std::move(stream));
    }
    return encoder;
}

int H264Encoder::SetFrame(const uint8_t* picture, size_t length, int64_t time, bool keyRequest) {
    // Checked before releasePackets, so a refused picture leaves the units of the previous call
    // queued.
    const size_t need = size_t(m_inputWidth) * m_inputHeight * 3 / 2;
    if (!picture || length < need)
        return BadPicture;
    releasePackets();
    for (size_t i = 0; i < m_streams.size(); ++i) {
        Stream& stream = *m_streams[i];
        const uint8_t* source = picture;
        if (!stream.scaled.empty()) {
            ImageResize(picture, m_inputWidth, m_inputHeight, m_inputWidth, 0, 0, m_inputWidth, m_inputHeight,
                        stream.scaled.data(), stream.width, stream.height, stream.width, 12, 3);
            source = stream.scaled.data();
        }
        const size_t luma = size_t(stream.width) * stream.height;
        const size_t bytes = luma * 3 / 2;
        AVFrame* frame = stream.frame;
        // With a buffer reference set, libavcodec references the frame instead of copying its
        // pixels; the read-only flag marks the caller's picture as not writable.
        frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(source), bytes, keepBuffer, nullptr,
                                         AV_BUFFER_FLAG_READONLY);
        if (!frame->buf[0])
            return AVERROR(ENOMEM);
        frame->data[0] = const_cast<uint8_t*>(source);
        frame->data[1] = frame->data[0] + luma;
        frame->data[2] = frame->data[1] + luma / 4;
        frame->linesize[0] = stream.width;
        frame->linesize[1] = stream.width / 2;
        frame->linesize[2] = stream.width / 2;
        frame->pts = time;
        frame->pict_type = keyRequest ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        const int sent = avcodec_send_frame(stream.context, frame);
        av_buffer_unref(&frame->buf[0]);
        if (sent < 0)
            return sent;
        const int drained = drain(int(i));
        if (drained < 0)
            return drained;
    }
    return Ok;
}

// A null frame puts a context into draining. A repeated flush gets AVERROR_EOF, which is accepted,
// but it still drops units not yet read.
int H264Encoder::SetFlush() {
    releasePackets();
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const int sent = avcodec_send_frame(m_streams[i]->context, nullptr);
        if (sent < 0 && sent != AVERROR_EOF)
            return sent;
        const int drained = drain(int(i));
        if (drained < 0)
            return drained;
    }
    return Ok;
}

// Takes packets until the encoder wants another picture or has reached its end; both are normal
// and return 0. A received packet passes to queuePacket, which keeps it, so only the unused last
// one is freed here.
int H264Encoder::drain(int streamIndex) {
    AVCodecContext* context = m_streams[size_t(streamIndex)]->context;
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        const int received = avcodec_receive_packet(context, packet);
        if (received < 0) {
            av_packet_free(&packet);
            return received == AVERROR(EAGAIN) || received == AVERROR_EOF ? 0 : received;
        }
        queuePacket(streamIndex, packet);
    }
}

// Cuts an Annex B packet at its start codes; the last NAL unit ends the access unit.
void H264Encoder::queuePacket(int streamIndex, void* opaque) {
    AVPacket* packet = static_cast<AVPacket*>(opaque);
    const size_t index = m_packets.size();
    m_packets.push_back(packet);
    const uint8_t* data = packet->data;
    const size_t size = size_t(packet->size);
    const bool key = packet->flags & AV_PKT_FLAG_KEY;
    const size_t firstUnit = m_units.size();
    size_t i = 0;
    size_t start = std::string::npos;
    while (i + 3 <= size) {
        // Matches the three-byte start code; the extra zero of a four-byte one is trimmed from the
        // unit before it, which cannot itself end in a zero byte. In 00 00 00 01 67 42 00 00 00 01
        // 68 CE the matches are at 1 and 7: the first unit starts at 4 and its end moves back from
        // 7 to 6, giving 67 42, and the second runs from 10 to the end of the packet.
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && data[end - 1] == 0)
                    --end;
                m_units.push_back({index, start, int(end - start), packet->pts, key, false, streamIndex});
            }
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    if (start != std::string::npos && start < size)
        m_units.push_back({index, start, int(size - start), packet->pts, key, false, streamIndex});
    // The comparison keeps a packet without a start code from marking a unit of an earlier packet.
    if (m_units.size() > firstUnit)
        m_units.back().endOfAccessUnit = true;
}

bool H264Encoder::GetNal(Nal& nal) {
    if (m_nextUnit >= m_units.size())
        return false;
    const Unit& unit = m_units[m_nextUnit++];
    const AVPacket* packet = static_cast<const AVPacket*>(m_packets[unit.packet]);
    nal.data = packet->data + unit.offset;
    nal.size = unit.size;
    nal.time = unit.time;
    nal.key = unit.key;
    nal.endOfAccessUnit = unit.endOfAccessUnit;
    nal.stream = unit.stream;
    return true;
}

// Units refer to packets by index, so both lists and the read position are reset together.
void H264Encoder::releasePackets() {
    for (void* opaque : m_packets) {
        AVPacket* packet = static_cast<AVPacket*>(opaque);
        av_packet_free(&packet);
    }
    m_packets.clear();
    m_units.clear();
    m_nextUnit = 0;
}
