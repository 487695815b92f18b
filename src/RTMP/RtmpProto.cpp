/*
 * Moves outgoing bytes in two stages: messages collect in m_output, Send or FlashOutputToBuffer
 * copies them into m_send_buffer, and SendBufferedData handles the first m_send_fill bytes of
 * that. SendBufferedData leaves m_send_fill alone; its callers reset it right afterwards, whatever
 * the result. The versions of Connect, SendBufferedData and Recieve here touch no network, so a
 * subclass does the real transfer by overriding them.
 */
#include "RTMP/RtmpProto.h"

#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kInitialBufferSize = 16536;
constexpr int kInitialSendBufferSize = 65536;
} // namespace

RtmpProto::RtmpProto() : m_send_buffer(kInitialSendBufferSize) {
    m_input.Initialize(kInitialBufferSize);
    m_output.Initialize(kInitialBufferSize);
}

RtmpProto::~RtmpProto() = default;

bool RtmpProto::Initialize(const std::string& host, unsigned port, int timeoutMs, int bufferSize) {
    m_host = host;
    m_port = port;
    m_timeout = std::max(timeoutMs, 100);
    m_error = false;
    // Without a positive size the send buffer keeps its current capacity, but Send then passes on
    // each piece at once.
    if (bufferSize > 0)
        ReallocateSendBuffer(bufferSize);
    else
        m_buffered = false;
    return true;
}

bool RtmpProto::Connect(unsigned int& address) {
    address = 0;
    return true;
}

void RtmpProto::Clean(int which) {
    if (which == BothBuffers || which == InputBuffer)
        m_input.Clean();
    if (which == BothBuffers || which == OutputBuffer)
        m_output.Clean();
}

void RtmpProto::Fail(const char* reason) {
    // The exchange lets just the first failure reach the log, even when two threads fail at the
    // same time.
    if (!m_error.exchange(true))
        DebugLog("RtmpProto: connection failed: %s", reason);
}

void RtmpProto::Abort() {
    m_aborted = true;
    Fail("aborted");
}

void RtmpProto::RequestStop() {
    // The time is stored before the flag, so a thread that sees m_stopping also sees a valid stop
    // time.
    m_stop_time = GetSystemTimeMillisec();
    m_stopping = true;
}

bool RtmpProto::WaitExpired(double start) const {
    const double now = GetSystemTimeMillisec();
    if (now - start > m_timeout)
        return true;
    // The grace runs from the stop, not from the start of the wait: after a stop at 5000 ms, waits
    // begun at 4900 and at 5900 both expire just after 6000.
    return m_stopping && now - m_stop_time.load() > kStopGraceMs;
}

bool RtmpProto::SendBufferedData() {
    m_last_send_time = GetSystemTimeMillisec();
    m_bytes_sent += m_send_fill;
    return true;
}

// An empty output returns before flush is looked at; FlushSendBuffer sends bytes batched earlier.
// Send does not empty m_output, so it must be cleaned before the next message or the same bytes go
// out again.
bool RtmpProto::Send(bool flush) {
    int n = m_output.Pos();
    m_bytes_queued += n;
    if (n <= 0)
        return true;
    const uint8_t* bytes = m_output.Buffer();
    while (n > 0) {
        // With a capacity of 65536 and 60000 bytes waiting, a 10000-byte message first adds 5536,
        // which fills and sends the buffer; the other 4464 wait unless flush is set.
        int piece = std::min(n, SendBufferCapacity() - m_send_fill);
        if (piece < 0) {
            DebugLog("RtmpProto::Send **Something Very WRONG**");
            piece = 0;
        }
        std::memcpy(m_send_buffer.data() + m_send_fill, bytes, size_t(piece));
        m_send_fill += piece;
        bytes += piece;
        n -= piece;
        if (m_send_fill >= SendBufferCapacity() || flush || !m_buffered) {
            const bool sent = SendBufferedData();
            m_send_fill = 0;
            if (!sent)
                return false;
        }
    }
    return true;
}

bool RtmpProto::FlushSendBuffer() {
    if (m_send_fill <= 0)
        return true;
    const bool sent = SendBufferedData();
    m_send_fill = 0;
    return sent;
}

// All or nothing: when the output does not fit, both buffers stay as they were.
bool RtmpProto::FlashOutputToBuffer() {
    const int n = m_output.Pos();
    if (n > SendBufferCapacity() - m_send_fill)
        return false;
    if (n > 0)
        std::memcpy(m_send_buffer.data() + m_send_fill, m_output.Buffer(), size_t(n));
    m_send_fill += n;
    m_output.Clean();
    return true;
}

// Bytes still waiting in the send buffer are dropped.
void RtmpProto::ReallocateSendBuffer(int size) {
    m_send_buffer.assign(size_t(size), 0);
    m_send_fill = 0;
}

bool RtmpProto::Recieve() {
    if (m_error)
        return false;
    // Batched bytes go out before input is awaited, since a request still held here could get no
    // answer.
    if (m_send_fill > 0) {
        SendBufferedData();
        m_send_fill = 0;
    }
    return true;
}

void RtmpProto::BindWidthAnalize(int argument, double& average, double& current) {
    m_queued_snapshot = m_bytes_queued;
    m_last_argument = argument;
    // Time is taken from the last send, so with no new bytes sent the previous rates are returned
    // again. The first sample just sets the baseline.
    const bool sample = m_last_send_time > 0 && m_bytes_sent > 0 && m_bytes_sent > m_bytes_at_last_sample &&
                        m_last_send_time - m_last_sample_time > m_measure_interval;
    if (sample) {
        if (m_last_sample_time > 0) {
            const int64_t sinceStart = int64_t(m_last_send_time);
            const int64_t sinceSample = int64_t(m_last_send_time - m_last_sample_time);
            if (sinceStart > 0)
                m_average_rate = double(m_bytes_sent * 8000 / sinceStart) / 1024.0;
            if (sinceSample > 0)
                m_current_rate =
                    double((m_bytes_sent - m_bytes_at_last_sample) * 8000 / sinceSample) / 1024.0;
        }
        m_last_sample_time = m_last_send_time;
        m_bytes_at_last_sample = m_bytes_sent;
    }
    average = m_average_rate;
    current = m_current_rate;
}
