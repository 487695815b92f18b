#pragma once

#include "platform/videocapture/PictureDecoder.h"

#include <cstdint>
#include <vector>

// Turns one motion-JPEG picture from a camera into a layout the capture pipeline takes: 4:2:2 and
// 4:4:4 pictures into packed YUYV, 4:2:0 pictures into planar 4:2:0, grey pictures into YUYV with
// neutral chroma. JPEG samples use the full 0..255 range; they are mapped to the studio range the
// pipeline's YUV layouts carry (luma 16..235, chroma 16..240).
//
// One thread uses a decoder at a time (the camera's poll thread). A damaged picture, one of another
// size than negotiated or of a sampling outside the list above, gives false; the caller drops it.
class MjpegDecoder {
public:
    enum class Layout { Yuyv, Planar420 };
    struct Output {
        const uint8_t* data = nullptr;
        int size = 0;
        int bytesPerRow = 0; // of the first plane
        Layout layout = Layout::Yuyv;
    };

    MjpegDecoder();

    bool isOpen() const { return m_decoder.isOpen(); }
    // Decodes `size` bytes into the decoder's own buffer; `output` stays valid until the next call.
    bool decode(const uint8_t* data, int size, int width, int height, Output& output);

    // Full range to studio range, as the decoder maps every sample.
    static uint8_t studioLuma(uint8_t fullRange);
    static uint8_t studioChroma(uint8_t fullRange);

private:
    bool pack(const AVFrame& frame, int width, int height, Output& output);

    PictureDecoder m_decoder;
    std::vector<uint8_t> m_output; // reused from picture to picture
    uint8_t m_luma[256];
    uint8_t m_chroma[256];
};
