/*
 * Runs one recorder at a time against a test root and judges it by what it leaves behind: the MP4
 * files and their names, the packets it hands on, the files it announces and the texts it posts.
 * Root settings are in place before the broadcast starts, then record(), or start, feed and stop,
 * drive the recorder. Where recordings are expected, their count is asserted before one is opened,
 * so a missing file ends the test instead of indexing an empty list.
 */
#include "recording/FfprobeReport.h"
#include "recording/Mp4BoxReader.h"
#include "recording/RecorderHarness.h"
#include "recording/RecordingPaths.h"

#include "Control/CommandCatalogue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Four seconds at 30 frames a second make 120 pictures, which fill exactly two chunks of 60; a key
// frame comes every 30.
const testmedia::MediaClip& clip() {
    return testmedia::mediaClip(30, 1, 4.0);
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Stream 0 of the report is the video. EXPECT is used because ASSERT returns without a value and
// so cannot stand in a function returning int.
int videoFramesOf(const std::string& path) {
    const FfprobeReport report = FfprobeReport::of(path);
    EXPECT_EQ(report.error, "") << path;
    return int(report.packetsOf(0).size());
}

// The chunk name's fields: number, stream, time stamp, index of the first frame.
struct ChunkFields {
    std::string number;
    std::string stream;
    std::string index;
};

// Works from both ends, because the stream name varies in length. In the sample below, the search
// from position 6 finds the underscore at 7, so the stream is "s"; the last nine characters are
// the index's five digits and ".mp4". The stream name must hold no underscore of its own, since
// the first one ends it.
ChunkFields fieldsOf(const std::string& name) {
    // 00001_s_20261217-012345_00000.mp4
    ChunkFields fields;
    fields.number = name.substr(0, 5);
    const size_t second = name.find('_', 6);
    fields.stream = name.substr(6, second - 6);
    fields.index = name.substr(name.size() - 9, 5);
    return fields;
}

TEST(Recorder, ChunksAreNamedByNumberAndFirstFrame) {
    ASSERT_TRUE(clip().ok()) << clip().error;
    RecorderTestRoot root;
    root.setGlobal("enableMP4chunks", "true");
    RecorderHarness run(root);
    run.record(clip());

    const std::vector<std::string> chunks = filesBelow(root.videoFolder() + "/s", ".mp4");
    ASSERT_EQ(chunks.size(), 2u);
    const ChunkFields first = fieldsOf(fileName(chunks[0]));
    const ChunkFields second = fieldsOf(fileName(chunks[1]));
    EXPECT_EQ(first.number + first.stream + first.index, "00001s00000");
    EXPECT_EQ(second.number + second.stream + second.index, "00002s00060");
    EXPECT_EQ(videoFramesOf(chunks[0]), 60);
    EXPECT_EQ(videoFramesOf(chunks[1]), 60);
    ASSERT_EQ(root.announcedFiles().size(), 2u);
    EXPECT_TRUE(root.announcedFiles()[1].isChunk);
    EXPECT_EQ(run.passed.video(), run.feed.sentVideo());
    EXPECT_EQ(run.passed.audio(), run.feed.sentAudio());
    EXPECT_TRUE(filesBelow(root.videoFolder(), ".hdr_tmp").empty());
}

TEST(Recorder, WithoutChunksOneFileIsNamedAfterPrefixTimeAndBitRate) {
    RecorderTestRoot root;
    root.setGlobal("enableMP4chunks", "false");
    root.setGlobal("enableMp4Convert", "true");
    RecorderHarness run(root);
    run.record(clip());

    const std::vector<std::string> files = filesBelow(root.videoFolder(), ".mp4");
    ASSERT_EQ(files.size(), 1u);
    const std::string name = fileName(files[0]);
    EXPECT_EQ(name.substr(0, 21), "Marendowle Ostrivane-");
    EXPECT_EQ(name.substr(name.size() - 8), "_796.mp4") << "700 video + 96 audio kbit/s";
    EXPECT_EQ(videoFramesOf(files[0]), 120);
    ASSERT_EQ(root.announcedFiles().size(), 1u);
    EXPECT_FALSE(root.announcedFiles()[0].isChunk);
    EXPECT_FALSE(std::filesystem::exists(root.videoFolder() + "/mp4")) << "no conversion without chunks";
    const std::vector<std::string> posted = root.postedTexts();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].substr(0, 22), "Starting file writer [");
    EXPECT_EQ(posted[1].substr(0, 21), "Closing file writer [");
}

TEST(Recorder, AudioBeforeTheFirstPictureIsSkippedOnlyWhenAsked) {
    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skipped" : "kept");
        RecorderTestRoot root;
        root.setGlobal("file_writer_skip_audio_before_video", skip ? "true" : "false");
        RecorderHarness run(root);
        run.feed.start();
        // The feed runs 500 ms with sound only, then goes on from the same point with pictures, so
        // there is sound before the first picture to skip or keep.
        run.feed.sendVideo = false;
        run.feed.feed(clip(), 0, 500);
        run.feed.sendVideo = true;
        run.feed.feed(clip(), 500, 2500);
        run.feed.stop();
        const std::vector<std::string> files = filesBelow(root.videoFolder(), ".mp4");
        ASSERT_EQ(files.size(), 1u);
        const FfprobeReport report = FfprobeReport::of(files[0]);
        ASSERT_EQ(report.error, "");
        // Sent minus stored audio packets is the number left out of the file: well above zero when
        // skipping is on, exactly zero when it is off.
        const size_t audioBefore = size_t(run.feed.sentAudio()) - report.packetsOf(1).size();
        EXPECT_EQ(run.passed.audio(), run.feed.sentAudio()) << "every packet passes on";
        if (skip)
            EXPECT_GT(audioBefore, 15u);
        else
            EXPECT_EQ(audioBefore, 0u);
    }
}

TEST(Recorder, EveryKeyFrameStartsAChunkWhenTheLengthIsZero) {
    RecorderTestRoot root;
    root.setGlobal("enableMP4chunks", "true");
    RecorderHarness run(root);
    root.setGeneral(RecorderHarness::kLevel, "keyFramesEvery", "0");
    // With key frames 30 frames apart, 3000 ms hold 90 pictures, so three chunks of 30. The
    // dropped first chunk has used up number 1, which leaves 00002 to 00004.
    run.record(clip(), 3000);

    // The first frame is a key frame: chunk 1 closes empty and is dropped.
    const std::vector<std::string> chunks = filesBelow(root.videoFolder() + "/s", ".mp4");
    ASSERT_EQ(chunks.size(), 3u);
    for (size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(chunks[i]);
        EXPECT_EQ(fieldsOf(fileName(chunks[i])).number, "0000" + std::to_string(i + 2));
        EXPECT_EQ(videoFramesOf(chunks[i]), 30);
    }
}

TEST(Recorder, AnExistingFileIsNeverTouchedAndTheNewOneIsNumbered) {
    ASSERT_TRUE(clip().ok()) << clip().error;
    RecorderTestRoot root;
    RecorderHarness run(root);
    // The name carries the time to the second: stand a file under each name the start could pick.
    std::vector<std::string> taken;
    // Ten names cover a start up to nine seconds after now; a later start would find its name free
    // and get no number added.
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 10; ++t) {
        taken.push_back(root.videoFolder() + "/Marendowle Ostrivane-" + RecordingPaths::LocalTimeStamp(t) +
                        "_796.mp4");
        std::ofstream(taken.back()) << "an earlier recording";
    }
    run.record(clip(), 1000);

    for (const std::string& path : taken)
        EXPECT_EQ(readText(path), "an earlier recording");
    ASSERT_EQ(root.announcedFiles().size(), 1u);
    const std::string written = root.announcedFiles()[0].fullName;
    EXPECT_EQ(written.substr(written.size() - 6), "-2.mp4");
    EXPECT_EQ(videoFramesOf(written), 30);
}

TEST(Recorder, TheWholeAvcRecordReachesTheFile) {
    RecorderTestRoot root;
    RecorderHarness run(root);
    std::vector<uint8_t> record = clip().avcc;
    // Brings the record to 600 bytes, so one cut short on its way to the file shows in the box
    // size.
    record.resize(600, 0);
    InitRTMPWriterCmd avcc;
    // The command holds a bare pointer and a length; the vector behind it stays alive and
    // unchanged until the test ends.
    avcc.avcc = record.data();
    avcc.avccSize = int(record.size());
    run.recorder->execCommand(&avcc);
    run.record(clip(), 1000);

    const std::vector<std::string> files = filesBelow(root.videoFolder(), ".mp4");
    ASSERT_EQ(files.size(), 1u);
    Mp4BoxReader boxes(files[0]);
    const Mp4BoxReader::Box box = boxes.find("moov/trak#0/mdia/minf/stbl/stsd/avc1/avcC");
    ASSERT_EQ(box.type, "avcC");
    // An MP4 box counts its own header, four bytes of size and four of type, so 600 bytes of
    // record make 608.
    EXPECT_EQ(box.size, 8 + 600);
}

// The encoder widens a picture the level asks for (318 to 320): the file names what its stream holds.
TEST(Recorder, TheFileNamesThePictureSizeOfItsStream) {
    RecorderTestRoot root;
    RecorderHarness run(root);
    // Only the setting changes; the clip's stream is still 320 wide, so a file that took its size
    // from the settings would show 318.
    root.setGeneral(RecorderHarness::kLevel, "widget_width", "318");
    run.record(clip(), 1000);

    const std::vector<std::string> files = filesBelow(root.videoFolder(), ".mp4");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Mp4BoxReader(files[0]).videoSizes(), (std::vector<int>{320, 240, 320, 240}));
}

TEST(Recorder, PacketsPassUnrecordedWhenTheStartIsSkipped) {
    // Each case departs from a recording start in one value, the others staying at no error,
    // "true" and "0", so each condition is shown to be enough by itself.
    struct Case {
        const char* name;
        int firstError;
        const char* saveToFile;
        const char* useKit;
    } cases[] = {
        {"an error was reported", 1, "true", "0"},
        {"recording off", 0, "false", "0"},
        {"kit path chosen", 0, "true", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderTestRoot root;
        root.setGlobal("savetofile", c.saveToFile);
        root.setGlobal("UseVsoftMp4", c.useKit);
        root.setFirstError(c.firstError);
        RecorderHarness run(root);
        run.record(clip(), 1000);
        EXPECT_EQ(run.passed.video(), run.feed.sentVideo());
        EXPECT_EQ(run.passed.audio(), run.feed.sentAudio());
        EXPECT_TRUE(filesBelow(root.videoFolder(), ".mp4").empty());
    }
}

TEST(Recorder, PacketsOutsideABroadcastAreRefused) {
    RecorderTestRoot root;
    RecorderHarness run(root);
    CaptureStdout();
    // Fed without start(), so no broadcast is open. These packets are dropped, unlike those after
    // a skipped start, which still pass on.
    run.feed.feed(clip(), 0, 200);
    const std::string log = GetCapturedStdout();
    EXPECT_EQ(run.passed.video() + run.passed.audio(), 0);
    EXPECT_NE(
        log.find("RTMPFileWriterCommander::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)"),
        std::string::npos)
        << log;
}

TEST(Recorder, StaleIndexFilesOfAKilledRunGoAtTheStartAndLiveOnesStay) {
    RecorderTestRoot root;
    RecorderHarness::chunkedWithConversion(root);
    RecorderHarness run(root);
    const std::string mp4 = root.videoFolder() + "/s/mp4";
    std::filesystem::create_directories(mp4);
    const std::string stale = mp4 + "/old.mp4_0_Video_framesize.hdr_tmp";
    const std::string live = root.videoFolder() + "/s/live.mp4_0_Video_framesize.hdr_tmp";
    for (const std::string& path : {stale, live}) {
        std::ofstream(path) << "index";
        // Both files get the same old time, so age cannot be what spares the live one.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    }
    // A flock lock belongs to the open file, not to the process, so it holds against another open
    // of the same file even within this process. The descriptor must stay open past the start.
    const int holder = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    run.feed.start();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    run.feed.stop();
    ::close(holder);
}

} // namespace
