/*
 * Moves one 32-bit count between field and stream; an earlier stream error also makes read_body
 * return -1.
 */
#include "RTMP/RtmpPacketObjectAcknowledgement.h"

#include "RTMP/RtmpIoStream.h"

int RtmpPacketObjectAcknowledgement::read_body(RtmpIoStream* stream) {
    m_sequence_number = stream->ReadFlashInt4();
    return stream->Error() ? -1 : 0;
}

int RtmpPacketObjectAcknowledgement::write_body(RtmpIoStream* stream) {
    return stream->WriteFlashInt4(m_sequence_number);
}
