#pragma once

#include "RTMP/FlashFieldArrayField.h"
#include "RTMP/RtmpPacketObject.h"

#include <string>

// RTMP message type 20: an AMF0 command, the body a list of AMF0 values.
class RtmpPacketObjectObjects : public RtmpPacketObject {
public:
    RtmpPacketObjectObjects() : RtmpPacketObject(RtmpMessageType::Command) {
        m_type = RtmpMessageType::Command;
    }

    int read_body(RtmpIoStream* stream) override;
    int write_body(RtmpIoStream* stream) override;

    FlashFieldArrayField& Values() { return m_values; }
    const FlashFieldArrayField& Values() const { return m_values; }

    // True when the body holds at least `count` values, the first the string `name` and the
    // second the number `transaction`.
    bool IsAnswer(const char* name, double transaction, int count) const;
    // The first value when it is a string; empty otherwise.
    std::string CommandName() const;

protected:
    explicit RtmpPacketObjectObjects(int kind) : RtmpPacketObject(kind) { m_type = uint8_t(kind); }

private:
    FlashFieldArrayField m_values;
};
