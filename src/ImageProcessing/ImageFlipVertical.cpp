/*
 * Mirrors a picture top to bottom in its own buffer by exchanging row k with row height - 1 - k
 * for the upper half of the rows, so no second buffer is needed.
 */
#include "ImageProcessing/ImageFlipVertical.h"

#include <cstring>

void ImageFlipVertical(uint8_t* buffer, int rowLength, int height) {
    if (!buffer || rowLength <= 0) {
        return;
    }
    const int words = rowLength / 4;
    for (int k = 0; k < height / 2; ++k) {
        uint8_t* a = buffer + static_cast<long>(k) * rowLength;
        uint8_t* b = buffer + static_cast<long>(height - 1 - k) * rowLength;
        // The bulk moves as 32-bit words; a row length need not be a multiple of 4.
        for (int i = 0; i < words; ++i) {
            // memcpy reads the words at any alignment without breaking aliasing rules.
            uint32_t wa, wb;
            std::memcpy(&wa, a + 4 * i, 4);
            std::memcpy(&wb, b + 4 * i, 4);
            std::memcpy(a + 4 * i, &wb, 4);
            std::memcpy(b + 4 * i, &wa, 4);
        }
        for (int i = 4 * words; i < rowLength; ++i) {
            const uint8_t t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
}
