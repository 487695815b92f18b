/*
 * Moves one 32-bit window size between field and stream; read_body judges success by the stream's
 * sticky error flag.
 */
#include "RTMP/RtmpPacketObjectAcknowledgementWindowSize.h"

#include "RTMP/RtmpIoStream.h"

int RtmpPacketObjectAcknowledgementWindowSize::read_body(RtmpIoStream* stream) {
    m_window_size = stream->ReadFlashInt4();
    return stream->Error() ? -1 : 0;
}

int RtmpPacketObjectAcknowledgementWindowSize::write_body(RtmpIoStream* stream) {
    return stream->WriteFlashInt4(m_window_size);
}
