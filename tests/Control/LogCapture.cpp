/*
 * Lets a test read back what the program logged and printed. Both helpers undo their redirection
 * in the destructor, so they work as plain locals, and the log file is read afresh on each call.
 */
#include "LogCapture.h"

#include "Control/MsgHandler.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

LogCapture::LogCapture() {
    // mkdtemp writes the final name into this array, so it must be modifiable.
    char pattern[] = "/tmp/ostrivane-log-XXXXXX";
    m_folder = ::mkdtemp(pattern);
    InitializeMsgHandling(logPath().c_str());
}

LogCapture::~LogCapture() {
    // The log is released before its folder is deleted.
    ReleaseMsgHandling();
    std::filesystem::remove_all(m_folder);
}

std::vector<std::string> LogCapture::fileLines() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(logPath()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> LogCapture::messages() const {
    // "INFO - MM.dd.yyyy hh:mm:ss.zzz  message"
    std::vector<std::string> result;
    for (const std::string& line : fileLines()) {
        const size_t dash = line.find(" - ");
        // Skips the separator (3), the stamp (23) and two spaces; lines without a separator stay
        // whole.
        const size_t start = dash == std::string::npos ? 0 : dash + 3 + 23 + 2;
        result.push_back(start <= line.size() ? line.substr(start) : std::string());
    }
    return result;
}

StdoutCapture::StdoutCapture() {
    char pattern[] = "/tmp/ostrivane-stdout-XXXXXX";
    const int fd = ::mkstemp(pattern);
    m_path = pattern;
    // Text buffered earlier still belongs to the old output.
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

StdoutCapture::~StdoutCapture() {
    finish();
}

std::string StdoutCapture::finish() {
    // The destructor calls this again after an explicit finish().
    if (m_finished)
        return {};
    m_finished = true;
    // Must come before dup2, or buffered text would miss the file.
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
    std::string content = readFile(m_path);
    std::remove(m_path.c_str());
    return content;
}
