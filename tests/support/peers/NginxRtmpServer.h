#pragma once

#include <string>
#include <sys/types.h>
#include <utility>

// nginx with the rtmp module, run for one test: a generated configuration in a private temporary
// folder, listening on a free loopback port, application "live" recording everything it receives
// into "<folder>/rec/<stream name>.flv", each connection logged. Stopped and its folder removed by the
// destructor.
class NginxRtmpServer {
public:
    NginxRtmpServer();
    ~NginxRtmpServer();
    NginxRtmpServer(const NginxRtmpServer&) = delete;
    NginxRtmpServer& operator=(const NginxRtmpServer&) = delete;

    // Starts nginx and waits until it accepts connections. False, with the reason in error(),
    // when nginx or its rtmp module is missing or it does not come up.
    bool start();
    void stop();

    // Before start(): more directives for application "live", such as "deny publish all;".
    void setApplicationDirectives(std::string directives) { m_directives = std::move(directives); }
    // Before start(): the same nginx also serves HTTP on another free port, answering every request
    // with `status` (a publish hook to point at: httpUrl()).
    void answerHttpWith(int status);
    std::string httpUrl() const;

    int port() const { return m_port; }
    const std::string& folder() const { return m_folder; }
    std::string recordingPath(const std::string& streamName) const;
    const std::string& error() const { return m_error; }
    // One line per finished client connection: the command, then the application, the stream name
    // and the tcUrl, each quoted.
    std::string accessLog() const;
    // The tail of nginx's own error log, for failure messages.
    std::string errorLog() const;

private:
    std::string m_folder;
    std::string m_error;
    int m_port = 0;
    int m_httpPort = 0;
    int m_httpStatus = 0;
    std::string m_directives;
    pid_t m_pid = -1;
};
