/*
 * Puts a four-byte count before the properties and leaves the rest, nesting limit and end marker
 * included, to the object's code.
 */
#include "RTMP/FlashFieldECMAarray.h"

#include "RTMP/RtmpIoStream.h"

int FlashFieldECMAarray::read_value(RtmpIoStream* stream) {
    if (stream->Pos() + 4 >= stream->Used())
        return 0;
    m_count = int(stream->ReadFlashInt4());
    return readProperties(stream);
}

int FlashFieldECMAarray::write_value(RtmpIoStream* stream) {
    if (stream->WriteFlashInt4(uint32_t(m_properties.size())))
        return 1;
    return writeProperties(stream);
}
