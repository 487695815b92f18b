/*
 * Carries the chunk size as a plain number; applying it to a stream is left to the caller.
 */
#include "RTMP/RtmpPacketObjectChunkSize.h"

#include "RTMP/RtmpIoStream.h"

int RtmpPacketObjectChunkSize::read_body(RtmpIoStream* stream) {
    m_chunk_size = stream->ReadFlashInt4();
    return stream->Error() ? -1 : 0;
}

int RtmpPacketObjectChunkSize::write_body(RtmpIoStream* stream) {
    return stream->WriteFlashInt4(m_chunk_size);
}
