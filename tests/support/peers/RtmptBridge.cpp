/*
 * Carries RTMP bytes inside HTTP requests. start() accepts connections, and a thread for each runs
 * serve(), which cuts complete requests out of the stream and hands them to answer(). That opens a
 * TCP socket to the RTMP server, or writes a body to an open one and collects the waiting bytes
 * with drain(). Sessions sit in a shared map under their id, so one session can be reached through
 * several HTTP connections. m_lock guards the lists and the map, a session's own lock its socket
 * traffic.
 */
#include "support/peers/RtmptBridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

namespace {

bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        // send() may take just a part: of 1000 bytes it may accept 600, and the next round sends
        // the other 400. MSG_NOSIGNAL turns a closed peer into an error result instead of a
        // SIGPIPE that would end the test process.
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        n -= size_t(sent);
    }
    return true;
}

} // namespace

RtmptBridge::RtmptBridge(std::string rtmpHost, int rtmpPort)
    : m_rtmp_host(std::move(rtmpHost)), m_rtmp_port(rtmpPort) {}

RtmptBridge::~RtmptBridge() {
    stop();
}

bool RtmptBridge::start() {
    return m_acceptor.start([this](int fd) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_connections.push_back(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    });
}

void RtmptBridge::stop() {
    if (!m_acceptor.stop())
        return;
    {
        // The shutdown wakes workers blocked in recv(). The guard ends before the joins, because a
        // worker inside answer() may need m_lock to finish.
        std::lock_guard<std::mutex> guard(m_lock);
        for (int fd : m_connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& worker : m_workers)
        worker.join();
    // Workers use these sockets until they are joined, so they are closed last.
    for (auto& [id, session] : m_sessions)
        if (session->fd >= 0)
            ::close(session->fd);
}

void RtmptBridge::serve(int fd) {
    std::string pending;
    char buffer[65536];
    for (;;) {
        const size_t headerEnd = pending.find("\r\n\r\n");
        if (headerEnd == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            pending.append(buffer, size_t(got));
            // An HTTP request starts with its method; raw RTMP (C0 is a byte 3) is refused at once.
            if (pending[0] < 'A' || pending[0] > 'Z') {
                ::shutdown(fd, SHUT_RDWR);
                break;
            }
            continue;
        }
        std::istringstream head(pending.substr(0, headerEnd));
        std::string method, path, line;
        head >> method >> path;
        size_t length = 0;
        while (std::getline(head, line)) {
            if (strncasecmp(line.c_str(), "content-length:", 15) == 0)
                length = std::stoul(line.substr(15));
        }
        // The 4 stands for the CR LF CR LF after the headers: with headerEnd 120 and a 10-byte
        // body, total is 134. Bytes past it belong to the next request and stay in pending.
        const size_t total = headerEnd + 4 + length;
        while (pending.size() < total) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            pending.append(buffer, size_t(got));
        }
        const std::string body = pending.substr(headerEnd + 4, length);
        pending.erase(0, total);
        ++m_requests;
        int status = 200;
        const std::string reply = answer(path, body, status);
        std::string response =
            "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
            "\r\nContent-Type: application/x-fcs\r\nContent-Length: " + std::to_string(reply.size()) +
            "\r\nConnection: keep-alive\r\n\r\n" + reply;
        if (!sendAll(fd, response.data(), response.size()))
            break;
    }
}

std::string RtmptBridge::drain(Session& session, int waitMs) {
    std::string data;
    char buffer[65536];
    // Waits at most waitMs for the first bytes, then takes what has arrived without blocking. A
    // quiet server costs one bounded wait and gives an empty text.
    pollfd p{session.fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return data;
    for (;;) {
        const ssize_t got = ::recv(session.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            break;
        data.append(buffer, size_t(got));
    }
    return data;
}

std::string RtmptBridge::answer(const std::string& path, const std::string& body, int& status) {
    if (path.rfind("/open/", 0) == 0) {
        auto session = std::make_shared<Session>();
        session->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(m_rtmp_port));
        inet_pton(AF_INET, m_rtmp_host.c_str(), &address.sin_addr);
        if (::connect(session->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            status = 404;
            return {};
        }
        // Taken after connect(), so a slow connection does not hold up other sessions.
        std::lock_guard<std::mutex> guard(m_lock);
        const std::string id = "B" + std::to_string(m_next_session++) + "X";
        m_sessions[id] = session;
        return id + "\n";
    }
    const bool send = path.rfind("/send/", 0) == 0;
    const bool idle = path.rfind("/idle/", 0) == 0;
    if (!send && !idle) {
        status = 404;
        return {};
    }
    // Both prefixes are 6 characters long, so "/send/B1X/5" gives the id "B1X"; what follows the
    // next slash is not used.
    const size_t idStart = 6, idEnd = path.find('/', idStart);
    const std::string id =
        path.substr(idStart, idEnd == std::string::npos ? std::string::npos : idEnd - idStart);
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_sessions.find(id);
        if (found != m_sessions.end())
            session = found->second;
    }
    if (!session) {
        status = 404;
        return {};
    }
    // Held over the write and the drain, so that two connections serving one session cannot mix
    // their bodies. m_lock is already released, so other sessions go on meanwhile.
    std::lock_guard<std::mutex> guard(session->lock);
    if (send && !sendAll(session->fd, body.data(), body.size())) {
        status = 404;
        return {};
    }
    return std::string(1, '\x01') + drain(*session, send ? 2 : 20);
}
