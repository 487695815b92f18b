/*
 * Holds a picture in plain memory as 32-bit pixels. Create fixes the buffer's size, and NewImage
 * fills it by copying or expanding.
 */
#include "Commanders/TextureSoftware.h"

#include "ImageProcessing/ColordepthConvert.h"

#include <cstring>

void TextureSoftware::Delete() {
    // Clearing alone would keep the capacity allocated.
    m_pixels.clear();
    m_pixels.shrink_to_fit();
}

bool TextureSoftware::Create(int width, int height, int bitsPerPixel) {
    TextureBase::Create(width, height, bitsPerPixel);
    m_paddedWidth = width;
    m_paddedHeight = height;
    m_extentX = 1;
    m_extentY = 1;
    // A size of zero or less leaves the buffer empty, which makes NewImage return early.
    m_pixels.assign(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4, 0);
    return true;
}

void TextureSoftware::NewImage(const uint8_t* pixels) {
    if (!pixels || m_pixels.empty())
        return;
    if (m_bits == 32)
        std::memcpy(m_pixels.data(), pixels, m_pixels.size());
    else if (m_bits == 24)
        ColordepthConvert_24_32(pixels, m_width, m_height, m_pixels.data());
}
