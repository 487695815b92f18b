#pragma once

#include "RTMP/RtmpPacketObject.h"

#include <memory>
#include <vector>

class RtmpChunkReader;
class RtmpIoStream;

// The messages of one receive pass of the player-side calls, in order of arrival.
class RtmpArrayPacket {
public:
    RtmpArrayPacket() = default;
    ~RtmpArrayPacket() { clear(); }
    RtmpArrayPacket(const RtmpArrayPacket&) = delete;
    RtmpArrayPacket& operator=(const RtmpArrayPacket&) = delete;

    // Appends every complete message the reader can take from the buffer; 0 when the data ended or
    // the next message is still incomplete, -1 when the input broke the protocol.
    int read(RtmpIoStream* stream, RtmpChunkReader& reader);
    int clear();

    static const char* GetNameByType(int type);
    static bool CorrectVideoPacket(int value);

    const std::vector<std::unique_ptr<RtmpPacketObject>>& Messages() const { return m_messages; }
    int Count() const { return int(m_messages.size()); }
    void SetLogging(bool on) { m_log = on; }

private:
    std::vector<std::unique_ptr<RtmpPacketObject>> m_messages;
    bool m_log = false;
};
