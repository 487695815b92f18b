/*
 * Passes the double to the stream's own number calls; a read returns the stream's error state.
 */
#include "RTMP/FlashFieldNumber.h"

#include "RTMP/RtmpIoStream.h"

int FlashFieldNumber::read_value(RtmpIoStream* stream) {
    m_value = stream->ReadFlashDouble();
    return stream->Error();
}

int FlashFieldNumber::write_value(RtmpIoStream* stream) {
    return stream->WriteFlashDouble(m_value);
}
