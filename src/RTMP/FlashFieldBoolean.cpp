/*
 * Moves a boolean's single byte through the stream, whose error state is the result of a read.
 */
#include "RTMP/FlashFieldBoolean.h"

#include "RTMP/RtmpIoStream.h"

int FlashFieldBoolean::read_value(RtmpIoStream* stream) {
    m_value = stream->ReadByte() != 0 ? 1 : 0;
    return stream->Error();
}

int FlashFieldBoolean::write_value(RtmpIoStream* stream) {
    return stream->WriteByte(m_value);
}
