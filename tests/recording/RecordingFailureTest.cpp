#include "recording/ClipRecorder.h"
#include "recording/FfprobeReport.h"
#include "recording/FileSizeLimit.h"
#include "recording/FileWriterRecovery.h"
#include "recording/FileWriterStreamVideo.h"
#include "recording/Mp4BoxReader.h"
#include "recording/ProgramRun.h"
#include "recording/TempFolder.h"
#include "recording/TestMp4Writer.h"
#include "support/media/MediaClip.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <iostream>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A write that fails is reported once, and the file is not left looking finished: it has no
// "moov" (none was written, or the part written is cut off again) and ffprobe refuses it. Its frame
// index stays, so once there is room it is finished up to its last whole frame.
TEST(RecordingWriteFailure, IsReportedAndKeepsTheIndexToFinishTheFile) {
    // Long enough for its media data to pass the writer's file buffer several times.
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 12.0);
    ASSERT_TRUE(clip.ok()) << clip.error;

    // Where the media data of this clip ends, from a recording without a limit.
    int64_t mediaEnd = 0;
    {
        TempFolder folder;
        TestMp4Writer writer;
        ASSERT_TRUE(ClipRecorder(clip).record(writer, folder.file("full.mp4")));
        Mp4BoxReader file(folder.file("full.mp4"));
        mediaEnd = file.find("moov").offset;
        ASSERT_GT(mediaEnd, 600000);
    }

    struct Case {
        const char* name;
        int64_t limit;
        bool framesRefused;
    } cases[] = {
        {"in the media data", 40000, true},
        {"in the index", mediaEnd + 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("out.mp4");
        TestMp4Writer writer;
        ClipRecorder recorder(clip);
        // The AVC record known before the first frame, as the recorder has it.
        recorder.beforeFrame = [&clip](TestMp4Writer& w, size_t n) {
            if (n == 0)
                static_cast<FileWriterStreamVideo*>(w.GetStream(0))
                    ->SetAvcc(clip.avcc.data(), int(clip.avcc.size()));
        };
        bool closed = true;
        CaptureStdout();
        {
            FileSizeLimit limit(rlim_t(c.limit));
            ASSERT_TRUE(limit.ok());
            closed = recorder.record(writer, path);
        }
        const std::string log = GetCapturedStdout();
        EXPECT_FALSE(closed);
        std::cerr << "DEMO " << c.name << " refused " << recorder.framesRefused() << "/"
                  << recorder.framesRefused() + recorder.framesWritten() << "\n"
                  << log;
        EXPECT_EQ(countOf(log, "FileWriterBase: "), 1) << log;
        EXPECT_EQ(countOf(log, "failed: File too large"), 1) << log;
        EXPECT_EQ(countOf(log, "out.mp4 is not a finished recording (Can't Write file): its frame index is "
                               "kept to finish it later"),
                  1)
            << log;
        EXPECT_EQ(writer.GetFileError(), 2);

        if (c.framesRefused) {
            // From the first refused frame on, nothing more is taken.
            ASSERT_GT(recorder.firstRefused(), 0);
            EXPECT_EQ(recorder.framesWritten(), size_t(recorder.firstRefused()));
        } else {
            EXPECT_EQ(recorder.framesRefused(), 0u);
        }
        Mp4BoxReader file(path);
        for (const Mp4BoxReader::Box& box : file.topLevel())
            EXPECT_NE(box.type, "moov");
        EXPECT_LE(file.fileSize(), c.framesRefused ? c.limit : mediaEnd);
        EXPECT_GT(folder.countEndingWith(".hdr_tmp"), 0);

        const ProgramRun probe = ProgramRun::run({"ffprobe", "-v", "error", "-show_streams", path});
        ASSERT_TRUE(probe.started) << "ffprobe was not found (install the Debian package ffmpeg)";
        EXPECT_NE(probe.exitCode, 0) << probe.output;

        const std::vector<FileWriterRecovery::Result> results = FileWriterRecovery::RecoverFolder(folder.path());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].finished) << results[0].reason;
        EXPECT_EQ(FfprobeReport::playProblem(path), "");
        const size_t frames = FfprobeReport::of(path).packetsOf(0).size();
        EXPECT_GT(frames, 0u);
        EXPECT_LE(frames, recorder.framesWritten());
        EXPECT_EQ(folder.countEndingWith(".hdr_tmp"), 0);
    }
}

} // namespace
