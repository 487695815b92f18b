/*
 * Runs Python's http.server as a child process for as long as the object lives. The constructor
 * picks a port, spawns the child and returns once the port accepts connections; otherwise it tries
 * again with a new port. m_pid is set only on that success, so it decides ok(), while the failure
 * paths leave a text in m_error.
 */
#include "recording/StaticWebServer.h"

#include "support/peers/ChildProcess.h"
#include "support/peers/FreeLoopbackPort.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

} // namespace

StaticWebServer::StaticWebServer(const std::string& folder) {
    if (::access(kPython, X_OK) != 0) {
        m_error = "python3 is missing: install the Debian package python3";
        return;
    }
    // The port is free when chosen; another process may take it first, so try a few.
    for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
        m_port = freeLoopbackPort();
        const std::string port = std::to_string(m_port);
        std::vector<std::string> args = {kPython, "-m", "http.server", port, "--bind", "127.0.0.1",
                                         "--directory", folder};
        // argv points into the strings of args, so args must stay unchanged until the spawn is
        // done; posix_spawn needs the closing null.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Sends the child's stdout and stderr to /dev/null, which keeps its request log out of the
        // test output.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, kPython, &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) {
            m_error = "cannot start python3";
            return;
        }
        // Waits up to about 4 seconds, 400 rounds of 10 ms.
        for (int i = 0; i < 400; ++i) {
            if (loopbackPortAccepts(m_port)) {
                m_pid = pid;
                return;
            }
            int status = 0;
            // The child has already exited and is now reaped. Its number may be given to another
            // process, so it is dropped before the stop call below.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stopChildProcess(pid, SIGTERM);
    }
    m_error = "the web server did not come up";
}

StaticWebServer::~StaticWebServer() {
    stopChildProcess(m_pid, SIGTERM);
}

std::string StaticWebServer::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}
