#pragma once

#include "RTMP/RtmpIoStream.h"
#include "RTMP/RtmpPacketObject.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

inline Bytes textBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes written into a buffer so far (position), for comparing with a table.
inline Bytes written(const RtmpIoStream& stream) {
    return Bytes(stream.Buffer(), stream.Buffer() + stream.Pos());
}

// A whole message as a server would send it, chunked at `chunkSize`.
inline Bytes serialize(RtmpPacketObject& message, int chunkSize = 128, int capacity = 1 << 16) {
    RtmpIoStream out;
    out.Initialize(capacity);
    out.SetCheckByteMax(chunkSize);
    message.WriteFull(&out);
    return written(out);
}

// Puts bytes into an input buffer as if they had been received.
inline void receive(RtmpIoStream& in, const Bytes& bytes) {
    if (in.Size() - in.Used() < int(bytes.size()) + 1)
        in.IncreaseSize(int(bytes.size()) + in.Size());
    std::copy(bytes.begin(), bytes.end(), in.Buffer() + in.Used());
    in.SetUsed(in.Used() + int(bytes.size()));
}
