#pragma once

#include "RTMP/RtmpProto.h"

#include <netinet/in.h>

#include <atomic>
#include <mutex>
#include <string>

// RTMP over one TCP socket. The socket stays blocking with send and receive time-outs of the
// configured time-out; receiving waits with poll() for at most that time. A peer that closes or
// resets the connection is a lost connection at once (error flag set, logged), and sends never
// raise SIGPIPE.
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

    static sockaddr_in GetAddress(const std::string& host, unsigned port);
    bool GetHostIpByName(const std::string& name, std::string& dotted);

private:
    int CreateSocket();
    void closeSocket();

    int m_socket = 0;
    std::atomic<int> m_abort_socket{-1};
    std::mutex m_abort_lock;
    sockaddr_in m_server{};
};
