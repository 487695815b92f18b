/*
 * Copies plain bodies between stream and object, with m_length deciding how many bytes move in
 * either direction.
 */
#include "RTMP/RtmpPacketObjectRaw.h"

#include "RTMP/RtmpIoStream.h"

int RtmpPacketObjectRaw::read_body(RtmpIoStream* stream) {
    if (m_length <= 0)
        return 0;
    if (stream->Availible() < m_length)
        return -1;
    // Body() prefers the borrowed pointer, so it must be cleared for the bytes read here to be
    // seen.
    m_borrowed = nullptr;
    m_body.resize(size_t(m_length));
    return stream->ReadBuffer(m_body.data(), m_length) ? -1 : 0;
}

int RtmpPacketObjectRaw::write_body(RtmpIoStream* stream) {
    if (m_length <= 0)
        return 0;
    if (BodySize() < m_length)
        return -1;
    stream->CheckFreeSpace(m_length);
    const int room = stream->Size() - stream->Pos();
    if (room <= 0 || room < m_length)
        return -1;
    return stream->WriteBuffer(Body(), m_length);
}

void RtmpPacketObjectRaw::SetBody(const uint8_t* data, int size) {
    m_borrowed = nullptr;
    m_body.assign(data, data + size);
    m_length = size;
}

// No copy is made: the data must stay alive and unchanged until write_body has run.
void RtmpPacketObjectRaw::SetBorrowedBody(const uint8_t* data, int size) {
    m_borrowed = data;
    m_borrowed_size = size;
    m_length = size;
}
