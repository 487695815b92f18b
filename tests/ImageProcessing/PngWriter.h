#pragma once

#include <cstdint>
#include <string>

// Writes a 32-bit B, G, R, X picture as an opaque RGB PNG file, for pictures people review.
bool WritePng(const std::string& path, const uint8_t* bgrx, int width, int height, int stride);
