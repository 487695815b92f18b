#pragma once

#include "Commanders/TextureBase.h"

// A texture in the graphics driver: power-of-two storage, the picture in its top-left part,
// updated in place; 32-bit pictures go through a pixel-unpack buffer when the driver has them.
// Made and used with the renderer's context current.
class TextureGl : public TextureBase {
public:
    ~TextureGl() override { TextureGl::Delete(); }

    void Delete() override;
    bool Create(int width, int height, int bitsPerPixel) override;
    void NewImage(const uint8_t* pixels) override;

    // The GL texture name, or -1.
    int name() const { return m_name; }

private:
    int m_name = -1;
    int m_unpackBuffer = -1;
    long m_unpackSize = 0;
};
