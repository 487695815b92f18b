/*
 * Runs a Python script as a child process and talks to it through files in one temporary folder.
 * start() creates the folder, spawns the script and learns its port from a file; setScenario()
 * replaces the file of answers, while requests() and posts() parse what the script has recorded.
 * Nothing is cached here, so each call reads the state on disk at that moment. The folder outlives
 * stop(), which leaves the records readable until the destructor removes them.
 */
#include "support/peers/ServiceStandIn.h"

#include "support/peers/ChildProcess.h"

#include "support/peers/FreeLoopbackPort.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <strings.h>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kScript = OSTRIVANE_SOURCE_DIR "/tests/support/service/service_standin.py";

} // namespace

ServiceStandIn::ServiceStandIn() = default;

ServiceStandIn::~ServiceStandIn() {
    // The process goes first, so that it is not writing into the folder while that is removed.
    stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::string ServiceStandIn::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> ServiceStandIn::requests() const {
    std::vector<std::string> lines;
    // When the log does not exist yet, the loop reads nothing and the list is empty.
    std::ifstream in(m_folder + "/requests.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool ServiceStandIn::start() {
    if (::access(kPython, X_OK) != 0) {
        m_error = "python3 is missing: install the Debian package python3";
        return false;
    }
    // A second start() keeps the folder, and with it a scenario set earlier.
    if (m_folder.empty()) {
        char folderTemplate[] = "/tmp/ostrivane-service-XXXXXX";
        if (!::mkdtemp(folderTemplate)) {
            m_error = "cannot create a temporary folder";
            return false;
        }
        m_folder = folderTemplate;
    }
    const std::string record = m_folder + "/requests.log";
    const std::string portFile = m_folder + "/port";
    const std::string scenario = m_folder + "/scenario.json";
    const std::string posts = m_folder + "/posts";
    // A port file left by an earlier run would give the loop below an outdated port.
    std::filesystem::remove(portFile);
    const char* argv[] = {kPython,       kScript,          "--record",   record.c_str(),
                          "--port-file", portFile.c_str(), "--scenario", scenario.c_str(),
                          "--posts",     posts.c_str(),    nullptr};
    if (posix_spawn(&m_pid, kPython, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        m_pid = -1;
        m_error = "cannot start python3";
        return false;
    }
    // At most 400 rounds with 25 ms pauses, about 10 s plus the probes. A readable port number is
    // not enough: the port must also accept a connection.
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(portFile);
        if (in >> m_port && loopbackPortAccepts(m_port))
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // waitpid() has reaped the process, so its pid may be given to another one and must
            // not be signalled by a later stop().
            m_pid = -1;
            m_error = "the service stand-in exited at start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    m_error = "the service stand-in did not come up";
    stop();
    return false;
}

void ServiceStandIn::stop() { stopChildProcess(m_pid, SIGTERM); }

std::string ServiceStandIn::Post::header(const std::string& name) const {
    // A missing header and one with an empty value both give an empty text.
    for (const auto& [key, value] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

bool ServiceStandIn::setScenario(const std::string& json) {
    // The folder exists from the first start() on, so a scenario cannot be set before that.
    if (m_folder.empty())
        return false;
    // Written beside the target and then renamed over it, so a reader finds either the old
    // scenario or the new one. The inner block closes the stream, which flushes it, before the
    // rename.
    const std::string path = m_folder + "/scenario.json";
    {
        std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
        out << json;
        if (!out)
            return false;
    }
    return std::rename((path + ".part").c_str(), path.c_str()) == 0;
}

std::vector<ServiceStandIn::Post> ServiceStandIn::posts() const {
    std::vector<std::string> files;
    std::error_code ignored;
    // With the error code, a folder that does not exist yet yields no entries instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/posts", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("post-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
            files.push_back(entry.path().string());
    }
    // Directory iteration has no defined order; the posts come back in the text order of their
    // file names.
    std::sort(files.begin(), files.end());
    std::vector<Post> result;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Post post;
        // The first blank line ends the head, so later blank lines stay in the body. Without one,
        // the whole text is head and the body is empty.
        const size_t headEnd = text.find("\n\n");
        const std::string head = text.substr(0, headEnd);
        post.body = headEnd == std::string::npos ? std::string() : text.substr(headEnd + 2);
        size_t at = 0;
        // For the head "POST /a\nHost: x" (15 characters), the first round takes 0 to 7 as the
        // request line and the second 8 to 15 as a header; at is then 16 and the loop ends. A
        // later line without ": " is dropped.
        for (bool first = true; at <= head.size(); first = false) {
            size_t end = head.find('\n', at);
            if (end == std::string::npos)
                end = head.size();
            const std::string line = head.substr(at, end - at);
            at = end + 1;
            if (first) {
                post.requestLine = line;
                continue;
            }
            const size_t colon = line.find(": ");
            if (colon != std::string::npos)
                post.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        result.push_back(std::move(post));
    }
    return result;
}
