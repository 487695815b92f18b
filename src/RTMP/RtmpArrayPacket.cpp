#include "RTMP/RtmpArrayPacket.h"

#include "Control/DebugLog.h"
#include "RTMP/RtmpChunkReader.h"
#include "RTMP/RtmpIoStream.h"

int RtmpArrayPacket::read(RtmpIoStream* stream, RtmpChunkReader& reader) {
    if (m_log)
        DebugLog("RTMP:: Read received packet (used:%d)(size:%d)", stream->Used(), stream->Size());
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

int RtmpArrayPacket::clear() {
    const int count = Count();
    m_messages.clear();
    return count;
}

const char* RtmpArrayPacket::GetNameByType(int type) {
    switch (type) {
    case 1:
        return "RTMP_CHUNK_SIZE";
    case 2:
        return "RTMP_ABORT";
    case 4:
        return "RTMP_USER_CONTROL_MESSAGE";
    case 5:
        return "RTMP_ACK_WINDOW_SIZE";
    case 6:
        return "RTMP_PEER_BANDWIDTH";
    case 8:
        return "RTMP_AUDIO";
    case 9:
        return "RTMP_VIDEO";
    case 18:
        return "RTMP_NOTIFY";
    case 19:
        return "RTMP_SHARED_OBJECT";
    case 20:
        return "RTMP_OBJECT";
    default:
        return "RTMP_DEFAULT";
    }
}

bool RtmpArrayPacket::CorrectVideoPacket(int value) {
    const int id = value & 0x3F;
    return value >= 0 && value <= 255 && (id == 2 || id == 6 || id == 7);
}
