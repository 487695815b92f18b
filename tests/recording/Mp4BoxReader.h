#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Reads the box structure of an MP4 file for the tests, without loading the media data.
class Mp4BoxReader {
public:
    struct Box {
        std::string type;
        int64_t offset = 0; // of the box header
        int64_t size = 0;   // of the whole box
        int header = 8;     // 8, or 16 with a 64-bit size
        int64_t payload() const { return offset + header; }
    };

    explicit Mp4BoxReader(const std::string& path);
    bool ok() const { return bool(m_in); }

    // The boxes that follow one another from `from` up to `end` (the file's end when -1).
    std::vector<Box> children(int64_t from, int64_t end = -1);
    std::vector<Box> topLevel() { return children(0); }
    // A box by path, such as "moov/trak#1/mdia/minf/stbl/stts" (#n: the n-th of that type, from 0).
    // Sample descriptions are entered past their fixed fields ("stsd/avc1/avcC"). Type "" when absent.
    Box find(const std::string& path);

    // The picture size the first track names: its header's width and height, then its sample
    // description's; empty without them.
    std::vector<int> videoSizes();

    std::vector<uint8_t> bytes(int64_t offset, size_t count);
    uint32_t u32(int64_t offset);
    uint64_t u64(int64_t offset);
    uint16_t u16(int64_t offset);
    uint8_t u8(int64_t offset);
    int64_t fileSize() const { return m_size; }

private:
    std::ifstream m_in;
    int64_t m_size = 0;
};
