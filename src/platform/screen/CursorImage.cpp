/*
 * Narrows the wide words of a pointer image to 32-bit pixels; a null source or non-positive side
 * leaves no pixels.
 */
#include "platform/screen/CursorImage.h"

#include <cstddef>

void CursorImage::assign(int32_t w, int32_t h, int32_t hotSpotX, int32_t hotSpotY, const unsigned long* argb) {
    width = w > 0 && argb ? w : 0;
    height = h > 0 && argb ? h : 0;
    hotX = hotSpotX;
    hotY = hotSpotY;
    const size_t count = size_t(width) * size_t(height);
    pixels.resize(count);
    for (size_t i = 0; i < count; ++i)
        pixels[i] = uint32_t(argb[i]);
}
