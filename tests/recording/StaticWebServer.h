#pragma once

#include <string>
#include <sys/types.h>

// A plain static web server over one folder ("python3 -m http.server") on a loopback port, as a
// user would publish a recording folder. Stopped by the destructor.
class StaticWebServer {
public:
    explicit StaticWebServer(const std::string& folder);
    ~StaticWebServer();
    StaticWebServer(const StaticWebServer&) = delete;
    StaticWebServer& operator=(const StaticWebServer&) = delete;

    bool ok() const { return m_pid > 0; }
    const std::string& error() const { return m_error; }
    // "http://127.0.0.1:<port>/"
    std::string url() const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_error;
};
