/*
 * Runs a private nginx as a child process and reads back the logs it leaves. start() makes a
 * temporary folder, writes the configuration from the settings given earlier, spawns nginx and
 * polls its port. The configuration, logs and recordings all live under m_folder, and m_pid is
 * above 0 only while there is a child to reap. stop() leaves the folder in place, so the logs can
 * still be read until the destructor removes it.
 */
#include "support/peers/NginxRtmpServer.h"

#include "support/peers/ChildProcess.h"

#include "support/peers/FreeLoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

} // namespace

NginxRtmpServer::NginxRtmpServer() = default;

NginxRtmpServer::~NginxRtmpServer() {
    // nginx goes first because it writes into the folder; the error_code overload keeps a failed
    // removal from throwing here.
    stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::string NginxRtmpServer::recordingPath(const std::string& streamName) const {
    return m_folder + "/rec/" + streamName + ".flv";
}

void NginxRtmpServer::answerHttpWith(int status) {
    // A status other than 0 also switches on the http block in start(). The port is picked now, so
    // httpUrl() can go into the application directives before start().
    m_httpStatus = status;
    m_httpPort = freeLoopbackPort();
}

std::string NginxRtmpServer::httpUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_httpPort) + "/";
}

std::string NginxRtmpServer::accessLog() const {
    std::ifstream file(m_folder + "/access.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string NginxRtmpServer::errorLog() const {
    std::ifstream file(m_folder + "/error.log");
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    return all.size() > 4000 ? all.substr(all.size() - 4000) : all;
}

bool NginxRtmpServer::start() {
    if (::access(kNginx, X_OK) != 0 || ::access(kModule, R_OK) != 0) {
        m_error =
            "nginx with the rtmp module is missing: install the Debian packages nginx and libnginx-mod-rtmp";
        return false;
    }
    // mkdtemp() overwrites the X's, so this has to be a writable array.
    char folderTemplate[] = "/tmp/ostrivane-nginx-XXXXXX";
    if (!::mkdtemp(folderTemplate)) {
        m_error = "cannot create a temporary folder";
        return false;
    }
    m_folder = folderTemplate;
    ::mkdir((m_folder + "/rec").c_str(), 0700);
    m_port = freeLoopbackPort();

    const std::string config = m_folder + "/nginx.conf";
    {
        // The enclosing block ends the stream's life, so the file is flushed and closed before
        // nginx reads it.
        std::ofstream out(config);
        // Without daemon and master mode the spawned process is the server itself, so m_pid is the
        // one to signal and reap.
        out << "load_module " << kModule << ";\n"
            << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "pid " << m_folder << "/nginx.pid;\n"
            << "error_log " << m_folder << "/error.log info;\n"
            << "events { worker_connections 64; }\n"
            << "rtmp {\n  log_format calls '$command \"$app\" \"$name\" \"$tcurl\"';\n"
            << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    chunk_size 4096;\n"
            << "    access_log " << m_folder << "/access.log calls;\n"
            << "    application live {\n      live on;\n      meta copy;\n      record all;\n      "
               "record_path "
            << m_folder << "/rec;\n      record_unique off;\n      " << m_directives << "\n    }\n  }\n}\n";
        if (m_httpStatus != 0) {
            out << "http {\n  access_log off;\n  client_body_temp_path " << m_folder << "/body;\n"
                << "  proxy_temp_path " << m_folder << "/proxy;\n  fastcgi_temp_path " << m_folder
                << "/fcgi;\n"
                << "  uwsgi_temp_path " << m_folder << "/uwsgi;\n  scgi_temp_path " << m_folder << "/scgi;\n"
                << "  server {\n    listen 127.0.0.1:" << m_httpPort << ";\n    location / { return "
                << m_httpStatus << "; }\n  }\n}\n";
        }
    }
    const std::string prefix = m_folder + "/";
    const std::string errorLogPath = m_folder + "/error.log";
    // -e sends messages logged before the configuration is read to the same file.
    const char* argv[] = {kNginx, "-p",           prefix.c_str(), "-e", errorLogPath.c_str(),
                          "-c",   config.c_str(), nullptr};
    if (posix_spawn(&m_pid, kNginx, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        m_pid = -1;
        m_error = "cannot start nginx";
        return false;
    }
    // 200 tries 25 ms apart give nginx about 5 s.
    for (int i = 0; i < 200; ++i) {
        if (loopbackPortAccepts(m_port))
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // Already reaped: the number may be reused, so stop() must not signal it.
            m_pid = -1;
            m_error = "nginx exited at start: " + errorLog();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    m_error = "nginx does not accept connections on port " + std::to_string(m_port) + ": " + errorLog();
    stop();
    return false;
}

// SIGQUIT asks nginx for a graceful exit.
void NginxRtmpServer::stop() {
    stopChildProcess(m_pid, SIGQUIT);
}
