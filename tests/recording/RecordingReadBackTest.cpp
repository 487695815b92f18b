/*
 * Records a test clip through TestMp4Writer and checks the finished file from two sides:
 * Mp4BoxReader for the box layout, ffprobe for streams, packets and decoding. ClipRecorder hands
 * the frames to the writer, and its beforeFrame hook lets a test act on the writer in between.
 * expectFrameForFrame then compares the report with the clip, taking stream 0 as video and stream
 * 1 as audio.
 */
#include "recording/ClipRecorder.h"
#include "recording/FfprobeReport.h"
#include "recording/Mp4BoxReader.h"
#include "recording/TempFolder.h"
#include "recording/TestMp4Writer.h"
#include "support/media/MediaClip.h"

#include <gtest/gtest.h>

namespace {

using testmedia::MediaClip;

std::vector<std::string> topLevelTypes(const std::string& path) {
    Mp4BoxReader file(path);
    std::vector<std::string> types;
    for (const Mp4BoxReader::Box& box : file.topLevel())
        types.push_back(box.type);
    return types;
}

// Every frame of the clip is in the file, in order, with its size, key flag and time.
void expectFrameForFrame(const FfprobeReport& report, const MediaClip& clip, int64_t videoTicksPerFrame) {
    // The fatal checks guard the indexing below, but they return from this helper only; the
    // calling test runs on with the failure recorded.
    ASSERT_EQ(report.streams.size(), 2u);
    EXPECT_EQ(report.streams[0].at("nb_read_frames"), std::to_string(clip.video.size()));
    EXPECT_EQ(report.streams[1].at("nb_read_frames"), std::to_string(clip.audio.size()));

    const std::vector<FfprobeReport::Packet> video = report.packetsOf(0);
    ASSERT_EQ(video.size(), clip.video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE("video frame " + std::to_string(i));
        EXPECT_EQ(video[i].size, int64_t(clip.video[i].data.size()));
        EXPECT_EQ(video[i].key, clip.video[i].key);
        // Times must be exact multiples in packet order, so any rounding that adds up shows: at
        // 1001 ticks per frame, frame 3 must stand at 3003.
        EXPECT_EQ(video[i].pts, int64_t(i) * videoTicksPerFrame);
    }
    const std::vector<FfprobeReport::Packet> audio = report.packetsOf(1);
    ASSERT_EQ(audio.size(), clip.audio.size());
    for (size_t i = 0; i < audio.size(); ++i)
        EXPECT_EQ(audio[i].size, int64_t(clip.audio[i].data.size())) << "audio frame " << i;
}

TEST(RecordingReadBack, ClipFrameForFrame) {
    // The ticks follow from 30000 * den / num: 30/1 gives 1000 and 30000/1001 gives 1001.
    struct Case {
        const char* name;
        int num, den;
        const char* frameRate;
        int64_t ticksPerFrame; // at the 30000 time base the standard rates use
    } cases[] = {{"30 fps", 30, 1, "30/1", 1000}, {"29.97 fps", 30000, 1001, "30000/1001", 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaClip& clip = testmedia::mediaClip(c.num, c.den);
        ASSERT_TRUE(clip.ok()) << clip.error;
        TempFolder folder;
        const std::string path = folder.file("out.mp4");
        TestMp4Writer writer;
        ClipRecorder recorder(clip);
        ASSERT_TRUE(recorder.record(writer, path));
        EXPECT_EQ(recorder.framesRefused(), 0u);
        EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), 0);

        // The list is compared in order, so the index in "moov" has to come after the media data.
        EXPECT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "free", "mdat", "moov"}));
        const FfprobeReport report = FfprobeReport::of(path);
        ASSERT_EQ(report.error, "");
        EXPECT_EQ(report.decodeOutput, "") << "ffmpeg -v error -i out.mp4 -f null - printed something";
        ASSERT_EQ(report.streams.size(), 2u);
        EXPECT_EQ(report.streams[0].at("codec_name"), "h264");
        EXPECT_EQ(report.streams[0].at("time_base"), "1/30000");
        EXPECT_EQ(report.streams[0].at("r_frame_rate"), c.frameRate);
        EXPECT_EQ(report.streams[1].at("codec_name"), "aac");
        EXPECT_EQ(report.streams[1].at("time_base"), "1/44100");
        expectFrameForFrame(report, clip, c.ticksPerFrame);
    }
}

// Half the clip, a sparse hole of more than 4 GiB, then the other half: "mdat" takes its 64-bit
// size, both tracks take "co64", and ffprobe still reads every frame up to the last.
TEST(RecordingReadBack, PastFourGiB) {
    const MediaClip& clip = testmedia::mediaClip(30, 1);
    ASSERT_TRUE(clip.ok()) << clip.error;
    TempFolder folder;
    const std::string path = folder.file("big.mp4");
    const size_t frames = clip.video.size() + clip.audio.size();
    // 4 GiB plus 64 MiB, or 4362076160 bytes, so whatever follows the hole lies at an offset that
    // 32 bits cannot hold.
    const int64_t hole = (int64_t(1) << 32) + (int64_t(64) << 20);
    TestMp4Writer writer;
    ClipRecorder recorder(clip);
    // The index n runs over video and audio frames together, hence the sum in `frames`. A failed
    // ASSERT here leaves only the lambda, not the test.
    recorder.beforeFrame = [&](TestMp4Writer& w, size_t n) {
        if (n == frames / 2) {
            ASSERT_TRUE(w.Skip(hole));
        }
    };
    ASSERT_TRUE(recorder.record(writer, path));

    Mp4BoxReader file(path);
    std::vector<Mp4BoxReader::Box> top = file.topLevel();
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[1].type, "free");
    EXPECT_EQ(top[1].size, 8);
    EXPECT_EQ(top[2].type, "mdat");
    // Four bytes of size, four of type and eight of 64-bit size make 16; the short form of the
    // header has 8.
    EXPECT_EQ(top[2].header, 16);
    EXPECT_GT(top[2].size, hole);
    for (int track = 0; track < 2; ++track)
        EXPECT_FALSE(file.find("moov/trak#" + std::to_string(track) + "/mdia/minf/stbl/co64").type.empty())
            << "track " << track;

    const FfprobeReport report = FfprobeReport::of(path);
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.decodeOutput, "");
    ASSERT_FALSE(report.packets.empty());
    // The last reported packet must itself lie past 4 GiB, which a 32-bit chunk offset could not
    // reach.
    EXPECT_GT(report.packets.back().pos, int64_t(1) << 32);
    expectFrameForFrame(report, clip, 1000);
}

} // namespace
