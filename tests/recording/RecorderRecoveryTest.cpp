#include "recording/FfprobeReport.h"
#include "recording/ProgramRun.h"
#include "recording/RecorderHarness.h"
#include "recording/StartupRecovery.h"

#include "Control/CommandCatalogue.h"
#include "settings/QuorvinSettings.h"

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

// A multi-quality broadcast's recorders keep their stream folders in the user's folder.
void announceUserFolder(RecorderHarness& run, const std::string& userFolder) {
    if (userFolder.empty())
        return;
    SetUserNameFolderCmd user;
    user.folderName = userFolder;
    run.recorder->execCommand(&user);
}

// Runs the real recorder of `root` on the clip in a child process and kills it with SIGKILL just
// before video frame `killAt`, so its recording is left as a crash leaves it.
void recordAndKill(RecorderTestRoot& root, size_t killAt, const std::string& stream = "s",
                   int level = RecorderHarness::kLevel, const std::string& userFolder = {}) {
    const testmedia::MediaClip& clip = recorderTenSeconds();
    ASSERT_TRUE(clip.ok()) << clip.error;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecorderHarness run(root, level, stream);
        announceUserFolder(run, userFolder);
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
void startAndStop(RecorderTestRoot& root, const std::string& stream = "s") {
    RecorderHarness run(root, RecorderHarness::kLevel, stream);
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

std::string decodeErrorsOf(const std::string& input) {
    const ProgramRun run =
        ProgramRun::run({"ffmpeg", "-nostdin", "-v", "error", "-i", input, "-c", "copy", "-f", "null", "-"});
    return run.started ? run.output : "install the Debian package ffmpeg";
}

// Stream folders as the program names them: a new one for every broadcast.
const char kEarlierStream[] = "000020261217-202606_796";
const char kLaterStream[] = "000020261217-202610_796";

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
    EXPECT_EQ(archive.substr(archive.size() - 15), "#EXT-X-ENDLIST\n");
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

// The program starts every broadcast in a new stream folder: the chunk a kill interrupted in the
// earlier broadcast's folder is finished at the next broadcast's start and listed in the earlier
// broadcast's own lists, while the new broadcast's lists hold only its own segments. A next
// broadcast without chunks, recording into the base folder itself, finishes it the same way.
TEST(RecorderRecovery, FinishesTheChunkAnEarlierBroadcastLeftInItsOwnFolder) {
    for (const bool nextChunked : {true, false}) {
        SCOPED_TRACE(nextChunked ? "next broadcast in chunks" : "next broadcast in one file");
        RecorderTestRoot root;
        RecorderHarness::chunkedWithConversion(root);
        recordAndKill(root, 230, kEarlierStream);
        const std::string earlier = root.videoFolder() + "/" + kEarlierStream;
        const std::vector<std::string> chunks = filesBelow(earlier + "/mp4", ".mp4");
        ASSERT_EQ(chunks.size(), 4u);
        const std::string name = std::filesystem::path(chunks.back()).stem().string();

        if (!nextChunked)
            root.setGlobal("enableMP4chunks", "false");
        {
            RecorderHarness run(root, RecorderHarness::kLevel, kLaterStream);
            run.record(recorderTenSeconds(), 3000);
        }

        EXPECT_TRUE(filesBelow(root.videoFolder(), ".hdr_tmp").empty());
        const FfprobeReport report = FfprobeReport::of(chunks.back());
        ASSERT_TRUE(report.error.empty()) << report.error;
        EXPECT_EQ(report.streams.size(), 2u);
        EXPECT_EQ(report.decodeOutput, "");

        const std::string archive = readAll(earlier + "/archive.m3u8");
        const std::vector<std::string> listed = segmentLines(archive);
        ASSERT_EQ(listed.size(), 4u) << archive;
        EXPECT_EQ(listed.back(), name + ".ts") << archive;
        EXPECT_EQ(archive.substr(archive.size() - 15), "#EXT-X-ENDLIST\n");
        EXPECT_EQ(decodeErrorsOf(earlier + "/archive.m3u8"), "");

        const std::vector<std::string> posted = root.postedTexts();
        EXPECT_EQ(root.messageBoxes(), 1) << joined(posted);
        EXPECT_NE(joined(posted).find(chunks.back() + " was interrupted; it has been finished"),
                  std::string::npos)
            << joined(posted);
        if (!nextChunked)
            continue;
        const std::string later = root.videoFolder() + "/" + kLaterStream;
        const std::string laterArchive = readAll(later + "/archive.m3u8");
        const std::vector<std::string> laterListed = segmentLines(laterArchive);
        ASSERT_EQ(laterListed.size(), 2u) << laterArchive;
        for (const std::string& segment : laterListed)
            EXPECT_NE(segment.find(kLaterStream), std::string::npos) << laterArchive;
        EXPECT_EQ(segmentLines(readAll(later + "/live.m3u8")), laterListed);
    }
}

// In a multi-quality broadcast the stream folders lie in the user's folder: the earlier broadcast's
// chunk is listed under its own stream there, with the user folder in its address.
TEST(RecorderRecovery, ListsAnEarlierMultiQualityChunkInItsOwnStreamFolder) {
    RecorderTestRoot root;
    RecorderHarness::chunkedWithConversion(root);
    settings::QuorvinSettings& all = root.settings();
    const int multi = 5; // two profiles
    all.SetCurrentSettingsLevel(multi);
    const int level = int(all.GetMultiQualityProfiles(multi).front());
    recordAndKill(root, 230, kEarlierStream, level, "u");
    const std::string earlier = root.videoFolder() + "/u/" + kEarlierStream;
    const std::string chunk = filesBelow(earlier + "/mp4", ".mp4").back();
    {
        RecorderHarness run(root, level, kLaterStream);
        announceUserFolder(run, "u");
        run.record(recorderTenSeconds(), 3000);
    }

    EXPECT_TRUE(filesBelow(root.videoFolder(), ".hdr_tmp").empty());
    const std::string archive = readAll(earlier + "/archive.m3u8");
    ASSERT_EQ(segmentLines(archive).size(), 4u) << archive;
    EXPECT_NE(archive.find("/u/" + std::string(kEarlierStream) + "/ts/" +
                           std::filesystem::path(chunk).stem().string() + ".ts"),
              std::string::npos)
        << archive;
    EXPECT_EQ(decodeErrorsOf(earlier + "/archive.m3u8"), "");
    EXPECT_EQ(segmentLines(readAll(root.videoFolder() + "/u/" + kLaterStream + "/archive.m3u8")).size(), 2u);
}

// A chunk of an earlier broadcast that cannot be finished keeps its file and its index, and the
// user hears of it at the first start after, not at every start.
TEST(RecorderRecovery, TellsOnceOfAnEarlierChunkItCannotFinish) {
    RecorderTestRoot root;
    RecorderHarness::chunkedWithConversion(root);
    recordAndKill(root, 230, kEarlierStream);
    const std::string earlier = root.videoFolder() + "/" + kEarlierStream;
    for (const std::string& setup : filesBelow(earlier, "_setup.hdr_tmp"))
        std::remove(setup.c_str());
    const std::string chunk = filesBelow(earlier + "/mp4", ".mp4").back();
    const auto size = std::filesystem::file_size(chunk);
    const std::vector<std::string> index = filesBelow(earlier, ".hdr_tmp");
    ASSERT_FALSE(index.empty());

    for (const std::string stream :
         {"000020261217-202610_796", "000020261217-202700_796", "000020261217-202800_796"})
        startAndStop(root, stream);

    const std::string posted = joined(root.postedTexts());
    EXPECT_EQ(root.messageBoxes(), 1) << posted;
    EXPECT_NE(posted.find(chunk + " could not be finished (no setup record)"), std::string::npos) << posted;
    EXPECT_EQ(std::filesystem::file_size(chunk), size);
    EXPECT_EQ(filesBelow(earlier, ".hdr_tmp"), index);
    const std::string archive = readAll(earlier + "/archive.m3u8");
    EXPECT_EQ(segmentLines(archive).size(), 3u) << archive;
    EXPECT_EQ(archive.substr(archive.size() - 15), "#EXT-X-ENDLIST\n");
}

// A broadcast starting beside one that is recording now, in this process (another quality) or in
// another instance, leaves the live chunks alone: the live recording ends whole and untold of.
TEST(RecorderRecovery, LeavesTheLiveChunksOfAnotherRecorderAlone) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 6.0);
    ASSERT_TRUE(clip.ok()) << clip.error;
    for (const bool otherProcess : {false, true}) {
        SCOPED_TRACE(otherProcess ? "another process" : "this process");
        RecorderTestRoot root;
        RecorderHarness::chunkedWithConversion(root);
        const auto startBeside = [&root] { startAndStop(root, kLaterStream); };
        if (otherProcess) {
            // The live recording runs in a child, which waits inside its third chunk until the
            // start beside it is over.
            int ready[2], go[2];
            ASSERT_EQ(::pipe(ready), 0);
            ASSERT_EQ(::pipe(go), 0);
            std::fflush(nullptr);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ready[0]);
                ::close(go[1]);
                RecorderHarness live(root, RecorderHarness::kLevel, kEarlierStream);
                live.feed.beforeVideo = [&](size_t frame) {
                    char byte = 0;
                    if (frame == 130 && (::write(ready[1], "r", 1) != 1 || ::read(go[0], &byte, 1) != 1))
                        ::_exit(4);
                };
                live.record(clip);
                ::_exit(0);
            }
            // With only the child holding the other ends, its end is seen here as the pipe's end.
            ::close(ready[1]);
            ::close(go[0]);
            char byte = 0;
            const bool waiting = ::read(ready[0], &byte, 1) == 1;
            if (waiting)
                startBeside();
            const bool told = waiting && ::write(go[1], "g", 1) == 1;
            ::close(ready[0]);
            ::close(go[1]);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(waiting && told) << "the live recording ended before the start beside it";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            RecorderHarness live(root, RecorderHarness::kLevel, kEarlierStream);
            live.feed.beforeVideo = [&](size_t frame) {
                if (frame == 130)
                    startBeside();
            };
            live.record(clip);
        }

        const std::string earlier = root.videoFolder() + "/" + kEarlierStream;
        EXPECT_EQ(segmentLines(readAll(earlier + "/archive.m3u8")).size(), 3u);
        EXPECT_EQ(decodeErrorsOf(earlier + "/archive.m3u8"), "");
        EXPECT_TRUE(filesBelow(root.videoFolder(), ".hdr_tmp").empty());
        EXPECT_TRUE(filesBelow(root.videoFolder(), ".unfinished").empty());
        EXPECT_EQ(root.messageBoxes(), 0) << joined(root.postedTexts());
    }
}

// A run killed while it recorded, then a program start that does not go live: the sweep at the
// start finishes the whole-file recording or the chunk the kill interrupted and lists that chunk
// after the others, from the list's own folder; a chunk that held no frame yet goes. The user
// hears of what was finished once.
TEST(RecorderRecovery, TheProgramStartFinishesWhatAKillLeft) {
    struct Case {
        const char* name;
        bool chunks;
        size_t killAt;
        size_t listed; // segments in the archive list after the sweep
    } cases[] = {
        // Key frames every 30 frames: what came before the key frame 180 (or 210) is on the disk.
        {"whole file", false, 200, 0},
        {"chunk with frames", true, 230, 4},
        {"chunk holding no frame yet", true, 181, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderTestRoot root;
        if (c.chunks) {
            RecorderHarness::chunkedWithConversion(root);
            root.setGlobal("TsUrlString", "");
        }
        recordAndKill(root, c.killAt);
        const std::vector<std::string> before = filesBelow(root.videoFolder(), ".mp4");
        ASSERT_FALSE(before.empty());
        const std::string interrupted = before.back();

        StartupRecovery recovery(root);
        recovery.Wait();

        EXPECT_TRUE(filesBelow(root.videoFolder(), ".hdr_tmp").empty());
        const std::string posted = joined(root.postedTexts());
        if (c.listed == 3) {
            EXPECT_FALSE(std::filesystem::exists(interrupted)) << "no stub is left";
            EXPECT_EQ(root.messageBoxes(), 0) << posted;
        } else {
            ASSERT_EQ(FfprobeReport::playProblem(interrupted), "");
            // Within one group of pictures of what was recorded.
            const size_t frames = FfprobeReport::of(interrupted).packetsOf(0).size();
            EXPECT_GE(frames + 30, c.killAt - (c.chunks ? 180 : 0));
            EXPECT_EQ(root.messageBoxes(), 1) << posted;
            EXPECT_NE(posted.find(interrupted + " was interrupted; it has been finished"), std::string::npos)
                << posted;
        }
        if (!c.chunks)
            continue;
        const std::string folder = root.videoFolder() + "/s";
        const std::string archive = readAll(folder + "/archive.m3u8");
        const std::vector<std::string> listed = segmentLines(archive);
        ASSERT_EQ(listed.size(), c.listed) << archive;
        EXPECT_NE(archive.find("\nts/" + listed.back() + "\n"), std::string::npos) << archive;
        EXPECT_EQ(archive.substr(archive.size() - 15), "#EXT-X-ENDLIST\n");
        EXPECT_EQ(decodeErrorsOf(folder + "/archive.m3u8"), "");
    }
}
