// RtmpStream: media and data messages with one time line per chunk stream.
#include "RTMP/RtmpStream.h"

#include "Control/DebugLog.h"
#include "RTMP/RtmpIoStream.h"
#include "RTMP/RtmpPacketObject.h"
#include "RTMP/RtmpProto.h"

// Gives the first message of a chunk stream its absolute time with a full header, and later ones
// the difference to the previous message with the shorter form 1. Absolute times of 1000, 1040,
// 1020 and 1060 are sent as 1000, 40, 0 and 20. The chunk stream number is used as an index
// unchecked; RtmpSendObject tests its range first.
void RtmpStream::RtmpCalculatePacketTimestamp(RtmpPacketObject* message) {
    const int c = message->m_chunk_stream_id;
    int64_t t = message->m_absolute_time;
    message->m_header_form = m_csid_started[c] ? 1 : 0;
    if (message->m_header_form == 0) {
        if (t < 0) {
            DebugLog("RtmpStream: ** Time stamp Error detected. ** Packet time is negative %d", int(t));
            t = 0;
            message->m_absolute_time = 0;
        } else if (t > kMaxTimestamp) {
            DebugLog("RtmpStream: ** Time stamp Error detected. ** Packet time is huge %d", int(t));
            t = kMaxTimestamp;
            message->m_absolute_time = t;
        }
        message->m_timestamp = int(t);
        m_last_time[c] = t;
        m_csid_started[c] = 1;
        return;
    }
    int64_t delta = t - m_last_time[c];
    if (delta < 0) {
        DebugLog(
            "RtmpStream: ** Time stamp Error detected. ** Negative time stamp flow Previous(%d) Current(%d)",
            int(m_last_time[c]), int(t));
        delta = 0;
    } else if (delta > kMaxTimestamp) {
        DebugLog("RtmpStream: ** Time stamp Error detected. ** IT is almost impossible");
        delta = kMaxTimestamp;
    }
    // Adds the limited delta instead of storing t, so m_last_time stays equal to the sum the
    // receiver builds. Storing 1020 in the example above would make the next delta 40 and put the
    // receiver ahead.
    m_last_time[c] += delta;
    message->m_timestamp = int(delta);
}

// Times, writes and sends one message. The body length is known only after the body is written, so
// the header is written twice at the same place. Afterwards it reads what the server has sent
// meanwhile.
bool RtmpStream::RtmpSendObject(RtmpPacketObject* message) {
    if (failedSkip("RtmpStream::RtmpSendObject Skip (Fail)"))
        return false;
    const int c = message->m_chunk_stream_id;
    // Our own chunk streams are 2 to 63: only those have the one-byte continuation header.
    if (c < 2 || c > 63 || m_last_time.empty()) {
        DebugLog("RtmpStream: chunk stream %d cannot be timed", c);
        return false;
    }
    RtmpCalculatePacketTimestamp(message);
    // This changes the caller's message, whose m_stream_id stays swapped after the call.
    RtmpIoStream::buffer_swap(&message->m_stream_id, 4);

    RtmpIoStream& output = m_proto->Output();
    output.StopCheckByte();
    m_proto->Clean(RtmpProto::OutputBuffer);
    m_proto->Prepare();
    const uint8_t savedCode = uint8_t(output.CheckByteCode());
    // Continuation header for this chunk stream, for example 0xC4 for stream 4. The previous code
    // has to be put back on each way out from here on.
    output.SetCheckByteCode(uint8_t(0xC0 | (c & 0xFF)));

    const int headerStart = output.Pos();
    if (message->write_header(&output)) {
        DebugLog("RtmpStream: Object write header error (MEMORY leak!!)");
        output.SetCheckByteCode(savedCode);
        return false;
    }
    const int bodyStart = output.Pos();
    // Continuation bytes belong inside the body, so counting begins after the header.
    output.StartCheckByte();
    if (message->write_body(&output)) {
        output.StopCheckByte();
        output.SetCheckByteCode(savedCode);
        DebugLog("RtmpStream: Object write body error (MEMORY leak!!)");
        return false;
    }
    // Sums the first absolute time and the later deltas, which gives the current position of each
    // medium for the log.
    if (message->m_kind == RtmpMessageType::Video)
        m_video_time += message->m_timestamp;
    else if (message->m_kind == RtmpMessageType::Audio)
        m_audio_time += message->m_timestamp;
    if (m_rtmp_logs) {
        if (message->m_kind == RtmpMessageType::Video || message->m_kind == RtmpMessageType::Audio)
            DebugLog(message->m_kind == RtmpMessageType::Video
                         ? "RtmpStream: (Video) [%d] t(%d) abs(%i) H(%d) F(%d) SID(%d)"
                         : "RtmpStream: (Audio) [%d] t(%d) abs(%i) H(%d) F(%d) SID(%d)",
                     message->m_length, message->m_timestamp,
                     int(message->m_kind == RtmpMessageType::Video ? m_video_time : m_audio_time),
                     message->m_header_form, c, message->m_stream_id);
        else
            DebugLog("RtmpStream: (%d) [%d] t(%d)", message->m_kind, message->m_length, message->m_timestamp);
    }
    const int bodyEnd = output.Pos();
    // The message length excludes continuation bytes. With chunks of 128 bytes, a body of 300
    // spans 302 positions including two such bytes, so m_length becomes 300.
    message->m_length = bodyEnd - bodyStart - output.CheckedBytes();
    output.StopCheckByte();
    // Overwrites the first header, now with the real length, then moves back behind the body;
    // otherwise the output would end after the header.
    output.SetPos(headerStart);
    message->write_header(&output);
    output.SetPos(bodyEnd);

    if (!m_proto->Complite()) {
        DebugLog("RtmpStream: Object packet setup error (MEMORY leak!!)");
        output.SetCheckByteCode(savedCode);
        return false;
    }
    if (!m_proto->Send(false)) {
        DebugLog("RtmpStream: Send object error");
        output.SetCheckByteCode(savedCode);
        return false;
    }
    output.SetCheckByteCode(savedCode);

    if (m_proto->CheckForRead()) {
        m_proto->Recieve();
        // The message has already been passed to Send here, so a false result concerns the
        // incoming side.
        if (!drainIncoming()) {
            DebugLog("RtmpStream: the server's answer broke the protocol");
            return false;
        }
    }
    return true;
}

bool RtmpStream::FlushSendBuffer() {
    if (m_proto->Error())
        return false;
    return m_proto->FlushSendBuffer();
}

// Without a connection object both outputs keep the values the caller gave them.
void RtmpStream::BindWidthAnalize(int now, double& average, double& current) {
    if (m_proto)
        m_proto->BindWidthAnalize(now, average, current);
}

bool RtmpStream::RtmpSendBuffer(const void* bytes, int n) {
    beginOutgoingMessage();
    // WriteBuffer reports failure with true and Complite with false, hence the mixed test.
    if (m_proto->WriteBuffer(bytes, n) || !m_proto->Complite()) {
        DebugLog("RtmpStream: SendBuffer error (MEMORY leak!!)");
        return false;
    }
    if (!m_proto->Send(true)) {
        DebugLog("RtmpStream: Send buffer error");
        return false;
    }
    return true;
}
