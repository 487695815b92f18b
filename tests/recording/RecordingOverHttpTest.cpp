#include "recording/ProgramRun.h"
#include "recording/RecorderHarness.h"
#include "recording/StaticWebServer.h"

#include "Control/CommandCatalogue.h"
#include "settings/QuorvinSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

namespace {

constexpr double kSeconds = 6.0; // three chunks of 2 s

// Plays `url` to its end as a player would; what ffmpeg said (empty when all went well).
std::string playErrors(const std::string& url) {
    // A live list never ends: read what it lists once, without waiting for more.
    const ProgramRun run = ProgramRun::run({"timeout", "60", "ffmpeg", "-nostdin", "-v", "error",
                                            "-live_start_index", "0", "-m3u8_hold_counters", "1", "-i", url,
                                            "-f", "null", "-"});
    if (!run.started)
        return "install the Debian package ffmpeg";
    return run.exitCode == 0 ? run.output : "exit " + std::to_string(run.exitCode) + ": " + run.output;
}

double durationOf(const std::string& url) {
    const ProgramRun run = ProgramRun::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                            "default=nw=1:nk=1", url});
    return std::atof(run.output.c_str());
}

std::vector<std::string> urlLines(const std::string& list) {
    std::vector<std::string> lines;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

// Below `folder`: folders 0755, recordings 0600, lists, pages and segments 0644.
void expectModes(const std::string& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        const mode_t mode = info.st_mode & 07777;
        const mode_t expected = S_ISDIR(info.st_mode) ? 0755 : entry.path().extension() == ".mp4" ? 0600 : 0644;
        EXPECT_EQ(mode, expected) << path;
    }
}

// Records the clip with one profile, or with the two profiles of a multi-quality level on their own
// threads, serves the recording folder and plays every media and variant list from the server.
void recordServeAndPlay(bool multiQuality, bool withAddress) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, kSeconds);
    ASSERT_TRUE(clip.ok()) << clip.error;
    RecorderTestRoot root;
    StaticWebServer server(root.videoFolder());
    ASSERT_TRUE(server.ok()) << server.error();
    RecorderHarness::chunkedWithConversion(root);
    root.setGlobal("TsUrlString", withAddress ? server.url() : "");

    std::vector<std::string> streams = {"s"};
    std::vector<int> levels = {RecorderHarness::kLevel};
    std::string userFolder;
    if (multiQuality) {
        settings::QuorvinSettings& all = root.settings();
        const int multi = 5; // two profiles
        all.SetCurrentSettingsLevel(multi);
        streams.clear();
        levels.clear();
        for (settings::SettingsLevelType level : all.GetMultiQualityProfiles(multi)) {
            levels.push_back(int(level));
            streams.push_back("s-" + std::to_string(int(level)));
            all.GetH264Level(level)->streamName.set(streams.back());
        }
        userFolder = "u";
    }
    std::vector<std::unique_ptr<RecorderHarness>> runs;
    for (size_t i = 0; i < streams.size(); ++i) {
        runs.push_back(std::make_unique<RecorderHarness>(root, levels[i], streams[i]));
        SetUserNameFolderCmd user;
        user.folderName = userFolder;
        runs.back()->recorder->execCommand(&user);
    }
    // The most open umask there is: others may still read, never write.
    const mode_t umaskBefore = ::umask(0);
    std::vector<std::thread> threads;
    for (auto& run : runs)
        threads.emplace_back([&run, &clip] { run->record(clip); });
    for (std::thread& thread : threads)
        thread.join();
    ::umask(umaskBefore);
    expectModes(root.videoFolder());

    const std::string base = multiQuality ? userFolder + "/" : "";
    std::vector<std::string> lists;
    if (multiQuality)
        lists = {base + "live.m3u8", base + "archive.m3u8"};
    for (const std::string& stream : streams)
        for (const char* list : {"live.m3u8", "archive.m3u8"})
            lists.push_back(base + stream + "/" + list);
    // A live list is read again after its target duration before the player gives up on it:
    // the lists play side by side.
    std::vector<std::future<std::string>> plays;
    for (const std::string& list : lists)
        plays.push_back(std::async(std::launch::async, playErrors, server.url() + list));
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(lists[i]);
        const std::string text = readText(root.videoFolder() + "/" + lists[i]);
        const std::vector<std::string> urls = urlLines(text);
        EXPECT_FALSE(urls.empty()) << text;
        for (const std::string& url : urls)
            EXPECT_EQ(url.rfind(server.url(), 0) == 0, withAddress) << text;
        EXPECT_EQ(plays[i].get(), "");
    }
    for (const std::string& stream : streams) {
        const double seconds = durationOf(server.url() + base + stream + "/archive.m3u8");
        EXPECT_NEAR(seconds, kSeconds, 2.0) << "within one chunk of the recording";
    }
}

// A user publishes the recording folder with a plain static web server: every list plays from it,
// with the shipped empty "TsUrlString" and with the server's address in it, and no other user can
// change a file of the recording, even under umask 000.
TEST(RecordingOverHttp, EveryListPlaysFromAPlainWebServer) {
    struct Case {
        const char* name;
        bool multiQuality;
        bool withAddress;
    } cases[] = {
        {"one profile, relative names", false, false},
        {"two profiles, relative names", true, false},
        {"one profile, the server's address", false, true},
        {"two profiles, the server's address", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordServeAndPlay(c.multiQuality, c.withAddress);
    }
}

} // namespace
