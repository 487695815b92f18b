/*
 * The file is built in memory: the constructor puts down the header, each addPacket appends one
 * complete tag, and save writes out everything gathered so far.
 */
#include "support/media/FlvAudioWriter.h"

#include <fstream>

namespace testmedia {

namespace {

// Rates between two steps fall to the lower one: 16000 gives 1, and anything below 11025 gives 0.
int rateCode(int sampleRate) {
    if (sampleRate >= 44100)
        return 3;
    if (sampleRate >= 22050)
        return 2;
    if (sampleRate >= 11025)
        return 1;
    return 0;
}

} // namespace

// Format 6 at 11025 Hz mono gives 0x60 | 1 << 2 | 1 << 1 = 0x66. The same byte leads every packet,
// so format, rate and channels are fixed for the whole file.
FlvAudioWriter::FlvAudioWriter(int soundFormat, int sampleRate, int channels)
    : m_tagHeader(uint8_t(soundFormat << 4 | rateCode(sampleRate) << 2 | 1 << 1 | (channels == 2 ? 1 : 0))) {
    // Version 1, then the flags byte, where 0x04 announces audio without video.
    m_bytes = {'F', 'L', 'V', 1, 0x04};
    put32(9); // header size
    put32(0); // size of the tag before the first
}

void FlvAudioWriter::put24(uint32_t value) {
    for (int shift : {16, 8, 0})
        m_bytes.push_back(uint8_t(value >> shift));
}

void FlvAudioWriter::put32(uint32_t value) {
    for (int shift : {24, 16, 8, 0})
        m_bytes.push_back(uint8_t(value >> shift));
}

void FlvAudioWriter::addPacket(const uint8_t* data, size_t length, uint32_t timeMs) {
    // The tag header byte counts as data, hence the extra one.
    const uint32_t dataSize = uint32_t(length + 1);
    m_bytes.push_back(8); // audio tag
    put24(dataSize);
    put24(timeMs & 0xffffff);
    // The top eight bits of the time follow the lower 24: 0x01020304 is stored as 02 03 04 01.
    m_bytes.push_back(uint8_t(timeMs >> 24));
    put24(0); // stream id
    m_bytes.push_back(m_tagHeader);
    m_bytes.insert(m_bytes.end(), data, data + length);
    // Each tag is followed by its full size: 11 bytes of tag prefix plus the data. A packet of 100
    // bytes has a data size of 101 and so writes 112.
    put32(11 + dataSize);
}

bool FlvAudioWriter::save(const std::string& path) const {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(m_bytes.data()), std::streamsize(m_bytes.size()));
    return bool(file);
}

} // namespace testmedia
