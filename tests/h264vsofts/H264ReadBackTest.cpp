/*
 * Runs 900 generated pictures through the H.264 encoder behind its thread wrapper, writes the
 * result to an MP4 file and has ffprobe and ffmpeg read it back. Settings and profile go in as
 * commands before the chain starts; the pictures then pass to the sink, where the access units are
 * checked in memory before the file is written. The parameter sets travel apart from the frames:
 * they come from the announcement kept by the test root and reach the writer after the last frame.
 */
#include "EncoderChain.h"
#include "MediaTools.h"

#include "Control/CommandCatalogue.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "recording/FileWriterMp4.h"
#include "recording/FileWriterStreamVideo.h"
#include "settings/QuorvinSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

struct VideoCommander : H264vSoftsEncoderCommander {
    using H264vSoftsEncoderCommander::H264vSoftsEncoderCommander;
    static const char* staticName() { return "H264vSoftsEncoderCommander"; }
};

// Copies the bytes, so the caller can refill the same buffer for the next picture. Rows are taken
// as unpadded, and the time is in milliseconds. The frame is allocated with new and goes straight
// to chain.send; nothing here deletes it.
VideoFrame* picture(const std::vector<uint8_t>& bytes, int width, int height, double time, int profileId) {
    auto* frame = new VideoFrame;
    frame->format = VideoFrame::YUV12;
    frame->setSize(width, height);
    frame->bytesPerLine = width;
    frame->allocate(unsigned(bytes.size()), nullptr);
    std::memcpy(frame->data, bytes.data(), bytes.size());
    frame->time = time;
    frame->profileId = profileId;
    return frame;
}

// Empty lines are dropped, so a blank line cannot shift the index that pairs each output line with
// its frame.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches count as well.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

// 30 s of a picture that is hard to compress (moving pattern plus fresh noise in every frame) through
// the encoder behind its thread wrapper, written to MP4 from the announced record and read back.
TEST(H264ReadBack, ThirtySecondsAt720pKeepTheKeyFramesRateAndParameterSets) {
    ASSERT_EQ(mediatools::missingTools(), "");
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_HIGH);
    EncoderChain<VideoCommander> chain(root, ThreadWrapperCommander::VideoEncoderWrapperId, 0);
    ApplyVideoSettingsCmd apply;
    apply.width = 1280;
    apply.height = 720;
    apply.fps = 30;
    apply.videoBitrate = 2500;
    // At 30 fps this is a key frame every two seconds: pictures 0, 60 and so on up to 840.
    apply.keyFramesEvery = 60;
    chain.encoder.execCommand(&apply);
    SetEncoderProfileCmd profile;
    profile.profileId = settings::LEVEL_HIGH;
    profile.isMainProfile = true;
    chain.encoder.execCommand(&profile);

    constexpr int kFrames = 900;
    mediatools::RawVideo source("testsrc2=size=1280x720:rate=30,noise=alls=24:allf=t", 1280, 720, kFrames);
    chain.start(settings::LEVEL_HIGH);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(source.next(bytes)) << "ffmpeg gave only " << i << " pictures";
        chain.send(picture(bytes, 1280, 720, i * 1000.0 / 30.0, settings::LEVEL_HIGH));
        // The test feeds faster than real time: each picture waits for the one before it to be
        // encoded, or the encoder would drop the oldest of a queue that grows.
        ASSERT_TRUE(chain.sink.waitForFrames(size_t(i)));
    }
    chain.stop();
    // The loop above does not wait for the last picture, so the units are counted only once the
    // stop has reached the sink.
    ASSERT_TRUE(chain.sink.waitForStops(1));

    const std::vector<StreamSink::Frame> units = chain.sink.frames();
    ASSERT_EQ(units.size(), size_t(kFrames));
    const auto announced = root.videoAnnouncements();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(root.spsPpsCount(), 1);
    EXPECT_EQ(announced[0].profileId, settings::LEVEL_HIGH);
    EXPECT_TRUE(announced[0].isMain);
    int64_t total = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].format, VideoFrame::H264VSOFTS);
        EXPECT_EQ(units[i].key, i % 60 == 0) << "access unit " << i;
        EXPECT_NEAR(units[i].time, double(i) * 1000.0 / 30.0, 0.01);
        total += int64_t(units[i].bytes.size());
    }
    // Bits divided by milliseconds give kbit/s: 9,375,000 bytes over 30,000 ms are exactly 2500.
    // The check below allows 10 percent either way.
    const double kbps = double(total) * 8.0 / 30000.0;
    RecordProperty("kbps", std::to_string(kbps));
    EXPECT_NEAR(kbps, 2500.0, 250.0);
    EXPECT_FALSE(root.videoBitrates().empty());

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/out.mp4";
    {
        // The inner scope destroys the writer before the tools open the file.
        FileWriterMp4 writer;
        ASSERT_TRUE(writer.Open(path));
        auto stream = std::make_unique<FileWriterStreamVideo>();
        stream->InitVideo(1280, 720);
        // The unique_ptr moves into the writer on the next line, so this plain pointer is kept to
        // reach the stream later, while the writer is still alive.
        FileWriterStreamVideo* video = stream.get();
        const int number = writer.StreamAdd(std::move(stream))->StreamNumber();
        for (const StreamSink::Frame& unit : units) {
            FileWriterFrameHeader header;
            header.key = unit.key;
            header.size = uint32_t(unit.bytes.size());
            // Milliseconds become 90 kHz ticks, 3000 per picture. Adding 0.5 rounds to the nearest
            // tick, so a product just below 3000 does not become 2999.
            header.time = int64_t(unit.time * 90.0 + 0.5);
            ASSERT_TRUE(writer.WriteFrame(number, &header, unit.bytes.data(), int(unit.bytes.size())));
        }
        writer.Stop();
        video->SetAvcc(announced[0].avcc.data(), int(announced[0].avcc.size()));
        ASSERT_TRUE(writer.Close());
    }

    // With -count_frames ffprobe decodes the stream, so the number is of pictures decoded and not
    // of samples listed in the file.
    const std::string stream =
        mediatools::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=nb_read_frames,profile,level,width,height -of "
                        "default=nw=1 '" +
                        path + "'");
    EXPECT_NE(stream.find("nb_read_frames=900"), std::string::npos) << stream;
    EXPECT_NE(stream.find("profile=Main"), std::string::npos) << stream;
    // ffprobe prints the level times ten, so this is 3.1. 720p has 3600 macroblocks, and at 30 fps
    // their 108,000 per second just fit that level.
    EXPECT_NE(stream.find("level=31"), std::string::npos) << stream;
    EXPECT_NE(stream.find("width=1280"), std::string::npos) << stream;

    const std::vector<std::string> keys = lines(mediatools::run(
        "ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of default=nw=1:nk=1 '" + path +
        "'"));
    ASSERT_EQ(keys.size(), size_t(kFrames));
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(keys[i], i % 60 == 0 ? "1" : "0") << "frame " << i;

    // trace_headers logs each parameter set it meets, in the sample description and in the packets
    // alike, so a count of one means that the frames carry none.
    const std::string trace =
        mediatools::run("ffmpeg -v info -i '" + path + "' -c:v copy -bsf:v trace_headers -f null -", true);
    EXPECT_EQ(count(trace, "Sequence Parameter Set"), 1u) << "SPS outside the sample description";
    EXPECT_EQ(count(trace, "Picture Parameter Set"), 1u) << "PPS outside the sample description";

    EXPECT_EQ(mediatools::run("ffmpeg -v error -i '" + path + "' -f null -", true), "");
}
