#include "support/peers/ServiceStandIn.h"

#include "support/peers/ChildProcess.h"

#include "support/peers/FreeLoopbackPort.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kScript = OSTRIVANE_SOURCE_DIR "/tests/support/service/service_standin.py";

} // namespace

ServiceStandIn::ServiceStandIn() = default;

ServiceStandIn::~ServiceStandIn() {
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
    std::filesystem::remove(portFile);
    const char* argv[] = {kPython,       kScript,          "--record", record.c_str(),
                          "--port-file", portFile.c_str(), nullptr};
    if (posix_spawn(&m_pid, kPython, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        m_pid = -1;
        m_error = "cannot start python3";
        return false;
    }
    for (int i = 0; i < 400; ++i) {
        std::ifstream in(portFile);
        if (in >> m_port && loopbackPortAccepts(m_port))
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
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
