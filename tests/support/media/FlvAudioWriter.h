#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes an audio-only FLV file, one tag per packet, so that ffmpeg can read back what a coder
// made. The tag header byte carries the sound format (1 ADPCM, 6 Nellymoser, ...), the rate code
// (0 5.5, 1 11, 2 22, 3 44 kHz), 16-bit samples and mono or stereo.
namespace testmedia {

class FlvAudioWriter {
public:
    FlvAudioWriter(int soundFormat, int sampleRate, int channels);

    void addPacket(const uint8_t* data, size_t length, uint32_t timeMs);
    // False when the file could not be written.
    bool save(const std::string& path) const;

private:
    void put24(uint32_t value);
    void put32(uint32_t value);

    uint8_t m_tagHeader;
    std::vector<uint8_t> m_bytes;
};

} // namespace testmedia
