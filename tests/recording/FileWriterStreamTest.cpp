/*
 * Checks the per-stream frame index: durations, sizes, positions and key frames, which are kept in
 * side files while recording. An index entry lags one frame behind, because a duration is known
 * only when the next time arrives, and Stop supplies the entry for the last frame. The tests
 * therefore stop the writer before reading a whole index. The remaining cases cover what the
 * writer refuses and how a failed side file affects the recording.
 */
#include "recording/FileWriterStream.h"
#include "recording/FileWriterBase.h"
#include "recording/FileWriterMp4.h"
#include "recording/FileWriterStreamVideo.h"
#include "recording/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The plain base writer serves most tests here because it puts frame data at offset 0 with no
// boxes around it, so positions are simple sums of frame sizes.
class FileWriterIndex : public testing::Test {
protected:
    // Opens `writer` on rec.mp4 with one video stream and writes frames at `times`, sized 10 + i.
    FileWriterStream* record(FileWriterBase& writer, const std::vector<int64_t>& times,
                             const std::vector<int>& keys = {}) {
        // These are EXPECT checks because a fatal assertion cannot be used in a function that
        // returns a value; after a failure the helper runs on.
        EXPECT_TRUE(writer.Open(path));
        FileWriterStream* stream = writer.StreamAdd(std::make_unique<FileWriterStreamVideo>());
        for (size_t i = 0; i < times.size(); ++i) {
            std::vector<uint8_t> data(10 + i, uint8_t(i));
            FileWriterFrameHeader header;
            header.size = uint32_t(data.size());
            header.time = times[i];
            header.key = std::find(keys.begin(), keys.end(), int(i)) != keys.end();
            EXPECT_TRUE(writer.WriteFrame(stream->StreamNumber(), &header, data.data(), int(data.size())));
        }
        return stream;
    }

    static std::vector<int64_t> durations(FileWriterStream* stream) {
        std::vector<int64_t> out(stream->GetFrameDurationCount());
        // The vector is cut to the number of entries really read, so a short read shows up as a
        // length mismatch and not as trailing zeros.
        out.resize(size_t(stream->GetFrameDurationBuffer(0, int64_t(out.size()), out.data())));
        return out;
    }

    TempFolder folder;
    std::string path = folder.file("rec.mp4");
};

TEST_F(FileWriterIndex, ConstantSpacing) {
    FileWriterBase writer;
    std::vector<int64_t> times;
    for (int i = 0; i < 30; ++i)
        times.push_back(i * 3000);
    FileWriterStream* stream = record(writer, times, {0, 10, 20});
    writer.Stop();
    writer.Stop(); // a second stop must not push the last frame again

    // Thirty frames have only 29 gaps between them. The last entry comes from Stop, which repeats
    // the duration before it, so the total is 30 * 3000 = 90000.
    EXPECT_EQ(durations(stream), std::vector<int64_t>(30, 3000));
    EXPECT_EQ(stream->FrameCount(), 30);
    EXPECT_EQ(stream->Duration(), 90000);
    EXPECT_EQ(stream->DurationMin(), 3000);
    EXPECT_EQ(stream->DurationMax(), 3000);
    EXPECT_EQ(writer.MovieDuration(), 90000);
    EXPECT_EQ(writer.VideoDuration(), 90000);
    // No audio stream was added, and the answer is then the video's 90000 ticks negated, not 0.
    EXPECT_EQ(writer.AudioDuration(), -90000);

    std::vector<uint32_t> keys(3), sizes(30);
    std::vector<int64_t> positions(30);
    ASSERT_EQ(stream->GetKeyFrameIndex(0, 3, keys.data()), 3);
    EXPECT_EQ(keys, (std::vector<uint32_t>{0, 10, 20}));
    ASSERT_EQ(stream->GetFrameSizeBuffer(0, 30, sizes.data()), 30);
    ASSERT_EQ(stream->GetFramePositionBuffer(0, 30, positions.data()), 30);
    int64_t expected = 0;
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(sizes[size_t(i)], uint32_t(10 + i));
        // Each position is the sum of the sizes before it: frame 1 at 10, frame 2 at 10 + 11 = 21.
        // Sizes that differ from frame to frame would expose an index off by one.
        EXPECT_EQ(positions[size_t(i)], expected);
        expected += 10 + i;
    }
    EXPECT_EQ(stream->GetFramePositionMax(), positions.back());

    // A read past the end gives only what remains.
    std::vector<int64_t> tail(10);
    EXPECT_EQ(stream->GetFrameDurationBuffer(25, 10, tail.data()), 5);
    EXPECT_EQ(stream->GetFrameDurationBuffer(30, 10, tail.data()), 0);
    EXPECT_TRUE(writer.Close());
}

TEST_F(FileWriterIndex, DurationsFromTimes) {
    // A frame lasts until the time of the next one, except that the first counts from 0, so {5000,
    // 8000} starts with 8000. A difference of 0 or less is logged and stored as 1, as with 2000 -
    // 3000 = -1000. The last frame repeats the entry before it, and a lone frame gets 0.
    struct Case {
        const char* name;
        std::vector<int64_t> times;
        std::vector<int64_t> durations;
        const char* logged; // the negative-duration line, or null
    } cases[] = {
        {"first frame starts at 0", {5000, 8000}, {8000, 8000}, nullptr},
        {"single frame", {1234}, {0}, nullptr},
        {"same time twice", {0, 3000, 3000, 6000}, {3000, 1, 3000, 3000}, "is negative 0"},
        {"time going back", {0, 3000, 2000}, {3000, 1, 1}, "is negative -1000"},
        {"last frame repeats the one before", {0, 1000, 3500}, {1000, 2500, 2500}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileWriterBase writer;
        CaptureStdout();
        FileWriterStream* stream = record(writer, c.times);
        writer.Stop();
        const std::string log = GetCapturedStdout();
        EXPECT_EQ(durations(stream), c.durations);
        // One line is expected even where two entries are 1: the last frame only copies the
        // corrected value and is not reported again.
        EXPECT_EQ(countOf(log, "FileWriterStream::WriteHeader: *** Frame Duration is negative"),
                  c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        writer.Close();
    }
}

TEST_F(FileWriterIndex, IndexFilesLieBesideTheRecordingUntilClose) {
    FileWriterBase writer;
    FileWriterStream* stream = record(writer, {0, 3000, 6000}, {});
    writer.Stop();
    // No key frame: the key-frame file is never made.
    EXPECT_EQ(stream->GetKeyFrameCount(), 0u);
    for (const char* suffix :
         {"_frameduration.hdr_tmp", "_framesize.hdr_tmp", "_framepos.hdr_tmp", "_keyframe.hdr_tmp"}) {
        // The name joins the recording's path, the stream number and the stream type, so streams
        // of one recording do not share index files.
        const std::string name = path + "_0_Video" + suffix;
        struct stat info {};
        const bool exists = ::stat(name.c_str(), &info) == 0;
        EXPECT_EQ(exists, std::string(suffix) != "_keyframe.hdr_tmp") << name;
        if (exists) {
            // The mask keeps the permission bits; the files must be readable and writable by their
            // owner alone.
            EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        }
    }
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), 0);
}

TEST_F(FileWriterIndex, StreamsAddedBeforeOpenTakeThePathOfOpen) {
    FileWriterBase writer;
    FileWriterStream* stream = writer.StreamAdd(std::make_unique<FileWriterStreamVideo>());
    ASSERT_TRUE(writer.Open(path));
    FileWriterFrameHeader header;
    header.size = 1;
    // Two frames are needed, since the first index entry is written when the second frame gives
    // the first one its duration.
    for (int i = 0; i < 2; ++i) {
        header.time = i * 3000;
        ASSERT_TRUE(writer.WriteFrame(stream->StreamNumber(), &header, "x", 1));
    }
    EXPECT_TRUE(std::filesystem::exists(path + "_0_Video_frameduration.hdr_tmp"));
    writer.Close();
}

TEST_F(FileWriterIndex, RefusesWhatItCannotWrite) {
    FileWriterBase writer;
    CaptureStdout();
    EXPECT_FALSE(writer.Open(""));
    // An empty path is refused without a log line.
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(writer.StreamTimeScale(7), 1);
    EXPECT_EQ(writer.GetStream(7), nullptr);

    FileWriterStream* stream = writer.StreamAdd(std::make_unique<FileWriterStreamVideo>());
    FileWriterFrameHeader header;
    header.size = 1;
    EXPECT_FALSE(writer.WriteFrame(stream->StreamNumber(), &header, "x", 1)) << "no file open";
    ASSERT_TRUE(writer.Open(path));
    EXPECT_FALSE(writer.WriteFrame(5, &header, "x", 1)) << "no such stream";
    EXPECT_FALSE(writer.WriteFrame(stream->StreamNumber(), &header, "xy", 2)) << "size and data differ";
    // Neither the unknown stream nor the frame whose header size differs from its data left bytes
    // in the file, so refusal comes before writing.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    writer.Stop();
    EXPECT_FALSE(writer.WriteFrame(stream->StreamNumber(), &header, "x", 1)) << "stopped";

    stream->SetTimeScale(0);
    // A time scale of 0 is ignored and the default stays, which keeps later divisions by it valid.
    EXPECT_EQ(stream->TimeScale(), 90000);
    // Open does not create missing folders; it fails.
    EXPECT_FALSE(writer.Open(folder.file("missing/rec.mp4")));
}

// A file already standing under an index file's name is neither reused nor removed, and the
// recording that needed it is not finished.
TEST_F(FileWriterIndex, ExistingIndexFileIsNotTaken) {
    const std::string squatter = path + "_0_Video_framesize.hdr_tmp";
    std::ofstream(squatter) << "keep";

    FileWriterMp4 writer;
    ASSERT_TRUE(writer.Open(path));
    FileWriterStream* stream = writer.StreamAdd(std::make_unique<FileWriterStreamVideo>());
    FileWriterFrameHeader header;
    header.size = 1;
    CaptureStdout();
    std::vector<bool> accepted;
    for (int i = 0; i < 4; ++i) {
        header.time = i * 3000;
        accepted.push_back(writer.WriteFrame(stream->StreamNumber(), &header, "x", 1));
    }
    // The first frame passes because its index entry is not due yet. The second frame triggers
    // that entry, the size file cannot be created, and the error kept in the stream makes the
    // later frames fail too.
    EXPECT_EQ(accepted, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(stream->GetStreamError(), 1);
    EXPECT_STREQ(stream->StreamErrorText(), "Can't Open file");
    EXPECT_FALSE(writer.Close());
    const std::string log = GetCapturedStdout();
    // The open failure is logged once although three frames were refused, so it is not tried and
    // reported again for each frame.
    EXPECT_EQ(countOf(log, "Can't Open file " + squatter), 1) << log;
    EXPECT_EQ(countOf(log, "is not a finished recording"), 1) << log;

    std::ifstream in(squatter);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    // The one file left is the one that stood there before; the index files the writer made itself
    // are removed even though Close failed.
    EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), 1);
}

TEST(FileWriterStreamErrors, Texts) {
    EXPECT_STREQ(FileWriterStreamVideo().StreamErrorText(), "Ok");
    EXPECT_STREQ(FileWriterStreamVideo().StreamTypeName(), "Video");
    FileWriterStreamVideo stream;
    stream.SetStreamError(3, "x");
    stream.SetStreamError(2, "y"); // the first failure stays
    EXPECT_STREQ(stream.StreamErrorText(), "Can't Read file");
}

} // namespace
