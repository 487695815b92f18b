/*
 * Copies the H.264 and AAC streams of an MP4 file into an MPEG-TS segment without encoding them
 * again, moving their time stamps by an offset. remuxMp4ToTs has a Remux write to a temporary file
 * and renames it once the segment is complete. Inside, run opens the input, sets up the output
 * streams from it, copies the packets and finishes the file. Each step returns an empty string on
 * success or the reason for its failure, and a separate flag tells failures of writing from those
 * of the input.
 */
#include "platform/mp4_merge/TsRemux.h"

#include "platform/codec/AvErrorText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// avformat_free_context does not close the file, so a pb still open after a failed run is closed
// here. After a good run it is already null.
struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct FilterFree {
    void operator()(AVBSFContext* filter) const { av_bsf_free(&filter); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// One copied stream: where it goes and, for H.264, the filter that turns it into Annex B.
struct Route {
    // Index of the stream in the output, or -1 when the input stream is not copied.
    int output = -1;
    std::unique_ptr<AVBSFContext, FilterFree> annexB;
};

// Meant for one run per object: the contexts and routes stay as the run left them.
class Remux {
public:
    Remux(const std::string& input, const std::string& temporary, long long offsetMs)
        : m_input(input), m_temporary(temporary), m_offsetMs(offsetMs) {}

    std::string run() {
        if (std::string failure = openInput(); !failure.empty())
            return failure;
        if (std::string failure = openOutput(); !failure.empty())
            return failure;
        if (std::string failure = copyPackets(); !failure.empty())
            return failure;
        // The muxer may still hold packets back for interleaving; the trailer writes them out, so
        // a full disk may show up only here.
        if (int code = av_write_trailer(m_out.get()); code < 0)
            return writeFailure("cannot finish the segment: " + avErrorText(code));
        // Closing by hand rather than leaving it to OutputCloser lets an error from the last flush
        // reach the caller before the file is renamed.
        if (int code = avio_closep(&m_out->pb); code < 0)
            return writeFailure("cannot close the segment: " + avErrorText(code));
        return {};
    }

    // The segment could not be written, as opposed to the chunk read or converted.
    bool failedWriting() const { return m_failedWriting; }

private:
    std::string writeFailure(std::string reason) {
        m_failedWriting = true;
        return reason;
    }

    std::string openInput() {
        AVFormatContext* in = nullptr;
        if (int code = avformat_open_input(&in, m_input.c_str(), nullptr, nullptr); code < 0)
            return "cannot open: " + avErrorText(code);
        // Handed over only after success, because avformat_open_input frees the context itself
        // when it fails.
        m_in.reset(in);
        if (int code = avformat_find_stream_info(in, nullptr); code < 0)
            return "cannot read the streams: " + avErrorText(code);
        return {};
    }

    std::string openOutput() {
        AVFormatContext* out = nullptr;
        // The format is named outright, as the temporary file's ".part" ending would not tell it.
        if (int code = avformat_alloc_output_context2(&out, nullptr, "mpegts", m_temporary.c_str()); code < 0)
            return "cannot make an MPEG-TS muxer: " + avErrorText(code);
        m_out.reset(out);
        // One route per input stream, so a packet's stream index finds it directly. With
        // subtitles, H.264 and AAC as inputs 0, 1 and 2, the outputs become -1, 0 and 1.
        m_routes.resize(m_in->nb_streams);
        for (unsigned i = 0; i < m_in->nb_streams; ++i) {
            const AVStream* source = m_in->streams[i];
            const AVCodecID codec = source->codecpar->codec_id;
            if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_AAC)
                continue;
            AVStream* target = avformat_new_stream(out, nullptr);
            if (!target)
                return "cannot add a stream";
            const AVCodecParameters* parameters = source->codecpar;
            if (codec == AV_CODEC_ID_H264) {
                const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_mp4toannexb");
                AVBSFContext* context = nullptr;
                if (!filter || av_bsf_alloc(filter, &context) < 0)
                    return "no h264_mp4toannexb filter";
                m_routes[i].annexB.reset(context);
                avcodec_parameters_copy(context->par_in, parameters);
                context->time_base_in = source->time_base;
                if (int code = av_bsf_init(context); code < 0)
                    return "cannot start h264_mp4toannexb: " + avErrorText(code);
                // The filter changes the codec's extra data as well, so the output stream is
                // described by what the filter gives out. par_out is filled by av_bsf_init.
                parameters = context->par_out;
            }
            if (int code = avcodec_parameters_copy(target->codecpar, parameters); code < 0)
                return "cannot copy the stream parameters: " + avErrorText(code);
            // The tag belongs to the MP4 container; 0 lets the MPEG-TS muxer choose its own.
            target->codecpar->codec_tag = 0;
            // Only a hint: avformat_write_header may replace it, which is why write reads the
            // target's time base afresh.
            target->time_base = source->time_base;
            m_routes[i].output = target->index;
        }
        if (out->nb_streams == 0)
            return "no H.264 or AAC stream";
        if (int code = avio_open(&out->pb, m_temporary.c_str(), AVIO_FLAG_WRITE); code < 0)
            return writeFailure("cannot create " + m_temporary + ": " + avErrorText(code));
        AVDictionary* options = nullptr;
        // Each segment begins a new piece of one time line; players reset their clocks there.
        av_dict_set(&options, "mpegts_flags", "+initial_discontinuity", 0);
        const int code = avformat_write_header(out, &options);
        av_dict_free(&options);
        if (code < 0)
            return writeFailure("cannot write the segment header: " + avErrorText(code));
        return {};
    }

    std::string write(AVPacket* packet, unsigned inputIndex) {
        const AVStream* source = m_in->streams[inputIndex];
        const AVStream* target = m_out->streams[m_routes[inputIndex].output];
        // The offset is added in the source's units before rescaling. With 10000 ms and a time
        // base of 1/48000 the shift is 480000, so a pts of 48000 becomes 528000, which is 990000
        // in MPEG-TS's 1/90000 units: 11 seconds.
        const int64_t shift = av_rescale_q(m_offsetMs, AVRational{1, 1000}, source->time_base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += shift;
        av_packet_rescale_ts(packet, source->time_base, target->time_base);
        packet->stream_index = target->index;
        // The byte position in the MP4 means nothing in the new file; -1 marks it unknown.
        packet->pos = -1;
        // The muxer refuses time stamps that go back with EINVAL: the chunk's own fault.
        if (int code = av_interleaved_write_frame(m_out.get(), packet); code < 0)
            return code == AVERROR(EINVAL) ? "cannot write a packet: " + avErrorText(code)
                                           : writeFailure("cannot write a packet: " + avErrorText(code));
        return {};
    }

    std::string copyPackets() {
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        if (!packet)
            return "out of memory";
        for (;;) {
            const int read = av_read_frame(m_in.get(), packet.get());
            if (read == AVERROR_EOF)
                break;
            if (read < 0)
                return "cannot read: " + avErrorText(read);
            const unsigned index = unsigned(packet->stream_index);
            // Streams that are not copied are dropped here, as are those that turned up after the
            // routes were sized. The packet must be emptied before it is read into again.
            if (index >= m_routes.size() || m_routes[index].output < 0) {
                av_packet_unref(packet.get());
                continue;
            }
            AVBSFContext* filter = m_routes[index].annexB.get();
            if (!filter) {
                // No unref is needed afterwards: av_interleaved_write_frame takes over the
                // packet's data and leaves it blank for the next read.
                if (std::string failure = write(packet.get(), index); !failure.empty())
                    return failure;
                continue;
            }
            if (int code = av_bsf_send_packet(filter, packet.get()); code < 0)
                return "h264_mp4toannexb refused a packet: " + avErrorText(code);
            // A successful send leaves the packet blank, so it can carry the filter's output. One
            // packet sent may give several back, and they are taken out before the next send.
            while (av_bsf_receive_packet(filter, packet.get()) == 0)
                if (std::string failure = write(packet.get(), index); !failure.empty())
                    return failure;
        }
        return {};
    }

    const std::string m_input;
    const std::string m_temporary;
    const long long m_offsetMs;
    std::unique_ptr<AVFormatContext, InputCloser> m_in;
    std::unique_ptr<AVFormatContext, OutputCloser> m_out;
    std::vector<Route> m_routes;
    bool m_failedWriting = false;
};

} // namespace

std::string remuxMp4ToTs(const std::string& input, const std::string& output, long long offsetMs,
                         bool& writing) {
    writing = false;
    const std::filesystem::path target(output);
    std::error_code error;
    // A failure here is not reported at once; without the directory, opening the temporary file
    // fails and counts as a writing failure.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    // Kept beside the output so that the rename stays within one file system and the final name
    // appears only with a complete segment.
    const std::string temporary = output + ".part";
    Remux remux(input, temporary, offsetMs);
    const std::string failure = remux.run();
    if (!failure.empty()) {
        // Tells the caller which side failed: true for the output file, false for a chunk that
        // could not be read or converted.
        writing = remux.failedWriting();
        std::remove(temporary.c_str());
        return failure;
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        writing = true;
        std::remove(temporary.c_str());
        return "cannot move the segment into place";
    }
    return {};
}
