#pragma once

#include "recording/FileWriterStream.h"

#include <cstdint>
#include <vector>

// The video stream of a recording (stream type 1): picture size and the AVC decoder configuration
// record, kept whole whatever its length, for the container's sample description.
class FileWriterStreamVideo : public FileWriterStream {
public:
    FileWriterStreamVideo();

    void InitVideo(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Stores a copy of the record; a null or empty one stores nothing. The picture size of the
    // record's SPS, when it can be read, replaces the one given to InitVideo.
    void SetAvcc(const uint8_t* bytes, int size);
    const uint8_t* Avcc() const { return m_avcc.empty() ? nullptr : m_avcc.data(); }
    int AvccSize() const { return int(m_avcc.size()); }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_avcc;
};
