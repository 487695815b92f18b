/*
 * Collects the messages that the chunk reader completes from one input buffer and holds them until
 * clear(). Parsing state stays in the reader, so a message split over two receives is finished by
 * a later read().
 */
#include "RTMP/RtmpArrayPacket.h"

#include "Control/DebugLog.h"
#include "RTMP/RtmpChunkReader.h"
#include "RTMP/RtmpIoStream.h"

int RtmpArrayPacket::read(RtmpIoStream* stream, RtmpChunkReader& reader) {
    if (m_log)
        DebugLog("RTMP:: Read received packet (used:%d)(size:%d)", stream->Used(), stream->Size());
    // Each complete message leads to another turn; only missing data or an error ends the loop.
    // Messages taken before an error stay in the list.
    for (;;) {
        std::unique_ptr<RtmpPacketObject> message;
        switch (reader.ReadObject(stream, message)) {
        case RtmpChunkReader::Result::NeedMore:
            return 0;
        case RtmpChunkReader::Result::Error:
            return -1;
        case RtmpChunkReader::Result::Message:
            if (m_log)
                DebugLog("RTMP::Receive %s (pos:%d, used:%d)size:%d", GetNameByType(message->m_type),
                         stream->Pos(), stream->Used(), message->m_length);
            m_messages.push_back(std::move(message));
            break;
        }
    }
}

// Returns how many messages were dropped; pointers taken from Messages() are invalid afterwards.
int RtmpArrayPacket::clear() {
    const int count = Count();
    m_messages.clear();
    return count;
}

const char* RtmpArrayPacket::GetNameByType(int type) {
    switch (type) {
    case RtmpMessageType::ChunkSize:
        return "RTMP_CHUNK_SIZE";
    case RtmpMessageType::Abort:
        return "RTMP_ABORT";
    case RtmpMessageType::UserControl:
        return "RTMP_USER_CONTROL_MESSAGE";
    case RtmpMessageType::AckWindowSize:
        return "RTMP_ACK_WINDOW_SIZE";
    case RtmpMessageType::PeerBandwidth:
        return "RTMP_PEER_BANDWIDTH";
    case RtmpMessageType::Audio:
        return "RTMP_AUDIO";
    case RtmpMessageType::Video:
        return "RTMP_VIDEO";
    case RtmpMessageType::Notify:
        return "RTMP_NOTIFY";
    case RtmpMessageType::SharedObject:
        return "RTMP_SHARED_OBJECT";
    case RtmpMessageType::Command:
        return "RTMP_OBJECT";
    default:
        return "RTMP_DEFAULT";
    }
}

bool RtmpArrayPacket::CorrectVideoPacket(int value) {
    // Only the low six bits select the id: 0x42 gives 2 and passes, 0x45 gives 5 and fails. The
    // range check is needed because 258 would also mask to 2.
    const int id = value & 0x3F;
    return value >= 0 && value <= 255 && (id == 2 || id == 6 || id == 7);
}
