/*
 * Runs the muxer commander on a real clip and checks the MP4 it leaves, the writer behind it and
 * the packets it hands on. KitRun joins the commander to a feed and a packet counter; parameter
 * sets and the audio config go in as commands, frames as packets. The finished file is judged from
 * outside, by the box reader, ffprobe and ffmpeg. Other tests follow the writer's counters, the
 * values of the UseVsoftMp4 setting, and the bytes of the codec records.
 */
#include "recording/FfprobeReport.h"
#include "recording/MP4VsoftWriter.h"
#include "recording/MP4vSoftsMuxerCommander.h"
#include "recording/Mp4BoxReader.h"
#include "recording/ProgramRun.h"
#include "recording/QTMP4VsoftWriter.h"
#include "recording/RecorderFeed.h"
#include "recording/RecorderHarness.h"
#include "recording/RecorderTestRoot.h"

#include "Control/CommandCatalogue.h"
#include "settings/QuorvinSettings.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Member order matters: feed's constructor connects muxer to passed, so both have to be built
// before it. The constructor also fills the profile settings of the current level, so a test that
// wants another value has to set it afterwards.
struct KitRun {
    explicit KitRun(RecorderTestRoot& testRoot)
        : passed(&testRoot), muxer(&testRoot, "MP4vSoftsMuxerCommander"), feed(muxer, passed) {
        RecorderHarness::profileSettings(testRoot, testRoot.settings().GetCurrentSettingsLevel());
    }
    void announceParameterSets(const testmedia::MediaClip& clip) {
        // The command only points into the clip's buffers, so the clip has to outlive the call.
        SendSpsPpsCmd sets;
        sets.sps = clip.sps.data();
        sets.spsSize = int(clip.sps.size());
        sets.pps = clip.pps.data();
        sets.ppsSize = int(clip.pps.size());
        muxer.execCommand(&sets);
    }
    void announceAudio(const testmedia::MediaClip& clip) {
        SendAudioConfigCmd config;
        config.config = clip.audioSpecificConfig.data();
        config.configSize = int(clip.audioSpecificConfig.size());
        muxer.execCommand(&config);
    }
    PassedPackets passed;
    MP4vSoftsMuxerCommander muxer;
    RecorderFeed feed;
};

// The level asks for 318x240, which the encoder widened to the clip's 320x240: the file names what
// its stream holds.
TEST(KitRecording, TheKitPathWritesAFileFfprobeReads) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 4.0);
    ASSERT_TRUE(clip.ok()) << clip.error;
    RecorderTestRoot root;
    root.setGlobal("UseVsoftMp4", "1");
    KitRun run(root);
    // Has to follow KitRun's constructor, which wrote 320 for this level.
    root.setGeneral(root.settings().GetCurrentSettingsLevel(), "widget_width", "318");
    run.announceParameterSets(clip);
    // Capturing spans start to stop, because the frame counts checked below are taken from what is
    // printed in between.
    CaptureStdout();
    run.feed.start();
    run.announceAudio(clip);
    run.feed.feed(clip);
    run.feed.stop();
    const std::string log = GetCapturedStdout();

    const std::vector<std::string> files = filesBelow(root.videoFolder(), ".mp4");
    ASSERT_EQ(files.size(), 1u);
    // The first pair comes from the track header, the second from the avc1 sample entry; both have
    // to name the encoded size.
    EXPECT_EQ(Mp4BoxReader(files[0]).videoSizes(), (std::vector<int>{320, 240, 320, 240}));
    std::smatch counts;
    ASSERT_TRUE(
        std::regex_search(log, counts, std::regex("finished with (\\d+) video and (\\d+) audio frames")))
        << log;
    // With -count_frames ffprobe decodes the streams and counts the frames itself. The csv format
    // without section names prints one line per stream, such as "h264,90", which is compared with
    // the counts the log claims.
    const ProgramRun probe =
        ProgramRun::run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_name,nb_read_frames", "-of", "csv=p=0", files[0]});
    ASSERT_TRUE(probe.started) << "install the Debian package ffmpeg";
    EXPECT_EQ(probe.output, "h264," + counts[1].str() + "\naac," + counts[2].str() + "\n");
    // The header waits for the first AAC frame, which follows the first picture: video starts at
    // the second key frame.
    EXPECT_EQ(std::stoi(counts[1].str()), 90);
    // At this log level ffmpeg prints nothing but errors, so empty output means the whole file
    // decoded without a complaint.
    const ProgramRun decode =
        ProgramRun::run({"ffmpeg", "-nostdin", "-v", "error", "-i", files[0], "-f", "null", "-"});
    EXPECT_EQ(decode.output, "");
    // Frames left out of the file, such as those before the second key frame, are still handed on.
    EXPECT_EQ(run.passed.video(), run.feed.sentVideo());
    EXPECT_EQ(run.passed.audio(), run.feed.sentAudio());
}

// Initialization needs both parameter sets and audio config: the sets alone leave the count at 0,
// the config raises it to 1, and sets sent again while running raise it to 2.
TEST(KitRecording, AnnouncementsReachTheWriterAsTheyCome) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 4.0);
    RecorderTestRoot root;
    root.setGlobal("UseVsoftMp4", "3");
    KitRun run(root);
    run.announceParameterSets(clip); // before the start: handed over at the start
    run.feed.start();
    ASSERT_NE(run.muxer.writer(), nullptr);
    // The reference is good only until stop(), after which the muxer no longer has a writer.
    MP4VsoftWriter& writer = run.muxer.writer()->writer();
    EXPECT_EQ(writer.mode(), 3);
    EXPECT_EQ(writer.spsPpsCount(), 1);
    EXPECT_EQ(writer.initializeCount(), 0);
    run.announceAudio(clip);
    EXPECT_EQ(writer.audioConfCount(), 1);
    EXPECT_EQ(writer.initializeCount(), 1);
    run.announceParameterSets(clip);
    EXPECT_EQ(writer.spsPpsCount(), 2);
    EXPECT_EQ(writer.initializeCount(), 2);
    run.feed.stop();
    EXPECT_EQ(run.muxer.writer(), nullptr);
    EXPECT_NE(root.postedTexts().back().find("Closing MP4 Muxer"), std::string::npos);
}

TEST(KitRecording, ModesAndSkippedStarts) {
    struct Case {
        const char* name;
        const char* useKit;
        const char* saveToFile;
        bool opens;
        int mode;
    } cases[] = {
        {"mode 3", "3", "true", true, 3},          {"mode 7 reads 0", "7", "true", true, 0},
        {"kit off", "0", "true", false, 0},        {"negative", "-1", "true", false, 0},
        {"recording off", "2", "false", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case keeps one case's settings out of the next.
        RecorderTestRoot root;
        root.setGlobal("UseVsoftMp4", c.useKit);
        root.setGlobal("savetofile", c.saveToFile);
        KitRun run(root);
        run.feed.start();
        // ASSERT rather than EXPECT, because the mode check below dereferences the writer.
        ASSERT_EQ(run.muxer.writer() != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(run.muxer.writer()->writer().mode(), c.mode);
        }
        // Packets have to pass through whether or not a writer was opened.
        run.feed.feed(testmedia::mediaClip(30, 1, 4.0), 0, 300);
        EXPECT_EQ(run.passed.video(), run.feed.sentVideo());
        run.feed.stop();
    }
}

TEST(KitRecording, ParameterSetsMakeTheAvcRecordAndTheFrameTheAudioConfig) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 4.0);
    // The 11 bytes are the record's framing: six up to the SPS count, two for the SPS length, one
    // for the PPS count, two for the PPS length. Only that much is compared, as the encoder's
    // record may go on with extension bytes.
    EXPECT_EQ(
        MP4VsoftWriter::AvccFromParameterSets(clip.sps, clip.pps),
        std::vector<uint8_t>(clip.avcc.begin(), clip.avcc.begin() + 11 + clip.sps.size() + clip.pps.size()));
    // Five bits of object type, four of rate index, four of channels: AAC LC (2), 44100 Hz (4) and
    // 2 channels give 00010 0100 0010 000, which is 0x12 0x10. With 48000 Hz (3) and 1 channel it
    // is 0x11 0x88.
    EXPECT_EQ(MP4VsoftWriter::AacConfig(44100, 2), (std::vector<uint8_t>{0x12, 0x10}));
    EXPECT_EQ(MP4VsoftWriter::AacConfig(48000, 1), (std::vector<uint8_t>{0x11, 0x88}));
    // 44000 Hz has no index in the AAC rate table, so no config can be made.
    EXPECT_TRUE(MP4VsoftWriter::AacConfig(44000, 2).empty());
}

} // namespace
