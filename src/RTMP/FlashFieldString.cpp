/*
 * Reads and writes a string body, a length word and then the bytes; the marker is left to the
 * caller, so property names can use the same code.
 */
#include "RTMP/FlashFieldString.h"

#include "RTMP/RtmpIoStream.h"

int FlashFieldString::read_value(RtmpIoStream* stream) {
    const int length = stream->ReadFlashWord();
    m_value.clear();
    if (stream->Error())
        return -1;
    if (length == 0)
        return 0;
    // A length beyond the bytes at hand fails here, before memory is reserved or a byte of text is
    // read.
    if (stream->Availible() < length)
        return -1;
    m_value.reserve(size_t(length));
    for (int i = 0; i < length; ++i)
        m_value.push_back(char(stream->ReadByte()));
    return stream->Error() ? -1 : 0;
}

int FlashFieldString::write_value(RtmpIoStream* stream) {
    const int length = int(m_value.size());
    if (stream->Pos() + length + 2 >= stream->Size())
        return -1;
    if (length > 65535)
        return -2;
    if (stream->WriteFlashWord(length))
        return 1;
    return stream->WriteBuffer(m_value.data(), length);
}
