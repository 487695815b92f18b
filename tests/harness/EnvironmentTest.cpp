// Runs under CTest: the environment ostrivane_test sets must arrive whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

// POSIX leaves this declaration to the program. The array ends with a null pointer, which stops
// the loop below.
extern char** environ;

namespace {

// A std::string can't be built from the null pointer that getenv returns for an unset name, so
// unset and empty look alike here.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

TEST(HarnessEnvironment, EveryVariableOfTheProgramArrives) {
    std::cout << "environment of this test:\n";
    for (char** entry = environ; *entry; ++entry)
        std::cout << "  " << *entry << "\n";

    ASSERT_EQ(variable("OSTRIVANE_HARNESS_FIRST"), "one") << "run this program through ctest";
    EXPECT_EQ(variable("OSTRIVANE_HARNESS_SECOND"), "two words");
    EXPECT_EQ(variable("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_NE(variable("ASAN_OPTIONS").find("detect_stack_use_after_return=1"), std::string::npos);
    EXPECT_NE(variable("TSAN_OPTIONS").find("halt_on_error=1"), std::string::npos);

    const std::string lsan = variable("LSAN_OPTIONS");
    const std::string key = "suppressions=";
    const size_t at = lsan.find(key);
    ASSERT_NE(at, std::string::npos) << lsan;
    // The path ends at the next colon or at the end of the text. Without a colon, find returns
    // npos, the count stays huge and substr cuts it to what is there.
    const std::string file = lsan.substr(at + key.size(), lsan.find(':', at) - at - key.size());
    EXPECT_EQ(file, std::string(OSTRIVANE_SOURCE_DIR) + "/tests/lsan.supp");
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
}
