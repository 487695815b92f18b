#pragma once

#include "platform/videocapture/PictureDecoder.h"

#include <cstdint>
#include <vector>

// Decodes one DV frame (NTSC or PAL) into a 32-bit picture with bytes in the order B, G, R, A
// (alpha 255), rows of width x 4 bytes. The YUV to RGB step is ours (BT.601, studio range), with
// the chroma of 4:1:1 and 4:2:0 pictures interpolated across the pixels it covers. The picture is
// reused from frame to frame; no allocation once the size is known.
//
// One thread uses a decoder at a time. A damaged frame gives false.
class DvDecoder {
public:
    DvDecoder();

    bool isOpen() const { return m_decoder.isOpen(); }
    bool decode(const uint8_t* data, int size);

    const uint8_t* picture() const { return m_picture.data(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerRow() const { return m_width * 4; }

private:
    bool convert(const AVFrame& frame);

    PictureDecoder m_decoder;
    std::vector<uint8_t> m_picture;
    std::vector<uint8_t> m_rowU; // one row of chroma at full width
    std::vector<uint8_t> m_rowV;
    int m_width = 0;
    int m_height = 0;
};
