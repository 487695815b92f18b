#pragma once

// Byte offsets of the four samples of one packed 4:2:2 group (two pixels).
struct PackedLayout {
    int u, y0, v, y1;
};

inline constexpr PackedLayout kUyvyLayout{0, 1, 2, 3};
inline constexpr PackedLayout kYuy2Layout{1, 0, 3, 2};
