#include "recording/FfprobeReport.h"
#include "recording/ProgramRun.h"
#include "recording/RecorderHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// A private 4 MiB tmpfs, unmounted at the end; ok() is false where mounting is not allowed.
class SmallDisk {
public:
    SmallDisk() {
        m_path = m_folder.file("disk");
        std::filesystem::create_directory(m_path);
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700") == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    bool ok() const { return m_mounted; }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }

    // Takes every free byte of the disk.
    void fill() {
        const int fd = ::open((m_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    void free() { std::filesystem::remove(m_path + "/filler"); }

private:
    TempFolder m_folder;
    std::string m_path;
    bool m_mounted = false;
    std::string m_error;
};

// Seconds from the first to the last video frame.
double videoSeconds(const std::string& path) {
    const FfprobeReport report = FfprobeReport::of(path);
    const std::vector<FfprobeReport::Packet> packets = report.packetsOf(0);
    if (report.streams.empty() || packets.size() < 2)
        return 0;
    const std::string base = report.streams[0].at("time_base"); // "1/30000"
    const double tick = 1.0 / std::atof(base.substr(base.find('/') + 1).c_str());
    return double(packets.back().pts - packets.front().pts) * tick;
}

// The recordings announced in the order they were opened, those still on disk.
std::vector<std::string> recordingsLeft(RecorderTestRoot& root) {
    std::vector<std::string> left;
    // A name freed by a retry that found the disk still full is taken again.
    for (const Mp4FileName& name : root.announcedFiles())
        if (std::filesystem::exists(name.fullName) &&
            std::find(left.begin(), left.end(), name.fullName) == left.end())
            left.push_back(name.fullName);
    return left;
}

// The disk fills up while a broadcast records and has room again four seconds later: what was
// recorded before it filled plays (and is listed, in its place), the recording goes on once there
// is room, and no file that cannot be played is left.
TEST(RecordingFullDisk, WhatWasRecordedStaysAndTheRecordingGoesOn) {
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 10.0);
    ASSERT_TRUE(clip.ok()) << clip.error;
    struct Case {
        const char* name;
        bool chunks;
        std::vector<size_t> turns; // frames before which the disk fills, gets room, fills...
        const char* kept;          // a chunk that must be on the disk, finished
    } cases[] = {{"whole file", false, {75, 200}, nullptr},
                 {"chunked", true, {75, 200}, nullptr},
                 // The key frame at 90 puts frames 60 to 89 on the disk: the chunk is kept with its
                 // frame index until there is room for it.
                 {"chunked, a group of pictures on the disk", true, {95, 200}, "00002_"},
                 // The disk fills as chunk 3 takes its first sound, which leaves the sound's setup
                 // record empty; its frames 120 to 149 reach the disk at the key frame 150 before it
                 // fills again.
                 {"chunked, a setup record cut short", true, {121, 123, 155, 200}, "00003_"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk;
        if (!disk.ok())
            GTEST_SKIP() << "cannot mount a tmpfs (" << disk.error() << "): run as root to see a real full disk";
        RecorderTestRoot root;
        root.setVideoFolder(disk.path() + "/recordings");
        std::filesystem::create_directory(root.videoFolder());
        if (c.chunks)
            RecorderHarness::chunkedWithConversion(root);
        RecorderHarness run(root);
        // Key frames every 30 frames, chunks of 60: the disk fills inside the second or at the
        // third chunk (frames 60 to 119, 120 to 179) and has room again inside the fourth.
        std::vector<std::string> beforeTheEnd;
        run.feed.beforeVideo = [&](size_t frame) {
            const auto turn = std::find(c.turns.begin(), c.turns.end(), frame);
            if (turn != c.turns.end()) {
                run.recorder->waitForConversions();
                if ((turn - c.turns.begin()) % 2 == 0)
                    disk.fill();
                else
                    disk.free();
            }
            if (frame == 280)
                beforeTheEnd = recordingsLeft(root);
        };
        run.record(clip);

        EXPECT_EQ(root.messageBoxes(), 1) << "the user is told once";
        EXPECT_EQ(run.passed.video(), run.feed.sentVideo()) << "the broadcast goes on";
        for (const std::string& left : filesBelow(root.videoFolder(), ".hdr_tmp"))
            ADD_FAILURE() << left << " is left";
        const std::vector<std::string> files = recordingsLeft(root);
        std::vector<std::string> sorted = files;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(filesBelow(root.videoFolder(), ".mp4"), sorted) << "no stub beside the recordings";
        ASSERT_GE(files.size(), 2u);
        if (c.kept) {
            EXPECT_EQ(std::count_if(files.begin(), files.end(),
                                    [&c](const std::string& file) {
                                        return std::filesystem::path(file).filename().string().rfind(c.kept, 0) == 0;
                                    }),
                      1)
                << c.kept << " is not kept";
        }
        for (const std::string& file : files)
            EXPECT_EQ(FfprobeReport::playProblem(file), "") << file;
        // Recorded before the disk filled: up to the flush at the key frame 60.
        EXPECT_GE(videoSeconds(files.front()), 1.8);
        // Recorded after the room came back: from the key frame at 210 or 240 to the end at 300.
        EXPECT_GE(videoSeconds(files.back()), 1.8);
        if (!c.chunks) {
            ASSERT_EQ(files.size(), 2u);
            ASSERT_FALSE(beforeTheEnd.empty());
            EXPECT_EQ(FfprobeReport::of(beforeTheEnd.front()).error, "")
                << "finished once there was room, before the stop";
            continue;
        }
        const std::string list = root.videoFolder() + "/s/archive.m3u8";
        const ProgramRun play = ProgramRun::run({"ffmpeg", "-nostdin", "-v", "error", "-i", list, "-f", "null", "-"});
        EXPECT_EQ(play.output, "");
        const std::string archive = readText(list);
        EXPECT_NE(archive.find("#EXT-X-DISCONTINUITY"), std::string::npos);
        // Every chunk kept on the disk plays from the list, in the order it was recorded.
        std::string listed;
        for (const std::string& file : files) {
            const std::string chunk = std::filesystem::path(file).stem().string();
            EXPECT_NE(archive.find("/ts/" + chunk + ".ts\n"), std::string::npos)
                << chunk << " is not listed\n"
                << archive;
            listed += chunk + "\n";
        }
        std::string inList;
        for (size_t at = archive.find("/ts/"); at != std::string::npos; at = archive.find("/ts/", at + 1))
            inList += archive.substr(at + 4, archive.find(".ts\n", at) - at - 4) + "\n";
        EXPECT_EQ(inList, listed);
    }
}

} // namespace
