/*
 * Follows log messages from the call to the written line, both in the file, where a level word
 * comes first, and on captured standard output, where it is absent. A table of cases records the
 * formatting rules of DebugLog, including the complaints it logs about a bad template. Further
 * tests cover rotation by size, concurrent writers, the fallback when the file cannot be opened,
 * and Qt critical messages, which are handled as assertions. Log and assertion handler outlive a
 * single call, so tests that go on running release or reset them.
 */
#include "LogCapture.h"

#include "Control/DebugLog.h"
#include "Control/MsgHandler.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace {

const std::regex kStamp(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3})");

// One table row. The expected list holds one entry per logged message, so a complaint about the
// format and the formatted text count separately and their order matters.
struct FormatCase {
    const char* name;
    std::function<void()> log;
    std::vector<std::string> expected;
};

} // namespace

TEST(Log, LineFormatOnStdoutAndInFile) {
    LogCapture log;
    StdoutCapture out;
    DebugLog("Program ver: %s", "20.2.39");
    qWarning("a warning from Qt");
    // Standard output is restored before the checks, so that failure reports of the test reach the
    // real output.
    const std::string printed = out.finish();

    const std::vector<std::string> lines = log.fileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(INFO - \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}  Program ver: 20\.2\.39)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(WARNING - \S+ \S+  a warning from Qt)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(
        printed, std::regex(R"(\S+ \S+  Program ver: 20\.2\.39\n\S+ \S+  a warning from Qt\n)")))
        << printed;
    EXPECT_TRUE(std::regex_search(printed, kStamp));

    struct stat st {};
    ASSERT_EQ(::stat(log.logPath().c_str(), &st), 0);
    // Only the owner may read and write the log; the mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Outside text (a user name, a channel) cannot start a forged line or reach the terminal raw; the
// line ends around the message itself stay.
TEST(Log, ControlCharactersInsideAMessageAreEscaped) {
    LogCapture log;
    StdoutCapture out;
    DebugLog("LoginCommander: user %s is authorized",
             "a\nINFO - 12.19.2026 00:00:00.000  FAKE\r\x1b[2J\x7f\u2028b\tc");
    DebugLog("\r\n\r\n------- PROGRAM START -------");
    const std::string printed = out.finish();
    const std::vector<std::string> lines = log.fileLines();
    // The first message gives one line. The second gives three: its stamp with a carriage return,
    // a lone carriage return, and the text, which therefore carries no stamp of its own.
    ASSERT_EQ(lines.size(), 4u);
    // The line feed, carriage return, escape, delete and U+2028 characters become visible codes,
    // while the tab passes unchanged.
    EXPECT_NE(lines[0].find("  LoginCommander: user a\\nINFO - 12.19.2026 00:00:00.000  FAKE\\r\\x1b[2J\\x7f"
                            "\\x2028b\tc is authorized"),
              std::string::npos)
        << lines[0];
    // Cuts the line at its first double space, which leaves level word and stamp, and expects only
    // the carriage return after it.
    EXPECT_EQ(lines[1], lines[1].substr(0, lines[1].find("  ")) + "  \r");
    EXPECT_EQ(lines[3], "------- PROGRAM START -------");
    EXPECT_EQ(printed.find('\x1b'), std::string::npos);
}

TEST(Log, TypedArgumentFormatting) {
    // The rules differ from printf in places: a plain width fills with zeros (%5d of 42 gives
    // 00042), a bool prints as a word, and a null string as *NULL*. After most complaints the
    // value is still printed. With "%1.2.3d" the second dot ends the conversion, so 7 is written
    // there and the remaining "3d" follows as plain text, giving 73d. With too few arguments only
    // the complaint appears.
    const FormatCase cases[] = {
        {"string in place", [] { DebugLog("Program ver: %s", "20.2.39"); }, {"Program ver: 20.2.39"}},
        {"zero-filled width", [] { DebugLog("%02d", 5); }, {"05"}},
        {"precision", [] { DebugLog("%.2f", 0.5); }, {"0.50"}},
        {"hex lower case", [] { DebugLog("%x", 255); }, {"ff"}},
        {"width and precision", [] { DebugLog("%5.1f", 3.14159); }, {"  3.1"}},
        {"width on integer", [] { DebugLog("%5d", 42); }, {"00042"}},
        {"negative zero-filled", [] { DebugLog("%5d", -42); }, {"-0042"}},
        {"default precision", [] { DebugLog("%f", 1.5); }, {"1.500000"}},
        {"bool", [] { DebugLog("%d %d", true, false); }, {"true false"}},
        {"percent pair", [] { DebugLog("100%% of %d", 3); }, {"100% of 3"}},
        {"null C string", [] { DebugLog("[%s]", static_cast<const char*>(nullptr)); }, {"[*NULL*]"}},
        {"unsigned long long",
         [] { DebugLog("%llu", 18446744073709551615ULL); },
         {"DebugLog: --- Invalid Format (few 'l') ---", "18446744073709551615"}},
        {"string under %d",
         [] { DebugLog("%d", "text"); },
         {"DebugLog: --- Error converting 'string' to 'int' ---", "text"}},
        {"too few arguments",
         [] { DebugLog("%d and %d", 1); },
         {"DebugLog: --- too many format arguments () ---"}},
        {"too many arguments",
         [] { DebugLog("no conversions", 1); },
         {"no conversions", "DebugLog: --- Not enough arguments ---"}},
        {"plain text keeps percent", [] { DebugLog("50%"); }, {"50%"}},
        {"invalid letter", [] { DebugLog("a%qb", 1); }, {"DebugLog: --- Invalid character () ---", "a1b"}},
        {"second dot", [] { DebugLog("%1.2.3d", 7); }, {"DebugLog: --- Invalid Format (few '.') ---", "73d"}},
        {"template ends in conversion", [] { DebugLog("end %", 9); }, {"end 9"}},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log for each case, so that messages() returns nothing from the case before.
        LogCapture log;
        StdoutCapture quiet;
        c.log();
        quiet.finish();
        EXPECT_EQ(log.messages(), c.expected);
    }
}

TEST(Log, RotatesOnlyPastTheLimit) {
    // Exactly 5 MiB and one byte more, the two sides of the limit.
    for (const size_t size : {size_t(5242880), size_t(5242881)}) {
        SCOPED_TRACE(size);
        char pattern[] = "/tmp/ostrivane-rotate-XXXXXX";
        const std::string folder = ::mkdtemp(pattern);
        const std::string path = folder + "/qt.log";
        const std::string old = path + "_old.log";
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        std::ofstream(old) << "an older one";

        InitializeMsgHandling(path.c_str());
        StdoutCapture quiet;
        DebugLog("after the limit");
        quiet.finish();
        ReleaseMsgHandling();

        // Past the limit the full log takes the place of the older file and the new log holds a
        // single line. At the limit the older file keeps its 12 bytes and the log simply grows.
        if (size > 5242880) {
            EXPECT_EQ(std::filesystem::file_size(old), size);
            std::ifstream in(path);
            std::string line, rest;
            std::getline(in, line);
            EXPECT_NE(line.find("after the limit"), std::string::npos);
            EXPECT_FALSE(std::getline(in, rest));
        } else {
            EXPECT_EQ(std::filesystem::file_size(old), 12u);
            EXPECT_GT(std::filesystem::file_size(path), size);
        }
        std::filesystem::remove_all(folder);
    }
}

TEST(Log, LinesOfSeveralThreadsNeverMix) {
    LogCapture log;
    StdoutCapture quiet;
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Each thread has its own letter and length, for example 43 times 'd' for thread 3, so
            // a line can be matched to its writer.
            for (int i = 0; i < kLines; ++i)
                DebugLog("thread %d line %d %s end", t, i, std::string(size_t(40 + t), char('a' + t)));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    quiet.finish();

    const std::vector<std::string> messages = log.messages();
    // 8 threads with 400 lines each: all 3200 must arrive.
    ASSERT_EQ(messages.size(), size_t(kThreads * kLines));
    // A repeated group keeps its last match, so group 2 is the final letter of the run.
    const std::regex whole(R"(thread (\d) line \d+ ([a-h])+ end)");
    for (const std::string& message : messages) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(message, m, whole)) << message;
        EXPECT_EQ(m[2].str()[0], char('a' + std::stoi(m[1].str())));
    }
}

TEST(Log, UnopenableFileFallsBackToStdoutAndSaysSoOnce) {
    // Captured before the log is opened, so the notice is caught whichever step prints it.
    StdoutCapture out;
    InitializeMsgHandling("/nonexistent-folder/qt.log");
    DebugLog("first");
    DebugLog("second");
    const std::string printed = out.finish();
    ReleaseMsgHandling();

    EXPECT_NE(printed.find("first"), std::string::npos);
    EXPECT_NE(printed.find("second"), std::string::npos);
    const std::string notice = "cannot be written";
    const size_t at = printed.find(notice);
    ASSERT_NE(at, std::string::npos) << printed;
    // A second search starting just after the first hit shows that the notice is not repeated for
    // the second message.
    EXPECT_EQ(printed.find(notice, at + 1), std::string::npos);
    EXPECT_TRUE(openedLogFileName().empty());
}

TEST(Log, QtCriticalIsAnAssertion) {
    // Static, so that the lambda can count without capturing anything.
    static int asked = 0;
    LogCapture log;
    StdoutCapture quiet;
    setAssertionHandler([](const QString&) {
        ++asked;
        // False lets the program continue; the death test below answers true, which ends the
        // process.
        return false;
    });
    qCritical("something broke");
    quiet.finish();
    // Removes the handler so that later tests do not call it.
    setAssertionHandler(nullptr);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(log.fileLines().size(), 1u);
    EXPECT_EQ(log.fileLines()[0].rfind("ASSERT - ", 0), 0u);
}

TEST(LogDeathTest, AbortAnswerEndsWithFailureStatus) {
    // This style runs the test binary anew for the child process instead of relying on a bare
    // fork, which is risky once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogCapture log;
            setAssertionHandler([](const QString&) { return true; });
            qCritical("fatal condition");
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "");
}
