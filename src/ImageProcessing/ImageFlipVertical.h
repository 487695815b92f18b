#pragma once

#include <cstdint>

// Turns a picture upside down in place: rows of rowLength bytes (also the stride) are exchanged
// pairwise; an odd height leaves the middle row in place.
void ImageFlipVertical(uint8_t* buffer, int rowLength, int height);
