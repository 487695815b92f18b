/*
 * Runs an RTMP connection over a non-blocking IPv4 socket. Connect creates the socket, resolves
 * the host and waits for the server; SendBufferedData and Recieve then move bytes between the
 * socket and the base class's buffers. Whenever the socket isn't ready they wait in waitReady,
 * which also watches for aborts, the deadline and, while sending, a server that acknowledges
 * nothing. Abort may come from another thread, so it works on a separate copy of the descriptor
 * guarded by m_abort_lock. Failures are recorded in the transport, and later sends and receives
 * then return false.
 */
#include "RTMP/RtmpProtoTcp.h"

#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {
// How often a wait looks at a stop, an abort and the stall rule.
constexpr int kPollSliceMs = 100;
} // namespace

RtmpProtoTcp::~RtmpProtoTcp() {
    closeSocket();
}

// A value of 0 in m_socket means no socket, so repeated calls do nothing. Connect relies on this
// to drop an earlier connection before it makes a new one.
void RtmpProtoTcp::closeSocket() {
    if (m_socket > 0) {
        // Under the abort lock, so that an Abort from another thread never shuts down a descriptor
        // number that the close has already given back.
        std::lock_guard<std::mutex> lock(m_abort_lock);
        m_abort_socket = -1;
        ::close(m_socket);
    }
    m_socket = 0;
}

// The flag is tested before Fail, so a close noticed after an earlier error isn't recorded as the
// cause of the failure.
void RtmpProtoTcp::failClosedByServer(const char* reason) {
    if (!m_error)
        m_closed_by_server = true;
    Fail(reason);
}

// Gives -1 when the count is unknown: no socket, a failed query, or a kernel whose tcp_info ends
// before tcpi_bytes_acked. The kernel reports through size how much it filled in.
int64_t RtmpProtoTcp::BytesAcknowledged() const {
    if (m_socket <= 0)
        return -1;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(m_socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked))
        return -1;
    return int64_t(info.tcpi_bytes_acked);
}

bool RtmpProtoTcp::Initialize(const std::string& host, unsigned port, int timeoutMs, int bufferSize) {
    return RtmpProto::Initialize(host, port, timeoutMs, bufferSize);
}

// The shutdown makes a poll on this socket return at once instead of at the end of its slice. The
// descriptor is only shut down here; closing it stays with closeSocket.
void RtmpProtoTcp::Abort() {
    RtmpProto::Abort();
    std::lock_guard<std::mutex> lock(m_abort_lock);
    const int fd = m_abort_socket.load();
    if (fd > 0)
        ::shutdown(fd, SHUT_RDWR);
}

// Doesn't resolve names: anything but "0" or a dotted IPv4 address yields INADDR_NONE, which
// Connect takes as the sign to ask the resolver. Port and address are in network byte order.
sockaddr_in RtmpProtoTcp::GetAddress(const std::string& host, unsigned port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (host == "0") {
        address.sin_addr.s_addr = 0;
    } else if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        address.sin_addr.s_addr = INADDR_NONE;
    }
    return address;
}

// Takes the first IPv4 result. The text is copied out before and after nothing else of the list is
// needed, so the list is freed here on success.
bool RtmpProtoTcp::GetHostIpByName(const std::string& name, std::string& dotted) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        m_error = true;
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    dotted = text;
    return true;
}

int RtmpProtoTcp::CreateSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = true;
        return -1;
    }
    // Address 0 and port 0 leave the choice of the local interface and port to the kernel.
    sockaddr_in local = GetAddress("0", 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        m_error = true;
        return -1;
    }
    DebugLog("TCP: Apply timeout %d ms", m_timeout);
    timeval tv{};
    // 2500 ms becomes 2 s and 500000 µs. A failure to set these options is only logged, since the
    // sends and receives here use MSG_DONTWAIT and take their limit from waitReady.
    tv.tv_sec = m_timeout / 1000;
    tv.tv_usec = (m_timeout % 1000) * 1000;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        DebugLog("RtmpProtoTcp::CreateSocket Error while setting SO_RCVTIMEO");
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        DebugLog("RtmpProtoTcp::CreateSocket Error while setting SO_SNDTIMEO");
    return fd;
}

bool RtmpProtoTcp::Connect(unsigned int& address) {
    closeSocket();
    const int fd = CreateSocket();
    if (fd < 0)
        return false;
    // Stored before the steps that can fail, so that the destructor or the next Connect closes the
    // descriptor after an early return.
    m_socket = fd;

    int sendBufferSize = 0;
    socklen_t optionSize = sizeof sendBufferSize;
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBufferSize, &optionSize) != 0) {
        DebugLog("RtmpProtoTcp:: Can't get SO_MAX_MSG_SIZE");
    } else {
        DebugLog("RtmpProtoTcp::Tcp SO_MAX_MSG_SIZE %d", sendBufferSize);
        const int capacity = SendBufferCapacity();
        // The smaller of both sizes wins: with a capacity of 65536, a socket buffer of 16384 gives
        // 16384 and one of 87040 gives 65536.
        ReallocateSendBuffer(sendBufferSize > 0 && sendBufferSize <= capacity ? sendBufferSize : capacity);
    }

    m_server = GetAddress(m_host, m_port);
    if (m_server.sin_addr.s_addr == 0 || m_server.sin_addr.s_addr == INADDR_NONE) {
        std::string dotted;
        if (!GetHostIpByName(m_host, dotted)) {
            DebugLog("RtmpProtoTcp: cannot resolve host \"%s\"", m_host);
            return false;
        }
        m_server = GetAddress(dotted, m_port);
        if (m_server.sin_addr.s_addr == 0 || m_server.sin_addr.s_addr == INADDR_NONE) {
            m_error = true;
            return false;
        }
    }
    address = m_server.sin_addr.s_addr;
    {
        std::lock_guard<std::mutex> lock(m_abort_lock);
        m_abort_socket = fd;
    }
    // Read after the descriptor is published: an abort that came earlier found no descriptor to
    // shut down and is noticed here.
    if (m_aborted) {
        m_error = true;
        return false;
    }
    // Non-blocking, so that the wait for the server can be watched for a stop or an abort.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&m_server), sizeof m_server) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // Writable only means that the attempt has ended; SO_ERROR tells how, and replaces
            // EINPROGRESS with 0 on success. A negative result returns directly because waitReady
            // has already recorded the failure.
            const int ready = waitReady(POLLOUT, GetSystemTimeMillisec());
            socklen_t size = sizeof error;
            if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
            else if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0)
                return false;
        }
    }
    if (error != 0) {
        DebugLog("RtmpProtoTcp: connect to %s:%d failed: %s", m_host, int(m_port), std::strerror(error));
        m_error = true;
        return false;
    }
    // The counts are per connection. Were m_last_ack_time left at an old value, the first stall
    // check that finds bytes queued and none acknowledged could fail at once.
    m_socket_bytes = 0;
    m_acked_bytes = 0;
    m_last_ack_time = GetSystemTimeMillisec();
    return true;
}

// The caller supplies the start, so several calls can share one deadline, as in Recieve, or each
// get a new one, as in SendBufferedData.
int RtmpProtoTcp::waitReady(short events, double start) {
    for (;;) {
        if (m_aborted) {
            Fail("aborted");
            return -1;
        }
        if (WaitExpired(start))
            return 0;
        pollfd p{m_socket, events, 0};
        const int ready = ::poll(&p, 1, kPollSliceMs);
        if (ready < 0 && errno != EINTR) {
            DebugLog("RtmpProtoTcp: poll failed: %s", std::strerror(errno));
            Fail("poll failed");
            return -1;
        }
        // Poll also reports errors and hang-ups as ready; the caller's next socket call then finds
        // the cause. After an abort the shutdown makes the socket ready too, and the loop goes
        // round to report the abort instead.
        if (ready > 0 && !m_aborted)
            return 1;
        if ((events & POLLOUT) && Stalled())
            return -1;
    }
}

bool RtmpProtoTcp::Stalled() {
    if (m_socket <= 0)
        return false;
    int queued = 0;
    if (::ioctl(m_socket, SIOCOUTQ, &queued) != 0)
        return false;
    const double now = GetSystemTimeMillisec();
    // SIOCOUTQ counts bytes not yet acknowledged, so 5000 handed over with 2000 queued means 3000
    // acknowledged. If the last check saw 2500, that is progress and the clock restarts; if it saw
    // 3000, the clock runs on. An empty queue restarts it as well.
    const int64_t acked = m_socket_bytes - queued;
    if (queued <= 0 || acked > m_acked_bytes) {
        m_acked_bytes = acked;
        m_last_ack_time = now;
        return false;
    }
    if (now - m_last_ack_time <= m_stall_limit_ms)
        return false;
    DebugLog("RtmpProtoTcp: the server has acknowledged nothing for %.0f ms, %d bytes wait for it",
             now - m_last_ack_time, queued);
    Fail("the server takes nothing");
    return true;
}

bool RtmpProtoTcp::SendBufferedData() {
    if (m_error)
        return false;
    RtmpProto::SendBufferedData();
    if (m_send_buffer.empty() || m_send_fill <= 0)
        return false;
    const uint8_t* bytes = m_send_buffer.data();
    int left = m_send_fill;
    while (left > 0) {
        const ssize_t sent = ::send(m_socket, bytes, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // The socket may take only part: if 1500 of 4000 bytes go out, the loop goes on with
            // the remaining 2500.
            bytes += sent;
            left -= int(sent);
            m_socket_bytes += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int ready = waitReady(POLLOUT, GetSystemTimeMillisec());
            if (ready > 0)
                continue;
            if (ready == 0) {
                DebugLog("RtmpProtoTcp: send of %d bytes found no room within %d ms", left, m_timeout);
                // waitReady gives 0 both for the normal time-out and for the end of a stop's
                // grace, so m_stopping selects the reason.
                Fail(m_stopping ? "the server takes nothing while stopping" : "send timed out");
            }
            return false;
        }
        const int error = errno;
        DebugLog("RtmpProtoTcp: send of %d bytes failed: %s", left, std::strerror(error));
        if (error == EPIPE || error == ECONNRESET)
            failClosedByServer("send failed");
        else
            Fail("send failed");
        return false;
    }
    // A server that stopped reading lets the queue grow for as long as the socket has room.
    return !Stalled();
}

// Returns after the first successful read, however small, so a caller that needs a whole message
// calls again until it is complete.
bool RtmpProtoTcp::Recieve() {
    if (m_error || m_input.Size() == 0 || !m_input.Buffer())
        return false;
    RtmpProto::Recieve();
    if (m_error)
        return false;
    m_input.clear_old_buf();

    // Taken once, so wake-ups that bring no data don't extend the deadline.
    const double start = GetSystemTimeMillisec();
    for (;;) {
        if (waitReady(POLLIN, start) <= 0)
            return false;
        // Keeps at least a modest space for each read: with size 4096 and 4000 used, 96 bytes are
        // free and the buffer is asked to grow by 4096.
        if (m_input.Size() - m_input.Used() < 128) {
            DebugLog("RtmpProtoTcp::Recieve input buffer increase to %d", m_input.Size());
            m_input.IncreaseSize(m_input.Size());
        }
        const ssize_t got = ::recv(m_socket, m_input.Buffer() + m_input.Used(),
                                   size_t(m_input.Size() - m_input.Used()), MSG_DONTWAIT);
        if (got > 0) {
            m_input.SetUsed(m_input.Used() + int(got));
            return true;
        }
        if (got == 0) {
            failClosedByServer("the server closed the connection");
            return false;
        }
        // A socket reported as ready may still have nothing to read; that is no failure and the
        // wait resumes.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            continue;
        const int error = errno;
        DebugLog("RtmpProtoTcp: receive failed: %s", std::strerror(error));
        if (error == ECONNRESET)
            failClosedByServer("receive failed");
        else
            Fail("receive failed");
        return false;
    }
}

// Looks without waiting. Hang-ups and errors count as readable, so that the caller goes on to
// Recieve and the failure is found there.
bool RtmpProtoTcp::CheckForRead() {
    if (m_socket <= 0)
        return false;
    pollfd p{m_socket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}
