/*
 * Finds boxes in an MP4 file by seeking from one box header to the next, so media data is skipped.
 * The number readers take big-endian values through bytes(), children() lists neighbouring boxes
 * with them, and find() narrows the range one path part at a time. All of them move the same
 * stream, so one reader can't serve two threads at once.
 */
#include "recording/Mp4BoxReader.h"

#include <sstream>

// If the file can't be opened the size becomes -1, and children() then finds no boxes.
Mp4BoxReader::Mp4BoxReader(const std::string& path) : m_in(path, std::ios::binary) {
    m_in.seekg(0, std::ios::end);
    m_size = int64_t(m_in.tellg());
}

std::vector<uint8_t> Mp4BoxReader::bytes(int64_t offset, size_t count) {
    std::vector<uint8_t> out(count);
    // A read past the end leaves the stream failed; without the reset, later reads would fail too.
    m_in.clear();
    m_in.seekg(offset);
    m_in.read(reinterpret_cast<char*>(out.data()), std::streamsize(count));
    out.resize(size_t(m_in.gcount()));
    return out;
}

uint8_t Mp4BoxReader::u8(int64_t offset) {
    std::vector<uint8_t> b = bytes(offset, 1);
    return b.empty() ? 0 : b[0];
}

uint16_t Mp4BoxReader::u16(int64_t offset) {
    std::vector<uint8_t> b = bytes(offset, 2);
    // The bytes 0x01 0x40 give 320; a value cut off by the file's end reads as 0.
    return b.size() < 2 ? 0 : uint16_t(b[0] << 8 | b[1]);
}

uint32_t Mp4BoxReader::u32(int64_t offset) {
    std::vector<uint8_t> b = bytes(offset, 4);
    return b.size() < 4 ? 0 : uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

uint64_t Mp4BoxReader::u64(int64_t offset) {
    return uint64_t(u32(offset)) << 32 | u32(offset + 4);
}

std::vector<Mp4BoxReader::Box> Mp4BoxReader::children(int64_t from, int64_t end) {
    if (end < 0)
        end = m_size;
    std::vector<Box> boxes;
    for (int64_t at = from; at + 8 <= end;) {
        Box box;
        box.offset = at;
        box.size = u32(at);
        std::vector<uint8_t> type = bytes(at + 4, 4);
        box.type.assign(type.begin(), type.end());
        // Size 1 means that the real size follows the type as 64 bits, which makes the header 16
        // bytes long.
        if (box.size == 1) {
            box.size = int64_t(u64(at + 8));
            box.header = 16;
        }
        // Also stops at size 0, which would otherwise keep the loop on the same box forever.
        if (box.size < box.header)
            break;
        boxes.push_back(box);
        at += box.size;
    }
    return boxes;
}

Mp4BoxReader::Box Mp4BoxReader::find(const std::string& path) {
    int64_t from = 0, end = m_size;
    std::string parentType;
    Box found;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        std::string type = part;
        int wanted = 0;
        if (size_t hash = part.find('#'); hash != std::string::npos) {
            type = part.substr(0, hash);
            wanted = std::stoi(part.substr(hash + 1));
        }
        // Fixed fields before the children of full boxes and sample entries.
        if (parentType == "stsd" || parentType == "dref")
            from += 8;
        else if (parentType == "avc1")
            from += 78;
        else if (parentType == "mp4a")
            from += 28;
        // Reset for each part, so that a missing child returns an empty type and not its parent.
        found = Box{};
        for (const Box& box : children(from, end)) {
            // Only boxes of the right type lower the counter: for "trak#1" the first trak takes it
            // from 1 to 0 and the second matches.
            if (box.type == type && wanted-- == 0) {
                found = box;
                break;
            }
        }
        if (found.type.empty())
            return found;
        from = found.payload();
        end = found.offset + found.size;
        parentType = type;
    }
    return found;
}

std::vector<int> Mp4BoxReader::videoSizes() {
    const Box header = find("moov/trak#0/tkhd");
    const Box entry = find("moov/trak#0/mdia/minf/stbl/stsd/avc1");
    if (header.type.empty() || entry.type.empty())
        return {};
    // tkhd: width and height (16.16) end the box in both versions; avc1: after 24 bytes of fields.
    const int64_t size = header.payload() + (u8(header.payload()) == 1 ? 88 : 76);
    // The shift drops the 16 fraction bits: 0x01400000 becomes 320.
    return {int(u32(size) >> 16), int(u32(size + 4) >> 16), u16(entry.payload() + 24),
            u16(entry.payload() + 26)};
}
