#include "recording/ClipRecorder.h"
#include "recording/FfprobeReport.h"
#include "recording/FileWriterRecovery.h"
#include "recording/FileWriterStreamVideo.h"
#include "recording/TempFolder.h"
#include "recording/TestMp4Writer.h"
#include "support/media/MediaClip.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const testmedia::MediaClip& tenSeconds() {
    return testmedia::mediaClip(30, 1, 10.0);
}

// Records the clip in a child process the way the recorder does (the AVC record known before the
// first frame) and kills it with SIGKILL once every frame before `killMs` was written.
void recordAndKill(const std::string& path, double killMs) {
    const testmedia::MediaClip& clip = tenSeconds();
    size_t before = 0;
    for (const auto& frame : clip.video)
        before += frame.ptsMs < killMs;
    for (const auto& frame : clip.audio)
        before += frame.timeMs < killMs;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TestMp4Writer writer;
        ClipRecorder recorder(clip);
        recorder.beforeFrame = [&](TestMp4Writer& w, size_t n) {
            if (n == 0)
                static_cast<FileWriterStreamVideo*>(w.GetStream(0))
                    ->SetAvcc(clip.avcc.data(), int(clip.avcc.size()));
            if (n == before)
                ::kill(::getpid(), SIGKILL);
        };
        recorder.record(writer, path);
        ::_exit(3); // never reached: the kill comes first
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording child was not killed";
}

template <typename Record> std::vector<Record> readRecords(const std::string& name) {
    std::vector<Record> records;
    std::ifstream in(name, std::ios::binary);
    Record record{};
    while (in.read(reinterpret_cast<char*>(&record), sizeof record))
        records.push_back(record);
    return records;
}

int64_t fileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? int64_t(info.st_size) : -1;
}

int64_t framesRead(const FfprobeReport& report, size_t stream) {
    return stream < report.streams.size() ? std::stoll(report.streams[stream].at("nb_read_frames")) : 0;
}

} // namespace

// A recording killed at 6 s of 10 is finished at the next start: both streams read and decode
// cleanly with at least 5 s each, and its index files are gone.
TEST(RecordingRecovery, FinishesAKilledRecording) {
    TempFolder folder;
    const std::string path = folder.file("rec.mp4");
    recordAndKill(path, 6000);
    ASSERT_GT(folder.countEndingWith(".hdr_tmp"), 0);

    const std::vector<FileWriterRecovery::Result> results = FileWriterRecovery::RecoverFolder(folder.path());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].finished) << results[0].reason;
    EXPECT_EQ(results[0].path, path);
    EXPECT_GE(results[0].seconds, 5.0);

    const FfprobeReport report = FfprobeReport::of(path);
    ASSERT_TRUE(report.error.empty()) << report.error;
    ASSERT_EQ(report.streams.size(), 2u);
    EXPECT_EQ(report.streams[0].at("codec_name"), "h264");
    EXPECT_EQ(report.streams[1].at("codec_name"), "aac");
    EXPECT_GE(framesRead(report, 0), 5 * 30);
    EXPECT_GE(framesRead(report, 1), 5 * 44100 / 1024);
    EXPECT_EQ(report.decodeOutput, "");
    EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), 0);
}

// A torn last index record and a media file cut inside a frame: the frames before are kept, the
// torn and the cut ones are not.
TEST(RecordingRecovery, CutsATornRecordAndAMediaTail) {
    TempFolder folder;
    const std::string path = folder.file("rec.mp4");
    recordAndKill(path, 6000);
    const std::string base = path + "_0_Video";
    const auto positions = readRecords<int64_t>(base + "_framepos.hdr_tmp");
    const auto sizes = readRecords<uint32_t>(base + "_framesize.hdr_tmp");
    ASSERT_GT(positions.size(), 20u);
    ASSERT_EQ(positions.size(), sizes.size());

    // The last duration record loses half its bytes; the media file ends 5 bytes into an earlier frame.
    const std::string durations = base + "_frameduration.hdr_tmp";
    ASSERT_EQ(::truncate(durations.c_str(), fileSize(durations) - 4), 0);
    const size_t cut = positions.size() - 5;
    ASSERT_EQ(::truncate(path.c_str(), positions[cut] + 5), 0);

    bool live = true;
    const FileWriterRecovery::Result result = FileWriterRecovery::Recover(path, live);
    EXPECT_FALSE(live);
    ASSERT_TRUE(result.finished) << result.reason;

    const FfprobeReport report = FfprobeReport::of(path);
    ASSERT_TRUE(report.error.empty()) << report.error;
    EXPECT_EQ(framesRead(report, 0), int64_t(cut));
    for (const FfprobeReport::Packet& packet : report.packets)
        EXPECT_LT(packet.pos, positions[cut]) << "a packet of stream " << packet.stream << " past the cut";
    EXPECT_EQ(report.decodeOutput, "");
    EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), 0);
}

// What cannot be finished is left exactly as it was, index files included.
TEST(RecordingRecovery, LeavesWhatItCannotFinish) {
    struct Case {
        const char* name;
        void (*damage)(const std::string& path);
        const char* reason;
    };
    const Case cases[] = {
        {"no setup record",
         [](const std::string& path) {
             std::remove((path + "_0_Video_setup.hdr_tmp").c_str());
             std::remove((path + "_1_Audio_setup.hdr_tmp").c_str());
         },
         "no setup record"},
        {"damaged header",
         [](const std::string& path) {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(4);
             file.write("xxxx", 4);
         },
         "damaged header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("rec.mp4");
        recordAndKill(path, 3000);
        c.damage(path);
        const int64_t size = fileSize(path);
        const int indexFiles = folder.countEndingWith(".hdr_tmp");

        const std::vector<FileWriterRecovery::Result> results =
            FileWriterRecovery::RecoverFolder(folder.path());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].finished);
        EXPECT_EQ(results[0].reason, c.reason);
        EXPECT_EQ(fileSize(path), size);
        EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), indexFiles);
    }
}

// A kill or a full disk right after a recording was opened leaves a file that holds no whole frame:
// it goes with its index files, with or without its setup records, and the log says so.
TEST(RecordingRecovery, RemovesWhatHoldsNoFrame) {
    struct Case {
        const char* name;
        int64_t keep; // bytes of the file left
        bool setup;
    } cases[] = {
        {"the header alone", 56, true},
        {"a first frame cut short", 56 + 40, true},
        {"a first frame cut short, no setup record", 56 + 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("rec.mp4");
        recordAndKill(path, 3000);
        ASSERT_EQ(::truncate(path.c_str(), c.keep), 0);
        if (!c.setup) {
            std::remove((path + "_0_Video_setup.hdr_tmp").c_str());
            std::remove((path + "_1_Audio_setup.hdr_tmp").c_str());
        }
        testing::internal::CaptureStdout();
        const std::vector<FileWriterRecovery::Result> results = FileWriterRecovery::RecoverFolder(folder.path());
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].removed);
        EXPECT_FALSE(results[0].finished);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), 0);
        EXPECT_NE(log.find("removed the interrupted recording " + path + " with its index"), std::string::npos)
            << log;
    }
}

// A recording still being written (its index held by a live writer) is never touched.
TEST(RecordingRecovery, NeverTouchesALiveRecording) {
    TempFolder folder;
    const std::string path = folder.file("rec.mp4");
    const testmedia::MediaClip& clip = tenSeconds();
    TestMp4Writer writer;
    ClipRecorder recorder(clip);
    bool checked = false;
    recorder.beforeFrame = [&](TestMp4Writer& w, size_t n) {
        if (n == 0)
            static_cast<FileWriterStreamVideo*>(w.GetStream(0))
                ->SetAvcc(clip.avcc.data(), int(clip.avcc.size()));
        if (n != 200)
            return;
        const int64_t size = fileSize(path);
        const int indexFiles = folder.countEndingWith(".hdr_tmp");
        EXPECT_TRUE(FileWriterRecovery::RecoverFolder(folder.path()).empty());
        bool live = false;
        FileWriterRecovery::Recover(path, live);
        EXPECT_TRUE(live);
        EXPECT_EQ(fileSize(path), size);
        EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), indexFiles);
        checked = true;
    };
    ASSERT_TRUE(recorder.record(writer, path));
    EXPECT_TRUE(checked);
    EXPECT_EQ(FfprobeReport::of(path).decodeOutput, "");
}
