/*
 * Checks that a fatal signal leaves a marker for the next start, and that the private temporary
 * folder is refused unless its owner alone can use it. The crashes happen in forked children,
 * which die of the signal while the parent examines the exit status and the marker. Each test
 * works in a folder of its own and removes it.
 */
#include "platform/crash/CrashHandler.h"
#include "platform/crash/PrivateFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string makeTempFolder() {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // literal.
    char pattern[] = "/tmp/ostrivane-crash-test-XXXXXX";
    return ::mkdtemp(pattern);
}

} // namespace

TEST(CrashHandler, MarksTheSignalAndStillDiesOfIt) {
    const std::string folder = makeTempFolder();
    const std::string marker = folder + "/crash.marker";
    // Both rounds share one marker file, so the second also shows that an older mark is replaced.
    for (const int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CrashHandler::install(marker);
            ::raise(signal);
            ::_exit(0); // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // The handler must pass the signal on after marking it: a normal exit would hide the crash
        // from the parent process.
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(CrashHandler::previousCrashSignal(marker), signal);
    }
    // The next start clears the marker; an orderly run leaves no crash behind.
    ASSERT_TRUE(CrashHandler::install(marker));
    EXPECT_EQ(CrashHandler::previousCrashSignal(marker), 0);
    CrashHandler::uninstall();
    EXPECT_FALSE(CrashHandler::isInstalled());
    std::filesystem::remove_all(folder);
}

TEST(CrashHandler, IgnoresDamagedMarkers) {
    const std::string folder = makeTempFolder();
    // Each content breaks the form in one way: nothing, no number, no digits, no such signal, and
    // the wrong word before a valid number.
    for (const char* content : {"", "crash ", "crash x", "crash 999", "hello 11"}) {
        std::ofstream(folder + "/m") << content;
        EXPECT_EQ(CrashHandler::previousCrashSignal(folder + "/m"), 0) << content;
    }
    EXPECT_EQ(CrashHandler::previousCrashSignal(folder + "/missing"), 0);
    std::filesystem::remove_all(folder);
}

TEST(PrivateFolder, OwnerOnlyAndNeverALink) {
    const std::string base = makeTempFolder();
    ::setenv("TMPDIR", base.c_str(), 1);
    const std::string folder = privateTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    // lstat does not follow links, so it describes the folder itself.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(privateTemporaryFolder(), folder);

    // A folder opened to others, or a link planted in its place, is refused.
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(privateTemporaryFolder(), "");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(base + "/elsewhere");
    // The folder's path ends in a slash, which has to go before the name can be given to a link.
    std::filesystem::create_directory_symlink(base + "/elsewhere", folder.substr(0, folder.size() - 1));
    EXPECT_EQ(privateTemporaryFolder(), "");
    ::unsetenv("TMPDIR");
    std::filesystem::remove_all(base);
}
