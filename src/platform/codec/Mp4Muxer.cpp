/*
 * Builds an MP4 through libavformat: open creates the context, both streams and the header, write
 * copies each frame into a packet for the interleaver, and finish writes the trailer and frees the
 * context. A non-null m_context means open. m_lastError latches a packet failure, after which
 * further packets are refused until the next open. Video is stream 0 and audio stream 1, an order
 * set in open that write relies on.
 */
#include "platform/codec/Mp4Muxer.h"

#include "platform/codec/AvErrorText.h"
#include "platform/codec/AvcSequenceInfo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cstring>

namespace {

// libavformat frees extradata together with the codec parameters, so it has to come from the
// av_malloc family. The zeroed padding is required because bitstream readers may read past the
// end. Empty input counts as success and leaves the stream without extradata.
bool setExtradata(AVCodecParameters* parameters, const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return true;
    parameters->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata)
        return false;
    std::memcpy(parameters->extradata, bytes.data(), bytes.size());
    parameters->extradata_size = int(bytes.size());
    return true;
}

} // namespace

Mp4Muxer::Mp4Muxer() = default;

// The result of finish is lost here; a caller that needs to know whether the index was written
// calls finish itself.
Mp4Muxer::~Mp4Muxer() {
    if (m_context)
        finish();
}

std::string Mp4Muxer::open(const std::string& path, const Video& video, const Audio& audio) {
    if (m_context)
        finish();
    m_videoFrames = m_audioFrames = 0;
    m_lastError.clear();
    // Frees whatever was built so far, so a failed open leaves isOpen false and a later finish
    // cannot write a trailer to a file that has no header.
    auto fail = [&](const std::string& reason) {
        close();
        m_lastError = reason;
        return reason;
    };
    if (int code = avformat_alloc_output_context2(&m_context, nullptr, "mp4", path.c_str()); code < 0)
        return fail("no MP4 muxer: " + avErrorText(code));

    AVStream* videoStream = avformat_new_stream(m_context, nullptr);
    AVStream* audioStream = avformat_new_stream(m_context, nullptr);
    if (!videoStream || !audioStream)
        return fail("cannot add the streams");
    videoStream->time_base = AVRational{1, 1000};
    AVCodecParameters* v = videoStream->codecpar;
    v->codec_type = AVMEDIA_TYPE_VIDEO;
    v->codec_id = AV_CODEC_ID_H264;
    // The track names the picture the stream holds, which the encoder may have made larger.
    const auto sequence = AvcSequenceInfo::FromAvcc(video.avcc.data(), video.avcc.size());
    v->width = sequence ? sequence->width : video.width;
    v->height = sequence ? sequence->height : video.height;
    m_audioRate = audio.sampleRate;
    // Rounded to whole milliseconds: 25 fps gives 40, 30 fps gives 33 (33.33 + 0.5, cut down). An
    // unknown rate gives 0.
    m_frameDurationMs = video.frameRate > 0 ? int64_t(1000.0 / video.frameRate + 0.5) : 0;
    audioStream->time_base = AVRational{1, audio.sampleRate > 0 ? audio.sampleRate : 1};
    AVCodecParameters* a = audioStream->codecpar;
    a->codec_type = AVMEDIA_TYPE_AUDIO;
    a->codec_id = AV_CODEC_ID_AAC;
    a->sample_rate = audio.sampleRate;
    av_channel_layout_default(&a->ch_layout, audio.channels > 0 ? audio.channels : 1);
    a->bit_rate = audio.bitRate;
    a->frame_size = 1024;
    if (!setExtradata(v, video.avcc) || !setExtradata(a, audio.audioSpecificConfig))
        return fail("out of memory");

    if (int code = avio_open(&m_context->pb, path.c_str(), AVIO_FLAG_WRITE); code < 0)
        return fail("cannot open " + path + ": " + avErrorText(code));
    if (int code = avformat_write_header(m_context, nullptr); code < 0)
        return fail("cannot write the header of " + path + ": " + avErrorText(code));
    return {};
}

bool Mp4Muxer::write(int stream, const uint8_t* data, size_t size, int64_t pts, int64_t duration, bool key) {
    if (!m_context || !m_lastError.empty() || !data || size == 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, int(size)) < 0) {
        av_packet_free(&packet);
        m_lastError = "out of memory";
        return false;
    }
    std::memcpy(packet->data, data, size);
    packet->stream_index = stream;
    // Decode and presentation times are the same, so pictures have to arrive in display order,
    // without reordering.
    packet->pts = packet->dts = pts;
    packet->duration = duration;
    if (key)
        packet->flags |= AV_PKT_FLAG_KEY;
    // avformat_write_header may replace the time bases asked for in open, so times go from the
    // caller's units (milliseconds for video, samples for audio) to what the stream now holds.
    // With a 1/16000 base, 40 ms becomes 640.
    const AVRational ours =
        stream == 0 ? AVRational{1, 1000} : AVRational{1, m_audioRate > 0 ? m_audioRate : 1};
    av_packet_rescale_ts(packet, ours, m_context->streams[stream]->time_base);
    // The interleaver takes over the packet's data even when it fails, so only the empty packet is
    // left to free.
    const int code = av_interleaved_write_frame(m_context, packet);
    av_packet_free(&packet);
    if (code < 0) {
        m_lastError = "cannot write a packet: " + avErrorText(code);
        return false;
    }
    return true;
}

bool Mp4Muxer::writeVideo(const uint8_t* data, size_t size, int64_t timeMs, bool key) {
    const bool written = write(0, data, size, timeMs, m_frameDurationMs, key);
    m_videoFrames += written ? 1 : 0;
    return written;
}

bool Mp4Muxer::writeAudio(const uint8_t* data, size_t size, int64_t samplePosition) {
    // Times count samples, so consecutive frames lie 1024 apart. Audio frames are all marked as
    // key, since a player can start at any of them.
    const bool written = write(1, data, size, samplePosition, 1024, true);
    m_audioFrames += written ? 1 : 0;
    return written;
}

std::string Mp4Muxer::finish() {
    if (!m_context)
        return "not open";
    // The earliest failure is the one reported, but the trailer and the close are still carried
    // out after it.
    std::string failure = m_lastError;
    if (int code = av_write_trailer(m_context); code < 0 && failure.empty())
        failure = "cannot write the index: " + avErrorText(code);
    // Closing flushes buffered bytes, so its code can be the first sign of a full disk. It also
    // nulls pb, which keeps close() from closing it again.
    if (int code = avio_closep(&m_context->pb); code < 0 && failure.empty())
        failure = "cannot close the file: " + avErrorText(code);
    close();
    m_lastError = failure;
    return failure;
}

void Mp4Muxer::close() {
    if (!m_context)
        return;
    if (m_context->pb)
        avio_closep(&m_context->pb);
    avformat_free_context(m_context);
    m_context = nullptr;
}
