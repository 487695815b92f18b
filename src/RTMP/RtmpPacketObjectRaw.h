#pragma once

#include "RTMP/RtmpPacketObject.h"

#include <cstdint>
#include <vector>

// A message whose body is plain bytes (audio, video, user control and any type without a class of
// its own). A body read from the wire is owned; a body to send may instead be borrowed from the
// caller's packet with SetBorrowedBody, so that a media frame is copied only once, into the
// output buffer.
class RtmpPacketObjectRaw : public RtmpPacketObject {
public:
    RtmpPacketObjectRaw() : RtmpPacketObject(kRaw) {}

    int read_body(RtmpIoStream* stream) override;
    int write_body(RtmpIoStream* stream) override;

    const uint8_t* Body() const { return m_borrowed ? m_borrowed : m_body.data(); }
    int BodySize() const { return m_borrowed ? m_borrowed_size : int(m_body.size()); }
    void SetBody(const uint8_t* data, int size);
    void SetBorrowedBody(const uint8_t* data, int size);

protected:
    explicit RtmpPacketObjectRaw(int kind) : RtmpPacketObject(kind) {}

private:
    std::vector<uint8_t> m_body;
    const uint8_t* m_borrowed = nullptr;
    int m_borrowed_size = 0;
};
