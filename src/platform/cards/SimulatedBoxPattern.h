#pragma once

#include <cstdint>

// The picture a simulated streaming box encodes as frame `index`: smooth gradients with a bright
// square that moves four pixels a frame, as planar 4:2:0 of `width` x `height` (both even) into
// `planes` (width * height * 3 / 2 bytes).
inline void FillSimulatedBoxPicture(int64_t index, int width, int height, uint8_t* planes) {
    uint8_t* y = planes;
    uint8_t* u = planes + width * height;
    uint8_t* v = u + (width / 2) * (height / 2);
    const int square = height / 4;
    const int left = int((index * 4) % (width - square > 0 ? width - square : 1));
    const int top = height / 3;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const bool inSquare = c >= left && c < left + square && r >= top && r < top + square;
            y[r * width + c] = inSquare ? 235 : uint8_t(32 + (c * 128) / width + (r * 64) / height);
        }
    for (int r = 0; r < height / 2; ++r)
        for (int c = 0; c < width / 2; ++c) {
            u[r * (width / 2) + c] = uint8_t(96 + (c * 64) / (width / 2));
            v[r * (width / 2) + c] = uint8_t(160 - (r * 64) / (height / 2));
        }
}
