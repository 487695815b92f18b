#pragma once

#include <cstdint>

// The built-in 16-pixel bitmap font: one glyph per byte value, each the advance width followed by
// 16 row masks from the bottom row up (bit n = column n from the left).
inline constexpr int kFontGlyphCount = 256;
inline constexpr int kFontWordsPerGlyph = 17;

extern const uint32_t glb_font_array[kFontGlyphCount * kFontWordsPerGlyph];
