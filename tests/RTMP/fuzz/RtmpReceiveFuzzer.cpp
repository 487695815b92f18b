// libFuzzer target over everything that reads bytes from a server: the chunk demultiplexer with
// the message bodies it decodes, and the AMF0 reader on its own.
#include "RTMP/FlashFieldArrayField.h"
#include "RTMP/RtmpArrayPacket.h"
#include "RTMP/RtmpChunkReader.h"
#include "RTMP/RtmpIoStream.h"
#include "RTMP/RtmpPacketObjectObjects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses how the input is cut into receives.
    const size_t step = size_t(data[0] % 64) + 1;
    ++data;
    --size;

    RtmpChunkReader reader;
    RtmpIoStream input;
    input.Initialize(256);
    RtmpArrayPacket packet;
    for (size_t at = 0; at < size && !reader.Failed(); at += step) {
        const int n = int(std::min(step, size - at));
        input.clear_old_buf();
        if (input.Size() - input.Used() < n + 1)
            input.IncreaseSize(input.Size() + n);
        std::memcpy(input.Buffer() + input.Used(), data + at, size_t(n));
        input.SetUsed(input.Used() + n);
        packet.read(&input, reader);
        for (const auto& message : packet.Messages())
            if (message->m_kind == 20 || message->m_kind == 18)
                (void)static_cast<RtmpPacketObjectObjects&>(*message).CommandName();
        packet.clear();
    }

    RtmpIoStream amf;
    amf.Initialize(int(size) + 1);
    if (size > 0)
        std::memcpy(amf.Buffer(), data, size);
    amf.SetUsed(int(size));
    amf.StartCheckByte();
    FlashFieldArrayField values;
    values.read_value(&amf);
    return 0;
}
