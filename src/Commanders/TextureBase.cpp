/*
 * Records a picture's size and depth and derives the padded storage from them: 640x480 is padded
 * to 1024x512, with extents 0.625 and 0.9375.
 */
#include "Commanders/TextureBase.h"

#include "Control/DebugLog.h"

namespace {

int powerOfTwoAtLeast(int size) {
    int padded = 1;
    // The cap stops the doubling before int overflows. Sizes below 1 give 1, so the extents never
    // divide by zero.
    while (padded < size && padded < (1 << 30))
        padded *= 2;
    return padded;
}

} // namespace

bool TextureBase::Create(int width, int height, int bitsPerPixel) {
    m_width = width;
    m_height = height;
    m_bits = bitsPerPixel;
    m_paddedWidth = powerOfTwoAtLeast(width);
    m_paddedHeight = powerOfTwoAtLeast(height);
    m_extentX = float(width) / float(m_paddedWidth);
    m_extentY = float(height) / float(m_paddedHeight);
    if (m_detailedLog)
        DebugLog("TextureBase: Create texture %dx%d (%dx%d)", width, height, m_paddedWidth, m_paddedHeight);
    return true;
}
