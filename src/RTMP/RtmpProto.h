#pragma once

#include "RTMP/RtmpChunkReader.h"
#include "RTMP/RtmpIoStream.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The transport under an RTMP session: the input and output buffers, a send buffer that batches
// outgoing bytes into large writes, the send-rate sampler and a sticky error flag. Subclasses carry
// the bytes over TCP (RtmpProtoTcp) or inside HTTP requests (RtmpProtoHttp).
//
// Created, driven and destroyed on the thread of its writer. The only call allowed from another
// thread is Abort(), which makes a blocked receive or request give up at once.
class RtmpProto {
public:
    RtmpProto();
    virtual bool SendBufferedData();
    virtual ~RtmpProto();
    RtmpProto(const RtmpProto&) = delete;
    RtmpProto& operator=(const RtmpProto&) = delete;

    virtual bool Initialize(const std::string& host, unsigned port, int timeoutMs, int bufferSize);
    [[nodiscard]] virtual bool Connect(unsigned int& address);
    virtual int GetSocket() { return 0; }
    [[nodiscard]] virtual bool Open() { return true; }
    // The buffers Clean empties.
    enum CleanWhich : int { BothBuffers = 0, InputBuffer = 1, OutputBuffer = 2 };
    virtual void Clean(int which);
    virtual void Prepare() {}
    [[nodiscard]] virtual bool Complite() { return true; }
    [[nodiscard]] virtual bool Send(bool flush);
    virtual bool Recieve();
    virtual bool TryFullpacketRecive() { return false; }
    virtual bool CheckForRead() { return false; }
    // Thread-safe: ends the connection's waiting from any thread; the transport counts as failed.
    virtual void Abort();
    // Thread-safe: the broadcast is stopping. What is still sent goes out if the server takes it, but
    // no wait from now on lasts longer than kStopGraceMs.
    void RequestStop();
    static constexpr double kStopGraceMs = 1000;

    int WriteByte(uint8_t value) { return m_output.WriteByte(value); }
    int WriteBuffer(const void* bytes, int n) { return m_output.WriteBuffer(bytes, n); }
    bool FlushSendBuffer();
    bool FlashOutputToBuffer();
    void ReallocateSendBuffer(int size);
    void SetBandwidthMeasureInterval(double ms) { m_measure_interval = ms; }
    void BindWidthAnalize(int, double& average, double& current);

    RtmpIoStream& Input() { return m_input; }
    RtmpIoStream& Output() { return m_output; }
    RtmpChunkReader& Reader() { return m_reader; }
    bool Error() const { return m_error.load(); }
    // Marks the connection failed, with the reason in the log.
    void Fail(const char* reason);
    // The connection failed because the server closed or reset it (not a time-out, a stall or an
    // abort of ours).
    bool ClosedByServer() const { return m_closed_by_server; }
    // Every byte handed to the connection since it was made, and of those, how many the server has
    // acknowledged; -1 where the transport cannot tell.
    virtual int64_t BytesWritten() const { return -1; }
    virtual int64_t BytesAcknowledged() const { return -1; }
    int TimeOut() const { return m_timeout; }
    const std::string& Host() const { return m_host; }
    unsigned Port() const { return m_port; }
    int SendBufferFill() const { return m_send_fill; }
    int SendBufferCapacity() const { return int(m_send_buffer.size()); }
    int64_t BytesSent() const { return m_bytes_sent; }
    bool IsAborted() const { return m_aborted.load(); }
    bool IsStopping() const { return m_stopping.load(); }
    // How long the server may take nothing of what is queued for it before the connection counts
    // as lost (transports that can tell).
    void SetStallLimit(double ms) { m_stall_limit_ms = ms; }
    double StallLimit() const { return m_stall_limit_ms; }
    static constexpr double kStallLimitMs = 10000;

protected:
    // True once a wait that began at `start` (program ms) has lasted the time-out, or, after a stop
    // was asked, the stop's grace.
    bool WaitExpired(double start) const;

    RtmpIoStream m_input;
    RtmpIoStream m_output;
    RtmpChunkReader m_reader;
    int64_t m_bytes_queued = 0;
    int64_t m_queued_snapshot = 0;
    int64_t m_last_argument = 0;
    double m_average_rate = 0;
    double m_current_rate = 0;
    std::string m_host;
    unsigned m_port = 0;
    int m_timeout = 2000;
    std::atomic<bool> m_error{false};
    bool m_closed_by_server = false;
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<double> m_stop_time{0};
    double m_stall_limit_ms = kStallLimitMs;
    bool m_buffered = true;
    std::vector<uint8_t> m_send_buffer;
    int m_send_fill = 0;
    double m_last_send_time = 0;
    int64_t m_bytes_sent = 0;
    double m_measure_interval = 2000.0;
    double m_last_sample_time = 0;
    int64_t m_bytes_at_last_sample = 0;
};
