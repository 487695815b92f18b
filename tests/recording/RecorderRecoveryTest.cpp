#include "recording/ProgramRun.h"
#include "recording/RecorderHarness.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const testmedia::MediaClip& recorderTenSeconds() {
    return testmedia::mediaClip(30, 1, 10.0);
}

// Runs the real recorder of `root` on the clip in a child process and kills it with SIGKILL just
// before video frame `killAt`, so its recording is left as a crash leaves it.
void recordAndKill(RecorderTestRoot& root, size_t killAt) {
    const testmedia::MediaClip& clip = recorderTenSeconds();
    ASSERT_TRUE(clip.ok()) << clip.error;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecorderHarness run(root);
        run.feed.beforeVideo = [&run, killAt](size_t frame) {
            if (frame != killAt)
                return;
            // The chunks closed before are converted and listed, as a run that went on a while has them.
            run.recorder->waitForConversions();
            ::kill(::getpid(), SIGKILL);
        };
        run.record(clip);
        ::_exit(3); // never reached: the kill comes first
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording child was not killed";
}

// The next start of the recorder, with nothing recorded in it.
void startAndStop(RecorderTestRoot& root) {
    RecorderHarness run(root);
    run.feed.start();
    run.feed.stop();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> segmentLines(const std::string& list) {
    std::vector<std::string> lines;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 3 && line.compare(line.size() - 3, 3, ".ts") == 0)
            lines.push_back(std::filesystem::path(line).filename().string());
    return lines;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts)
        all += text + "\n";
    return all;
}

} // namespace

// A chunked recording killed inside its fourth chunk: the next start finishes that chunk, converts
// it and lists its segment after the ones already listed, closes the archive list, and says so once.
TEST(RecorderRecovery, FinishesConvertsAndListsTheChunkAKillInterrupted) {
    RecorderTestRoot root;
    RecorderHarness::chunkedWithConversion(root);
    // Chunks hold 60 frames with a key frame every 30: frames 180 to 209 of the fourth chunk are
    // out at the key frame 210.
    recordAndKill(root, 230);
    const std::string folder = root.videoFolder() + "/s";
    const std::vector<std::string> chunks = filesBelow(folder + "/mp4", ".mp4");
    ASSERT_EQ(chunks.size(), 4u);
    ASSERT_FALSE(filesBelow(folder + "/mp4", ".hdr_tmp").empty());
    const std::string name = std::filesystem::path(chunks.back()).stem().string();
    ASSERT_EQ(name.substr(0, 5), "00004");

    startAndStop(root);

    EXPECT_TRUE(filesBelow(root.videoFolder(), ".hdr_tmp").empty());
    EXPECT_TRUE(std::filesystem::exists(folder + "/ts/" + name + ".ts"));
    const std::string archive = readAll(folder + "/archive.m3u8");
    const std::vector<std::string> listed = segmentLines(archive);
    ASSERT_EQ(listed.size(), 4u) << archive;
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i].substr(0, 5), "0000" + std::to_string(i + 1)) << archive;
    EXPECT_EQ(listed.back(), name + ".ts") << archive;
    EXPECT_EQ(archive.substr(archive.size() - 14), "#EXT-X-ENDLIST");
    EXPECT_EQ(segmentLines(readAll(folder + "/live.m3u8")).back(), name + ".ts");

    for (const std::string level : {"error", "warning"}) {
        const ProgramRun run = ProgramRun::run({"ffmpeg", "-nostdin", "-v", level, "-i",
                                                folder + "/archive.m3u8", "-c", "copy", "-f", "null", "-"});
        ASSERT_TRUE(run.started) << "install the Debian package ffmpeg";
        if (level == "error") {
            EXPECT_EQ(run.output, "");
        }
        // The recovered segment carries on the time line of the segments before it.
        EXPECT_EQ(run.output.find("DTS"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("timestamp"), std::string::npos) << run.output;
    }

    const std::vector<std::string> posted = root.postedTexts();
    EXPECT_EQ(root.messageBoxes(), 1) << joined(posted);
    EXPECT_NE(joined(posted).find(chunks.back() + " was interrupted; it has been finished"),
              std::string::npos)
        << joined(posted);
}

// The user hears of an interrupted recording once, at the next start: the one finished, or the one
// that could not be; a clean start says nothing.
TEST(RecorderRecovery, TellsOfTheInterruptedRecordingOnceAtTheNextStart) {
    struct Case {
        const char* name;
        bool kill;
        bool damage;
        const char* says;
    };
    const Case cases[] = {
        {"finished", true, false, " was interrupted; it has been finished"},
        {"not finished", true, true, " could not be finished (no setup record)"},
        {"nothing interrupted", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderTestRoot root;
        std::string recording;
        if (c.kill) {
            recordAndKill(root, 200);
            const std::vector<std::string> files = filesBelow(root.videoFolder(), ".mp4");
            ASSERT_EQ(files.size(), 1u);
            recording = files[0];
        }
        if (c.damage)
            for (const std::string& setup : filesBelow(root.videoFolder(), "_setup.hdr_tmp"))
                std::remove(setup.c_str());

        // One that could not be finished keeps its index, and is named again at each start.
        const int starts = c.damage ? 1 : 2;
        for (int i = 0; i < starts; ++i)
            startAndStop(root);

        const std::string posted = joined(root.postedTexts());
        if (!c.says) {
            EXPECT_EQ(root.messageBoxes(), 0) << posted;
            continue;
        }
        EXPECT_EQ(root.messageBoxes(), 1) << posted;
        EXPECT_NE(posted.find(recording + c.says), std::string::npos) << posted;
    }
}
