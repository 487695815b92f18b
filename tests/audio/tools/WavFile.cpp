/*
 * Reads a RIFF WAVE file into a sample format, rate, channel count and raw sample bytes, and
 * writes such bytes back under a 44-byte PCM header. The small helpers build little-endian values
 * byte by byte, so the host's byte order doesn't matter. Writing converts nothing: the data must
 * already hold 16-bit samples.
 */
#include "WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

} // namespace

bool WavFile::read(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened yields no bytes and so ends in the RIFF error below.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        error = path + ": not a RIFF WAVE file";
        return false;
    }
    int tag = 0, bits = 0;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint8_t* chunk = file.data() + at;
        const size_t size = le32(chunk + 4);
        // A chunk that claims more bytes than the file has ends the scan; what was found before it
        // is kept.
        if (at + 8 + size > file.size())
            break;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            tag = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = int(le32(chunk + 12));
            bits = le16(chunk + 22);
            // The extensible tag only says that the real one opens the sub-format field, 24 bytes
            // into the chunk body.
            if (tag == 0xFFFE && size >= 40)
                tag = le16(chunk + 8 + 24); // the sub-format's first two bytes
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data.assign(chunk + 8, chunk + 8 + size);
        }
        // Chunks are padded to even length: a 5-byte body advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (tag == 3 && bits == 32)
        format = SampleFormat::Float32Le;
    else if (tag == 1 && bits == 8)
        format = SampleFormat::Unsigned8;
    else if (tag == 1 && bits == 16)
        format = SampleFormat::Int16Le;
    else if (tag == 1 && bits == 24)
        format = SampleFormat::Int24Le;
    else if (tag == 1 && bits == 32)
        format = SampleFormat::Int32Le;
    if (format == SampleFormat::Invalid || channels <= 0 || rate <= 0) {
        error =
            path + ": format tag " + std::to_string(tag) + " with " + std::to_string(bits) + " bits not read";
        return false;
    }
    return true;
}

bool WavFile::writeInt16(const std::string& path) const {
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes, hence 36 and not 44: 1764 data bytes give 1800.
    put32(out, uint32_t(36 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);
    put16(out, uint16_t(channels));
    put32(out, uint32_t(rate));
    // Bytes per second, at 2 bytes a sample: 44100 Hz stereo gives 176400.
    put32(out, uint32_t(rate * channels * 2));
    put16(out, uint16_t(channels * 2));
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}
