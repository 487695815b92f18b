#pragma once

#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpPacketObject.h"

// RTMP message type 19: an AMF0 shared-object message, of which only a readable name text is kept.
class RtmpPacketSharedObjects : public RtmpPacketObject {
public:
    RtmpPacketSharedObjects() : RtmpPacketObject(RtmpMessageType::SharedObject) {}

    int read_body(RtmpIoStream* stream) override;

    const std::string& Name() const { return m_name.Value(); }

private:
    FlashFieldString m_name;
};
