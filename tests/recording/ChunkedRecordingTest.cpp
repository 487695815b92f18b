#include "recording/ClipRecorder.h"
#include "recording/FfprobeReport.h"
#include "recording/FileSizeLimit.h"
#include "recording/ProgramRun.h"
#include "recording/RecorderHarness.h"
#include "recording/TestMp4Writer.h"

#include "Control/CommandCatalogue.h"
#include "platform/codec/AvcSequenceInfo.h"
#include "settings/QuorvinSettings.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

namespace {

const testmedia::MediaClip& clip20() {
    return testmedia::mediaClip(30, 1, 20.0);
}

std::string decodeErrors(const std::string& list, const char* level) {
    const ProgramRun run =
        ProgramRun::run({"ffmpeg", "-nostdin", "-v", level, "-i", list, "-c", "copy", "-f", "null", "-"});
    EXPECT_TRUE(run.started) << "install the Debian package ffmpeg";
    return run.output;
}

std::vector<std::string> segmentLines(const std::string& list) {
    std::vector<std::string> lines;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 3 && line.compare(line.size() - 3, 3, ".ts") == 0)
            lines.push_back(line);
    return lines;
}

std::string chunkNumber(const std::string& line) {
    return std::filesystem::path(line).filename().string().substr(0, 5);
}

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

void expectXml(const std::string& path) {
    const ProgramRun run = ProgramRun::run({"xmllint", "--noout", path});
    ASSERT_TRUE(run.started) << "install the Debian package libxml2-utils";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

// libxml2's HTML parser knows HTML 4 only: it names the two HTML5 elements of the pages and
// nothing else.
void expectHtml(const std::string& path) {
    const ProgramRun run = ProgramRun::run({"xmllint", "--html", "--noout", path});
    ASSERT_TRUE(run.started) << "install the Debian package libxml2-utils";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(count(run.output, "error :"),
              count(run.output, "Tag video invalid") + count(run.output, "Tag source invalid"))
        << run.output;
}

TEST(ChunkedRecording, TwentySecondsBecomeTenChunksTenSegmentsAndPlayableLists) {
    ASSERT_TRUE(clip20().ok()) << clip20().error;
    RecorderTestRoot root;
    RecorderHarness::chunkedWithConversion(root);
    RecorderHarness run(root);
    run.record(clip20());

    const std::string folder = root.videoFolder() + "/s";
    EXPECT_EQ(filesBelow(folder + "/mp4", ".mp4").size(), 10u);
    EXPECT_EQ(filesBelow(folder + "/ts", ".ts").size(), 10u);
    EXPECT_EQ(decodeErrors(folder + "/archive.m3u8", "error"), "");
    const std::string warnings = decodeErrors(folder + "/archive.m3u8", "warning");
    EXPECT_EQ(warnings.find("DTS"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("orrupt"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("timestamp"), std::string::npos) << warnings;

    const std::string live = readText(folder + "/live.m3u8");
    EXPECT_NE(live.find("#EXT-X-MEDIA-SEQUENCE:5\n"), std::string::npos) << live;
    const std::vector<std::string> listed = segmentLines(live);
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(chunkNumber(listed.front()), "00005");
    EXPECT_EQ(chunkNumber(listed.back()), "00010");
    EXPECT_EQ(live.substr(live.size() - 15), "#EXT-X-ENDLIST\n") << "a finished broadcast is not reloaded";
    const std::string archive = readText(folder + "/archive.m3u8");
    EXPECT_NE(archive.find("#EXT-X-MEDIA-SEQUENCE:1\n"), std::string::npos);
    EXPECT_EQ(segmentLines(archive).size(), 10u);
    EXPECT_EQ(archive.substr(archive.size() - 15), "#EXT-X-ENDLIST\n");

    expectXml(folder + "/live.f4m");
    expectHtml(folder + "/viewer.html");
    expectHtml(folder + "/archive.html");
    EXPECT_TRUE(filesBelow(root.videoFolder(), ".hdr_tmp").empty());
    EXPECT_TRUE(filesBelow(root.videoFolder(), ".part").empty());
    EXPECT_EQ(run.passed.video(), run.feed.sentVideo());
}

TEST(ChunkedRecording, AudioAheadOfTheVideoGoesIntoTheChunkOfItsTime) {
    ASSERT_TRUE(clip20().ok()) << clip20().error;
    RecorderTestRoot root;
    RecorderHarness::chunkedWithConversion(root);
    RecorderHarness run(root);
    run.feed.audioLeadMs = 700;
    run.record(clip20());

    const std::string folder = root.videoFolder() + "/s";
    EXPECT_EQ(filesBelow(folder + "/ts", ".ts").size(), 10u);
    // Audio of the next chunk written into the one before overlaps the seam.
    EXPECT_EQ(decodeErrors(folder + "/archive.m3u8", "error"), "");
    EXPECT_EQ(run.passed.audio(), run.feed.sentAudio());
}

// Frames of the chunks' audio that do not last the 1024 samples of an AAC frame, the last of each
// chunk excepted; "chunk: index=duration ...".
std::string audioFramesOfAnotherLength(const std::string& mp4Folder, size_t& frames) {
    std::string odd;
    frames = 0;
    for (const std::string& chunk : filesBelow(mp4Folder, ".mp4")) {
        const std::vector<FfprobeReport::Packet> audio = FfprobeReport::of(chunk).packetsOf(1);
        frames += audio.size();
        for (size_t i = 0; i + 1 < audio.size(); ++i)
            if (audio[i].duration != 1024)
                odd += std::filesystem::path(chunk).filename().string().substr(0, 5) + ": " + std::to_string(i) +
                       "=" + std::to_string(audio[i].duration) + " ";
    }
    return odd;
}

// An overloaded machine hands the recorder its packets late and in bursts: pictures seconds behind
// their sound, or sound after the pictures of its time. Each chunk still holds the sound of its own
// time, every frame as long as its samples, and the lists play without a time stamp going back.
TEST(ChunkedRecording, AudioKeepsItsTimingWhenPacketsComeLateInBursts) {
    ASSERT_TRUE(clip20().ok()) << clip20().error;
    struct Case {
        const char* name;
        std::function<double(double)> videoLate, audioLate;
        size_t leftOutAtMost; // audio frames of the clip in no chunk
    } cases[] = {
        // The pictures of 3 s to 11 s come at once, up to 8 s after their sound. Left out: the
        // sound past the last picture.
        {"pictures late", [](double t) { return t >= 3000 && t < 11000 ? 11000 - t : 0.0; }, nullptr, 3},
        // The sound of 12 s on waits for the pictures up to 14.5 s, past the chunk switch at 14 s:
        // the 2 s before the switch (86 frames) come after their chunk was closed.
        {"sound late", nullptr, [](double t) { return t >= 12000 && t < 13500 ? 14500 - t : 0.0; }, 86 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderTestRoot root;
        RecorderHarness::chunkedWithConversion(root);
        RecorderHarness run(root);
        run.feed.videoLateMs = c.videoLate;
        run.feed.audioLateMs = c.audioLate;
        run.record(clip20());

        const std::string folder = root.videoFolder() + "/s";
        size_t frames = 0;
        EXPECT_EQ(audioFramesOfAnotherLength(folder + "/mp4", frames), "");
        EXPECT_GE(frames + c.leftOutAtMost, clip20().audio.size());
        EXPECT_EQ(filesBelow(folder + "/ts", ".ts").size(), 10u);
        const std::string warnings = decodeErrors(folder + "/archive.m3u8", "warning");
        EXPECT_EQ(warnings.find("DTS"), std::string::npos) << warnings;
        EXPECT_EQ(warnings.find("dts"), std::string::npos) << warnings;
        EXPECT_EQ(run.passed.audio(), run.feed.sentAudio()) << "every packet passes on";
    }
}

TEST(ChunkedRecording, AChunkTheConverterFailsOnIsLeftOutAndTheListStillPlays) {
    RecorderTestRoot root;
    RecorderHarness::chunkedWithConversion(root);
    // It fails on chunk 3 once, for a reason of its own (status 3): a second try would convert it.
    const std::string script = root.videoFolder() + "/../failing_merge";
    const std::string failedOnce = root.videoFolder() + "/../failed_once";
    std::ofstream(script) << "#!/bin/sh\ncase \"$5\" in *00003_*) [ -e '" << failedOnce << "' ] || { : > '"
                          << failedOnce << "'; exit 3; };; esac\nexec " << RecorderHarness::converter()
                          << " \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ChunkConverter::SetProgram(script);
    RecorderHarness run(root);
    const std::string folder = root.videoFolder() + "/s";
    // The chunk that fails holds up no later chunk: the one after it is listed live, after a gap,
    // and the failed one never enters the lists late.
    std::string liveAfterFour;
    run.feed.beforeVideo = [&](size_t frame) {
        if (frame != 250)
            return;
        run.recorder->waitForConversions();
        liveAfterFour = readText(folder + "/live.m3u8");
    };
    testing::internal::CaptureStdout();
    run.record(testmedia::mediaClip(30, 1, 10.0));
    const std::string log = testing::internal::GetCapturedStdout();
    ChunkConverter::SetProgram(RecorderHarness::converter());

    const std::vector<std::string> live = segmentLines(liveAfterFour);
    ASSERT_EQ(live.size(), 3u) << liveAfterFour;
    EXPECT_EQ(chunkNumber(live[1]), "00002") << liveAfterFour;
    EXPECT_EQ(chunkNumber(live[2]), "00004") << liveAfterFour;
    const std::string archive = readText(folder + "/archive.m3u8");
    const std::vector<std::string> listed = segmentLines(archive);
    ASSERT_EQ(listed.size(), 4u) << archive;
    EXPECT_EQ(chunkNumber(listed[1]), "00002");
    EXPECT_EQ(chunkNumber(listed[2]), "00004");
    EXPECT_NE(archive.find("#EXT-X-DISCONTINUITY\n#EXTINF:2.000, \n" + listed[2]), std::string::npos)
        << archive;
    EXPECT_EQ(decodeErrors(folder + "/archive.m3u8", "error"), "");
    EXPECT_NE(log.find("ended with status 3"), std::string::npos) << log;
}

// The converter's status tells a segment it could not write (1: there may be room later) from a
// chunk it cannot read or convert (3), which the recorder leaves out at once.
TEST(ChunkedRecording, TheConverterTellsASegmentItCannotWriteFromAChunkItCannotConvert) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 2.0);
    ASSERT_TRUE(clip.ok()) << clip.error;
    TempFolder folder;
    const std::string chunk = folder.file("chunk.mp4");
    TestMp4Writer writer;
    ASSERT_TRUE(ClipRecorder(clip).record(writer, chunk));
    std::ofstream(folder.file("garbage.mp4")) << "not an MP4 file";
    std::ofstream(folder.file("a-file")) << "a file where the segment's folder should be";
    struct Case {
        const char* name;
        std::string input, output;
        int status;
    } cases[] = {
        {"converted", chunk, folder.file("ts/chunk.ts"), 0},
        {"segment not written", chunk, folder.file("a-file/ts/chunk.ts"), 1},
        {"chunk unreadable", folder.file("garbage.mp4"), folder.file("ts/garbage.ts"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run =
            ProgramRun::run({RecorderHarness::converter(), "-a", "-c", "ts", "-i", c.input, "-o", c.output});
        EXPECT_EQ(run.exitCode, c.status) << run.output;
        EXPECT_EQ(std::filesystem::exists(c.output), c.status == 0);
    }
}

// The converter cannot write while the disk is full (here: while a file says so). The chunks it
// failed on are converted once there is room and listed in the order they were recorded.
TEST(ChunkedRecording, ChunksTheConverterCouldNotWriteAreListedInTheirPlaceOnceThereIsRoom) {
    RecorderTestRoot root;
    RecorderHarness::chunkedWithConversion(root);
    const std::string full = root.videoFolder() + "/../disk_full";
    const std::string script = root.videoFolder() + "/../merge_on_a_full_disk";
    std::ofstream(script) << "#!/bin/sh\n[ -e '" << full << "' ] && exit 1\nexec "
                          << RecorderHarness::converter() << " \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ChunkConverter::SetProgram(script);
    RecorderHarness run(root);
    // Chunks 2 (frames 60 to 119) and 3 (120 to 179) close while the disk is full.
    run.feed.beforeVideo = [&](size_t frame) {
        if (frame != 61 && frame != 190)
            return;
        run.recorder->waitForConversions();
        if (frame == 61)
            std::ofstream{full};
        else
            std::filesystem::remove(full);
    };
    testing::internal::CaptureStdout();
    run.record(testmedia::mediaClip(30, 1, 10.0));
    const std::string log = testing::internal::GetCapturedStdout();
    ChunkConverter::SetProgram(RecorderHarness::converter());

    EXPECT_NE(log.find("ended with status 1"), std::string::npos) << log;
    const std::string folder = root.videoFolder() + "/s";
    const std::string archive = readText(folder + "/archive.m3u8");
    std::vector<std::string> numbers;
    for (const std::string& line : segmentLines(archive))
        numbers.push_back(chunkNumber(line));
    EXPECT_EQ(numbers, (std::vector<std::string>{"00001", "00002", "00003", "00004", "00005"})) << archive;
    EXPECT_EQ(archive.find("DISCONTINUITY"), std::string::npos) << "the chunks join" << archive;
    EXPECT_EQ(decodeErrors(folder + "/archive.m3u8", "error"), "");
}

bool hasMoov(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find("moov") != std::string::npos;
}

TEST(ChunkedRecording, AFullDiskIsReportedOnceAndTheBroadcastGoesOn) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 10.0);
    struct Case {
        const char* name;
        bool chunks;
    } cases[] = {{"whole file", false}, {"chunked", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderTestRoot root;
        if (c.chunks)
            RecorderHarness::chunkedWithConversion(root);
        RecorderHarness run(root);
        std::unique_ptr<FileSizeLimit> limit;
        // The disk fills once the third chunk (frames 120 to 179) is open and has room again once
        // the fourth is.
        run.feed.beforeVideo = [&](size_t frame) {
            if (frame == 121)
                limit = std::make_unique<FileSizeLimit>(20000);
            if (frame == 181)
                limit.reset();
        };
        run.record(clip);
        limit.reset();

        EXPECT_EQ(root.messageBoxes(), 1);
        // The box once, the control bar's status line for each file that failed.
        EXPECT_GE(root.recordingFailureLines(), 1);
        EXPECT_EQ(run.passed.video(), run.feed.sentVideo());
        EXPECT_EQ(run.passed.audio(), run.feed.sentAudio());
        EXPECT_TRUE(filesBelow(root.videoFolder(), ".hdr_tmp").empty());
        if (!c.chunks) {
            // The file that failed is finished once there is room, and the recording went on in
            // a second one.
            const std::vector<std::string> files = filesBelow(root.videoFolder(), ".mp4");
            ASSERT_GE(files.size(), 2u);
            for (const std::string& file : files)
                EXPECT_TRUE(hasMoov(file)) << file;
            continue;
        }
        // The chunk that failed is finished up to its last whole frame within the limit, or gone.
        const std::string folder = root.videoFolder() + "/s";
        const std::vector<std::string> chunks = filesBelow(folder + "/mp4", ".mp4");
        ASSERT_GE(chunks.size(), 4u);
        for (const std::string& chunk : chunks)
            EXPECT_TRUE(hasMoov(chunk)) << chunk;
        const std::vector<std::string> listed = segmentLines(readText(folder + "/archive.m3u8"));
        ASSERT_GE(listed.size(), 4u);
        EXPECT_EQ(chunkNumber(listed[listed.size() - 2]), "00004") << "the next chunk is recorded";
        EXPECT_EQ(decodeErrors(folder + "/archive.m3u8", "error"), "");
    }
}

TEST(ChunkedRecording, TwoProfilesOnTwoThreadsShareTheBaseFolder) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 6.0);
    ASSERT_TRUE(clip.ok()) << clip.error;
    RecorderTestRoot root;
    RecorderHarness::chunkedWithConversion(root);
    settings::QuorvinSettings& all = root.settings();
    const int multi = 5; // two profiles
    all.SetCurrentSettingsLevel(multi);
    const std::vector<settings::SettingsLevelType> profiles = all.GetMultiQualityProfiles(multi);
    ASSERT_EQ(profiles.size(), 2u);

    std::vector<std::unique_ptr<RecorderHarness>> runs;
    for (settings::SettingsLevelType level : profiles) {
        const std::string stream = "s-" + std::to_string(int(level));
        all.GetH264Level(level)->streamName.set(stream);
        runs.push_back(std::make_unique<RecorderHarness>(root, int(level), stream));
        // The encoder widens the level's size to whole macroblocks: the lists name what it made.
        root.setGeneral(int(level), "widget_width", "318");
        root.setGeneral(int(level), "widget_height", "238");
        SetUserNameFolderCmd user;
        user.folderName = "u";
        runs.back()->recorder->execCommand(&user);
    }
    std::vector<std::thread> threads;
    for (auto& run : runs)
        threads.emplace_back([&run, &clip] { run->record(clip); });
    for (std::thread& thread : threads)
        thread.join();

    const std::string base = root.videoFolder() + "/u";
    const std::string variants = readText(base + "/live.m3u8");
    EXPECT_EQ(std::count(variants.begin(), variants.end(), '\n'), 6) << variants;
    // Each variant is labelled with what its stream is, read from the stream itself.
    const auto stream = AvcSequenceInfo::FromAvcc(clip.avcc.data(), clip.avcc.size());
    ASSERT_TRUE(stream);
    EXPECT_EQ(count(variants, ",CODECS=\"" + stream->CodecsLabel() + ", mp4a.40.2\",RESOLUTION=320x240\n"), 2u)
        << variants;
    EXPECT_EQ(count(readText(base + "/live.f4m"), "width=\"320\" height=\"240\""), 2u);
    for (settings::SettingsLevelType level : profiles) {
        const std::string stream = "s-" + std::to_string(int(level));
        EXPECT_NE(variants.find(base + "/" + stream + "/live.m3u8"), std::string::npos);
        EXPECT_EQ(segmentLines(readText(base + "/" + stream + "/archive.m3u8")).size(), 3u);
        EXPECT_EQ(decodeErrors(base + "/" + stream + "/archive.m3u8", "error"), "");
        EXPECT_NE(readText(base + "/" + stream + "/live.f4m").find("width=\"320\" height=\"240\""),
                  std::string::npos);
    }
    expectXml(base + "/live.f4m");
    expectHtml(base + "/viewer.html");
    EXPECT_TRUE(filesBelow(base, ".tmp").empty());
}

} // namespace
