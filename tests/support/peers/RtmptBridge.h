#pragma once

#include "support/peers/LoopbackAcceptor.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small RTMPT server on a free loopback port that carries every tunnel session to an RTMP
// server over TCP: "open" connects to the RTMP server, "send" writes the request body to it, and
// every reply carries (after the leading byte 1) whatever the RTMP server has sent so far. A client
// speaking raw RTMP to it is cut at once, as a web server does. An idle
// request waits a little for data, so that a polling client does not spin.
//
// One thread accepts, one thread serves each HTTP connection; the destructor stops them all.
class RtmptBridge {
public:
    RtmptBridge(std::string rtmpHost, int rtmpPort);
    ~RtmptBridge();
    RtmptBridge(const RtmptBridge&) = delete;
    RtmptBridge& operator=(const RtmptBridge&) = delete;

    bool start();
    void stop();
    int port() const { return m_acceptor.port(); }
    int requests() const { return m_requests.load(); }

private:
    struct Session {
        std::mutex lock;
        int fd = -1;
    };

    void serve(int fd);
    std::string answer(const std::string& path, const std::string& body, int& status);
    std::string drain(Session& session, int waitMs);

    std::string m_rtmp_host;
    int m_rtmp_port;
    std::atomic<int> m_requests{0};
    std::mutex m_lock;
    std::vector<std::thread> m_workers;
    std::vector<int> m_connections;
    std::map<std::string, std::shared_ptr<Session>> m_sessions;
    int m_next_session = 1;
    LoopbackAcceptor m_acceptor;
};
