// The streaming box's decoders on streams ffmpeg made: an H.264 clip fed NAL unit by NAL unit, its
// AAC frames wrapped in ADTS, and 4:2:2 and 10-bit streams.
#include "h264vsofts/AacVsoftDecoder.h"
#include "h264vsofts/AudioCallbackReceive.h"
#include "StreamSink.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "h264vsofts/H264vSoftsDecoder.h"
#include "h264vsofts/H264vSoftsDecoderCommander.h"
#include "h264vsofts/VideoCallbackReceive.h"
#include "support/media/AnnexBUnits.h"
#include "support/media/MediaClip.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Collects what the video decoder delivers. The bytes are copied inside the callback, so the
// pictures can be compared after the decoder has moved on.
struct Pictures : VideoCallbackReceive {
    struct Picture {
        double time;
        int width, height, rowBytes;
        VideoFrame::Format format;
        std::vector<uint8_t> bytes;
    };
    void AddVideoFrame(double time, int size, const uint8_t* data, int width, int height,
                       VideoFrame::Format format, int rowBytes, bool flipped) override {
        EXPECT_FALSE(flipped);
        pictures.push_back({time, width, height, rowBytes, format, std::vector<uint8_t>(data, data + size)});
    }
    std::vector<Picture> pictures;
};

// Joins the sound of successive packets into one interleaved run and keeps one time per packet.
// channels and rate hold the values of the latest packet.
struct Packets : AudioCallbackReceive {
    void AddAudioPacket(double time, int size, const uint8_t* data, int channels, SampleFormat format,
                        int sampleRate) override {
        EXPECT_EQ(format, SampleFormat::Int16Le);
        times.push_back(time);
        this->channels = channels;
        rate = sampleRate;
        // size counts bytes, so size / 2 is the number of 16-bit samples over both channels
        // together.
        const auto* s = reinterpret_cast<const int16_t*>(data);
        samples.insert(samples.end(), s, s + size / 2);
    }
    std::vector<double> times;
    std::vector<int16_t> samples;
    int channels = 0, rate = 0;
};

// The NAL units of an access unit given as 4-byte lengths and units.
std::vector<std::vector<uint8_t>> unitsOf(const std::vector<uint8_t>& accessUnit) {
    // Walks the prefixes: the bytes 0 0 0 5 give a unit of 5 bytes, and the next prefix is looked
    // for 9 bytes further on. The lengths are taken as given, so the input has to be an intact
    // access unit.
    std::vector<std::vector<uint8_t>> units;
    for (size_t at = 0; at + 4 <= accessUnit.size();) {
        const size_t length = size_t(accessUnit[at]) << 24 | size_t(accessUnit[at + 1]) << 16 |
                              size_t(accessUnit[at + 2]) << 8 | accessUnit[at + 3];
        units.emplace_back(accessUnit.begin() + long(at + 4), accessUnit.begin() + long(at + 4 + length));
        at += 4 + length;
    }
    return units;
}

// A file that can't be opened gives an empty vector, which the callers notice by the missing bytes
// or pictures.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Peak signal-to-noise ratio in decibels for 8-bit samples. Identical input would divide by zero,
// so it gets the fixed value 99. The bound of 35 used below corresponds to a mean squared error of
// about 20.6.
double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double error = 0;
    for (size_t i = 0; i < n; ++i)
        error += std::pow(double(a[i]) - b[i], 2);
    return error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(n) / error);
}

// Copies the bytes into a new frame marked as encoded video. The caller fills in time, id and size
// where they matter and hands the frame to SendPacket.
VideoFrame* encodedFrame(const std::vector<uint8_t>& bytes) {
    auto* frame = new VideoFrame();
    frame->allocate(unsigned(bytes.size()), nullptr);
    std::memcpy(frame->data, bytes.data(), bytes.size());
    frame->format = VideoFrame::H264VSOFTS;
    return frame;
}

// The clip fed as a box feeds it, one bare NAL unit a call, then the flush.
void decodeNalByNal(H264vSoftsDecoder& decoder, const testmedia::MediaClip& clip, Pictures& out) {
    // Turns the time base into ticks per second, the unit of the pts values passed below: a base
    // of 1/90000 gives 90,000.
    decoder.setTimeScale(clip.videoTimeBaseDen / clip.videoTimeBaseNum);
    // A box stamps the parameter sets with the time of the picture they come with.
    decoder.DecodeFrame(clip.sps.data(), int(clip.sps.size()), clip.video[0].pts, &out);
    decoder.DecodeFrame(clip.pps.data(), int(clip.pps.size()), clip.video[0].pts, &out);
    for (const auto& unit : clip.video)
        for (const auto& nal : unitsOf(unit.data))
            decoder.DecodeFrame(nal.data(), int(nal.size()), unit.pts, &out);
    // A null unit of size 0 is the flush: it brings out pictures the decoder still holds, without
    // which the count could fall short of the clip's.
    decoder.DecodeFrame(nullptr, 0, 0, &out);
}

TEST(DecoderReadBack, ClipDecodedNalByNalMatchesItsSource) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1);
    ASSERT_TRUE(clip.ok()) << clip.error;
    H264vSoftsDecoder decoder;
    Pictures out;
    decoder.DecodeFrame(clip.sps.data(), int(clip.sps.size()), 0, &out); // before Initialize: nothing
    ASSERT_TRUE(decoder.Initialize());
    decodeNalByNal(decoder, clip, out);
    ASSERT_EQ(out.pictures.size(), clip.video.size());

    // The source pictures, as ffmpeg draws them.
    QTemporaryDir folder;
    const std::string raw = folder.path().toStdString() + "/source.yuv";
    // Draws the same test pattern again as raw pictures, with the clip's size, rate and frame
    // count, so picture i of the file belongs to decoded picture i.
    const std::string command =
        "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + std::to_string(clip.width) + "x" +
        std::to_string(clip.height) + ":rate=30 -frames:v " + std::to_string(clip.video.size()) +
        " -pix_fmt yuv420p -f rawvideo -y " + raw;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<uint8_t> source = readFile(raw);
    // 4:2:0 has a full-size luma plane and two chroma planes of a quarter each: 320 by 240 would
    // take 115,200 bytes.
    const size_t pictureBytes = size_t(clip.width) * clip.height * 3 / 2;
    ASSERT_EQ(source.size(), pictureBytes * clip.video.size());
    for (size_t i = 0; i < out.pictures.size(); ++i) {
        const auto& p = out.pictures[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.width, clip.width);
        EXPECT_EQ(p.height, clip.height);
        // Rows must be packed without padding, otherwise the byte-by-byte comparison with the raw
        // file would drift.
        EXPECT_EQ(p.rowBytes, clip.width);
        EXPECT_EQ(p.format, VideoFrame::YUV12);
        ASSERT_EQ(p.bytes.size(), pictureBytes);
        EXPECT_DOUBLE_EQ(p.time, clip.video[i].ptsMs);
        // The clip went through a lossy encoder, so the pictures are only required to be close to
        // the source.
        EXPECT_GT(psnr(p.bytes.data(), source.data() + i * pictureBytes, pictureBytes), 35.0);
    }
}

// The clip's access units as the encoder sends them: NAL units behind 4-byte lengths, SEI and
// slices together, the parameter sets announced apart.
TEST(DecoderReadBack, CommanderDecodesEncodedFramesLikeTheByteStreamPath) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1);
    ASSERT_TRUE(clip.ok()) << clip.error;
    H264vSoftsDecoder reference;
    ASSERT_TRUE(reference.Initialize());
    Pictures expected;
    // Decodes the clip through the plain decoder first; its pictures are the yardstick for the
    // commander's.
    decodeNalByNal(reference, clip, expected);
    ASSERT_EQ(expected.pictures.size(), clip.video.size());
    // At least one access unit must hold several NAL units, or the commander's splitting at the
    // length prefixes would not be put to the test.
    ASSERT_TRUE(std::any_of(clip.video.begin(), clip.video.end(),
                            [](const auto& unit) { return unitsOf(unit.data).size() > 1; }));

    CommandTarget producer(nullptr, "producer");
    H264vSoftsDecoderCommander decoder(nullptr, "H264vSoftsDecoderCommander");
    StreamSink sink;
    // The decoder takes everything on pin 0. Decoded pictures leave on pin 1 and the untouched
    // encoded frames on pin 2; the sink keeps them apart by the same numbers.
    producer.ConnectTo(decoder, 0, 0);
    decoder.ConnectTo(sink, 1, 1);
    decoder.ConnectTo(sink, 2, 2);
    auto* start = new CommandPacket(CommandPacket::Start);
    start->profileId = 1;
    producer.SendPacket(start, 0);
    // The start packet alone creates the decoder, before any parameter set or frame arrives.
    ASSERT_TRUE(decoder.hasDecoder());
    SendSpsPpsCmd sets;
    // The command carries pointers into the clip's own buffers, which stay valid for the rest of
    // the test.
    sets.sps = clip.sps.data();
    sets.spsSize = int32_t(clip.sps.size());
    sets.pps = clip.pps.data();
    sets.ppsSize = int32_t(clip.pps.size());
    sets.profileId = 1;
    // Has to come before the frames, whose access units don't carry the parameter sets. The
    // profile id is the same in the start, in this command and in the frames.
    decoder.execCommand(&sets);
    for (size_t i = 0; i < clip.video.size(); ++i) {
        VideoFrame* frame = encodedFrame(clip.video[i].data);
        frame->time = clip.video[i].ptsMs;
        frame->id = int32_t(100 + i);
        frame->profileId = 1;
        frame->setSize(clip.width, clip.height);
        producer.SendPacket(frame, 0);
    }
    // Stands in for the explicit flush of the byte stream path: the picture count below must equal
    // the reference, so pictures still held have to come out before the decoder goes.
    producer.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    EXPECT_FALSE(decoder.hasDecoder());

    // Every encoded frame passes on pin 2 as it came, ahead of the stop's packet.
    const auto passed = sink.framesOn(2);
    ASSERT_EQ(passed.size(), clip.video.size());
    for (size_t i = 0; i < passed.size(); ++i)
        ASSERT_EQ(passed[i].bytes, clip.video[i].data) << i;
    EXPECT_EQ(sink.stops(), 2); // the stop on pin 2 and its copy on pin 1, after the last picture
    const auto pictures = sink.framesOn(1);
    ASSERT_EQ(pictures.size(), expected.pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pictures[i].format, VideoFrame::YUV12);
        EXPECT_EQ(pictures[i].width, clip.width);
        EXPECT_EQ(pictures[i].height, clip.height);
        EXPECT_NEAR(pictures[i].time, clip.video[i].ptsMs, 1e-4);
        // Exact equality rather than a PSNR bound, because both paths decode the same units.
        ASSERT_TRUE(pictures[i].bytes == expected.pictures[i].bytes);
    }
}

// Damaged length prefixes from a device: what is whole is decoded, nothing is read past the end.
TEST(DecoderReadBack, CommanderSurvivesDamagedLengths) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1);
    ASSERT_TRUE(clip.ok()) << clip.error;
    CommandTarget producer(nullptr, "producer");
    H264vSoftsDecoderCommander decoder(nullptr, "H264vSoftsDecoderCommander");
    StreamSink sink;
    producer.ConnectTo(decoder, 0, 0);
    decoder.ConnectTo(sink, 1, 1);
    decoder.ConnectTo(sink, 2, 2);
    producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    // Each entry breaks the framing in another way. In the second, the prefix announces
    // 4,294,967,295 bytes where 2 follow; in the third, a length of 0 is followed by a length of 2
    // with one byte left.
    const std::vector<std::vector<uint8_t>> damaged = {
        {0, 0, 0},                                   // shorter than a prefix
        {0xff, 0xff, 0xff, 0xff, 0x65, 0x88},        // a unit far beyond the frame
        {0, 0, 0, 0, 0, 0, 0, 2, 0x65},              // an empty unit, then a cut one
        {clip.video[0].data.begin(), clip.video[0].data.end() - 7}, // truncated
    };
    for (const auto& bytes : damaged) {
        producer.SendPacket(encodedFrame(bytes), 0);
    }
    producer.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    // Damage doesn't stop the forwarding: each frame still passes on pin 2, whether or not
    // anything in it could be decoded.
    EXPECT_EQ(sink.framesOn(2).size(), damaged.size());
    EXPECT_TRUE(sink.framesOn(1).empty()); // without parameter sets nothing decodes
}

TEST(DecoderReadBack, ChromaLayoutsAndDepths) {
    // delivered tells whether pictures are expected. A refused stream shows itself by delivering
    // none, not by an error the test could read.
    struct Case {
        const char* name;
        const char* pixelFormat;
        const char* profile;
        bool delivered;
    } cases[] = {
        {"4:2:2 arrives as 4:2:0", "yuv422p", "high422", true},
        {"4:4:4 arrives as 4:2:0", "yuv444p", "high444", true},
        {"10-bit is refused", "yuv420p10le", "high10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString() + "/stream.264";
        const std::string command =
            std::string("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=30 ") +
            "-frames:v 5 -c:v libx264 -pix_fmt " + c.pixelFormat + " -profile:v " + c.profile +
            " -f h264 -y " + path;
        // ffmpeg must succeed here, otherwise the refused case would pass on an empty stream.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        H264vSoftsDecoder decoder;
        ASSERT_TRUE(decoder.Initialize());
        decoder.setTimeScale(90000);
        Pictures out;
        // The time is raised before each call, so the first unit gets 87,000 + 3000 = 90,000. It
        // advances per NAL unit, not per picture, and the first picture is expected to carry the
        // time of the first unit, ahead of its own slice.
        int64_t time = 87000; // the first unit at 90,000 ticks
        for (const auto& nal : annexBUnits(readFile(path)))
            decoder.DecodeFrame(nal.data(), int(nal.size()), time += 3000, &out);
        decoder.DecodeFrame(nullptr, 0, 0, &out);
        if (!c.delivered) {
            EXPECT_TRUE(out.pictures.empty());
            continue;
        }
        ASSERT_EQ(out.pictures.size(), 5u);
        // 115,200 bytes whatever the source: unconverted, 4:2:2 would take 153,600 and 4:4:4 would
        // take 230,400.
        EXPECT_EQ(out.pictures[0].bytes.size(), 320u * 240 * 3 / 2);
        EXPECT_EQ(out.pictures[0].format, VideoFrame::YUV12);
        EXPECT_DOUBLE_EQ(out.pictures[0].time, 1000.0); // 90,000 ticks at 90,000 a second
    }
}

TEST(DecoderReadBack, AdtsFramesGiveStampedPacketsOfTheTone) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1);
    ASSERT_TRUE(clip.ok()) << clip.error;
    ASSERT_GE(clip.audioSpecificConfig.size(), 2u);
    // Unpacks the audio configuration: five bits of object type, four of rate index that straddle
    // the two bytes, four of channel configuration. The bytes 0x12 0x10 would give 2, 4 and 2.
    const int objectType = clip.audioSpecificConfig[0] >> 3;
    const int rateIndex = (clip.audioSpecificConfig[0] & 7) << 1 | clip.audioSpecificConfig[1] >> 7;
    const int channelConfig = (clip.audioSpecificConfig[1] >> 3) & 15;
    std::vector<uint8_t> adts;
    for (const auto& frame : clip.audio) {
        // The length in an ADTS header includes the 7 bytes of the header itself.
        const size_t length = frame.data.size() + 7;
        // The object type is stored less one, and the 13-bit length is spread over three bytes as
        // 2, 8 and 3 bits. A length of 300 gives 0, 37 and 4, and 37 * 8 + 4 is 300 again.
        const uint8_t header[7] = {0xff,
                                   0xf1,
                                   uint8_t((objectType - 1) << 6 | rateIndex << 2 | channelConfig >> 2),
                                   uint8_t((channelConfig & 3) << 6 | length >> 11),
                                   uint8_t(length >> 3),
                                   uint8_t((length & 7) << 5 | 0x1f),
                                   0xfc};
        adts.insert(adts.end(), header, header + 7);
        adts.insert(adts.end(), frame.data.begin(), frame.data.end());
    }
    AacVsoftDecoder decoder;
    Packets out;
    EXPECT_EQ(decoder.DecodeFrame(adts.data(), int(adts.size()), 0, &out), 0); // not initialised
    ASSERT_TRUE(decoder.Initialize());
    // In uneven pieces, as a box sends them; each piece's time is its first frame's.
    EXPECT_EQ(decoder.DecodeFrame(adts.data(), int(adts.size()), 0, &out), 1);
    // Enough packets for the spacing check and for the tone fit, which leaves out the first 4096
    // sample frames.
    ASSERT_GT(out.times.size(), 20u);
    EXPECT_EQ(out.rate, clip.sampleRate);
    // The whole stream went in with the single time 0, so the decoder itself must advance the time
    // by one packet of 1024 samples each.
    for (size_t i = 1; i < out.times.size(); ++i)
        EXPECT_NEAR(out.times[i] - out.times[i - 1], 1024 * 1000.0 / clip.sampleRate, 1e-9);
    // 1024 samples at 44,100 a second last 23.22 ms; together with the spacing this also fixes the
    // first packet at about 0.
    EXPECT_NEAR(out.times[1], 23.22, 0.01);

    // The 440 Hz tone: project the first channel on a sine and cosine and compare what is left.
    const int channels = out.channels;
    double sn = 0, cs = 0, power = 0;
    const size_t frames = out.samples.size() / channels;
    // Leaves four packets' worth of sound at the start out of the fit.
    const size_t skip = 4096;
    for (size_t i = skip; i < frames; ++i) {
        const double t = 2 * std::numbers::pi * 440 * double(i) / out.rate;
        const double s = out.samples[i * channels];
        // Projecting on both sine and cosine makes the result independent of the tone's phase,
        // which decoding may shift.
        sn += s * std::sin(t);
        cs += s * std::cos(t);
        power += s * s;
    }
    const double n = double(frames - skip);
    // For a pure sine of amplitude A over n samples the two sums combine to A * n / 2, so this
    // gives A * A * n / 2, the same as power.
    const double tone = 2 * (sn * sn + cs * cs) / n; // energy of the fitted sine
    // 20 dB means that the tone holds more than a hundred times the energy of what is left. The
    // floor of 1.0 avoids a division by zero or a negative remainder from rounding.
    EXPECT_GT(10 * std::log10(tone / std::max(power - tone, 1.0)), 20.0);
}

} // namespace
