#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The current pointer image: premultiplied 32-bit pixels (bytes B, G, R, A), rows top first, and
// the hot spot measured from its top-left corner. Empty (0 x 0) when there is none to draw.
struct CursorImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    std::vector<uint32_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    // Repacks `count` words of 0xAARRGGBB held in wider integers (as the X server hands them out);
    // the buffer is reused when it is large enough.
    void assign(int32_t w, int32_t h, int32_t hotSpotX, int32_t hotSpotY, const unsigned long* argb);
};
