#pragma once

#include "RTMP/RtmpProto.h"

#include <netinet/in.h>

#include <atomic>
#include <mutex>
#include <string>

// RTMP over one TCP socket. Connecting, sending and receiving never block in the kernel: they wait
// with poll() in short slices for at most the configured time-out, so an abort or a stop ends a
// wait at once or within the stop's grace. A peer that closes or resets the connection is a lost
// connection at once (error flag set, logged), and sends never raise SIGPIPE. A server that
// acknowledges none of the queued bytes for the stall limit (it stopped reading: frozen, or its
// link gone silent) is a lost connection too, although the socket would still take bytes.
class RtmpProtoTcp : public RtmpProto {
public:
    RtmpProtoTcp() = default;
    bool SendBufferedData() override;
    ~RtmpProtoTcp() override;

    bool Initialize(const std::string& host, unsigned port, int timeoutMs, int bufferSize) override;
    [[nodiscard]] bool Connect(unsigned int& address) override;
    int GetSocket() override { return m_socket; }
    bool Recieve() override;
    bool TryFullpacketRecive() override { return false; }
    bool CheckForRead() override;
    void Abort() override;
    int64_t BytesWritten() const override { return m_socket_bytes; }
    // From the kernel's count of the connection's acknowledged bytes.
    int64_t BytesAcknowledged() const override;

    static sockaddr_in GetAddress(const std::string& host, unsigned port);
    bool GetHostIpByName(const std::string& name, std::string& dotted);

private:
    int CreateSocket();
    // Waits for `events` from `start` on (program ms) in short slices, so that an abort, a stop's
    // grace or a stalled server ends it: 1 ready, 0 the time-out or the grace ran out, -1 failed.
    int waitReady(short events, double start);
    // True, and the transport failed, once bytes have waited in the socket for longer than the
    // stall limit without the server acknowledging any of them.
    bool Stalled();
    void closeSocket();
    // Fail() for a close or a reset by the server.
    void failClosedByServer(const char* reason);

    int m_socket = 0;
    std::atomic<int> m_abort_socket{-1};
    std::mutex m_abort_lock;
    sockaddr_in m_server{};
    int64_t m_socket_bytes = 0; // handed to the socket since the connection
    int64_t m_acked_bytes = 0;  // of those, acknowledged by the server as last seen
    double m_last_ack_time = 0;
};
