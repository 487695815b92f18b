/*
 * Checks the file naming, creating, renaming, replacing and clean-up functions of RecordingPaths
 * against real files. Each test that touches the disk builds its own TempFolder, calls the
 * function and then looks at what is left there, so no test depends on another. The small helpers
 * write a file, look for one without following links, and age one. Where a call cannot do its
 * work, the tests expect an empty result or false.
 */
#include "recording/RecordingPaths.h"
#include "recording/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Uses lstat, so a symbolic link counts as present by itself, whatever it points to.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Moves the file's times back, as a file left by an earlier run has them.
void makeOld(const std::string& path) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    // AT_SYMLINK_NOFOLLOW ages a link itself and leaves its target's times alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(RecordingPaths, OutsideNamesBecomeOnePathComponent) {
    // The control character input is joined from two literals because "\x01c" would be read as one
    // hex escape that swallows the "c".
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "stream-1", "stream-1"},
        {"separators", "a/b\\c", "a_b_c"},
        {"parent folder", "..", "_."},
        {"hidden", ".s", "_s"},
        {"control characters", std::string("a\nb\x01") + "c\x7f", "a_b_c_"},
        {"utf-8 kept", "Grüße", "Grüße"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingPaths::SafeComponent(c.in), c.out);
    }
}

TEST(RecordingPaths, ATakenNameIsNeverEmptiedAndTheNewFileGetsANumber) {
    TempFolder folder;
    const std::string taken = folder.file("rec.mp4");
    writeFile(taken, "earlier recording");
    EXPECT_EQ(RecordingPaths::CreateUnique(taken), folder.file("rec-2.mp4"));
    // The first call left rec-2.mp4 on disk, so the same request now moves on to 3.
    EXPECT_EQ(RecordingPaths::CreateUnique(taken), folder.file("rec-3.mp4"));
    EXPECT_EQ(readText(taken), "earlier recording");

    EXPECT_EQ(RecordingPaths::CreateUnique(folder.file("missing/rec.mp4")), "");
    // 304 bytes is more than the 255 a Linux file name may have.
    EXPECT_EQ(RecordingPaths::CreateUnique(folder.file(std::string(300, 'n') + ".mp4")), "")
        << "never truncated";
}

TEST(RecordingPaths, RenameNeverReplacesAFile) {
    TempFolder folder;
    writeFile(folder.file("new.mp4"), "new");
    writeFile(folder.file("mine.mp4"), "kept");
    EXPECT_EQ(RecordingPaths::RenameUnique(folder.file("new.mp4"), folder.file("mine.mp4")),
              folder.file("mine-2.mp4"));
    EXPECT_EQ(readText(folder.file("mine.mp4")), "kept");
    EXPECT_EQ(readText(folder.file("mine-2.mp4")), "new");
    EXPECT_EQ(RecordingPaths::RenameUnique(folder.file("gone.mp4"), folder.file("x.mp4")), "");
}

TEST(RecordingPaths, WriteFileReplacingLeavesNoTemporaryFile) {
    TempFolder folder;
    ASSERT_TRUE(RecordingPaths::WriteFileReplacing(folder.file("live.m3u8"), "one"));
    ASSERT_TRUE(RecordingPaths::WriteFileReplacing(folder.file("live.m3u8"), "two"));
    EXPECT_EQ(readText(folder.file("live.m3u8")), "two");
    EXPECT_FALSE(RecordingPaths::WriteFileReplacing(folder.file("missing/live.m3u8"), "x"));
    // Counts names that end in this process's id, after two writes that worked and one that
    // failed.
    EXPECT_EQ(folder.countEndingWith(std::to_string(::getpid())), 0);
}

TEST(RecordingPaths, OnlyStaleIndexFilesOfDeadRunsAreRemoved) {
    TempFolder folder;
    const std::string stale = folder.file("a.mp4_0_Video_framesize.hdr_tmp");
    const std::string fresh = folder.file("b.mp4_0_Video_framesize.hdr_tmp");
    const std::string held = folder.file("c.mp4_0_Video_framesize.hdr_tmp");
    const std::string link = folder.file("d.mp4_0_Video_framesize.hdr_tmp");
    const std::string other = folder.file("e.mp4");
    for (const std::string& path : {stale, fresh, held, other})
        writeFile(path, "x");
    // The link has an index file's name and is aged below, so being a link is what must spare it.
    ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
    // The fresh file is left out: its age is all that sets it apart from the stale one. The .mp4
    // is aged too, so its name must save it.
    for (const std::string& path : {stale, held, link, other})
        makeOld(path);
    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // A flock belongs to the open file description, so it also conflicts with another open in this
    // same process. The holder stays open until the checks are done.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0); // a live recording's index

    EXPECT_EQ(RecordingPaths::RemoveStaleIndexFiles(folder.path()), 1);
    EXPECT_FALSE(exists(stale));
    EXPECT_TRUE(exists(fresh)) << "written by this run";
    EXPECT_TRUE(exists(held));
    EXPECT_TRUE(exists(link));
    EXPECT_TRUE(exists(other));
    ::close(holder);
}

// The stream folders looked through at a start: real folders only, never a link to one elsewhere.
TEST(RecordingPaths, SubFoldersAreRealFoldersWithoutLinksOrHiddenOnes) {
    TempFolder folder;
    TempFolder elsewhere;
    // Made in the order b, a, while the result is expected sorted.
    for (const char* name : {"b", "a", ".hidden"})
        ASSERT_EQ(::mkdir(folder.file(name).c_str(), 0700), 0);
    writeFile(folder.file("c"), "x");
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), folder.file("d").c_str()), 0);

    EXPECT_EQ(RecordingPaths::SubFolders(folder.path()),
              (std::vector<std::string>{folder.file("a"), folder.file("b")}));
    EXPECT_TRUE(RecordingPaths::SubFolders(folder.file("missing")).empty());
}

} // namespace
