#pragma once

#include "Commanders/TextureBase.h"

#include <cstdint>
#include <vector>

// A texture of the software renderers: the picture as width x height 32-bit pixels, not padded
// (extents 1 x 1). 24-bit pictures are expanded on load; other depths are not loaded.
class TextureSoftware : public TextureBase {
public:
    ~TextureSoftware() override { TextureSoftware::Delete(); }

    void Delete() override;
    bool Create(int width, int height, int bitsPerPixel) override;
    void NewImage(const uint8_t* pixels) override;

    const uint8_t* pixels() const { return m_pixels.data(); }
    int rowBytes() const { return m_width * 4; }

private:
    std::vector<uint8_t> m_pixels;
};
