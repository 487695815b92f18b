/*
 * Boils the body down to readable text by filtering single bytes, without parsing its structure.
 */
#include "RTMP/RtmpPacketSharedObjects.h"

#include "RTMP/RtmpIoStream.h"

#include <cctype>

int RtmpPacketSharedObjects::read_body(RtmpIoStream* stream) {
    if (stream->Availible() < m_length)
        return 0;
    std::string name;
    while (stream->Pos() < stream->Used()) {
        const uint8_t byte = stream->ReadByte();
        // Bytes 0 and 2 become spaces and other unlisted bytes vanish: 2, 0, 4, "chat" gives two
        // spaces and "chat".
        if (std::isalnum(byte) || byte == '-' || byte == '.' || byte == '/' || byte == ':' || byte == '_')
            name.push_back(char(byte));
        else if (byte == 0 || byte == 2)
            name.push_back(' ');
    }
    m_name.SetValue(name);
    return 0;
}
