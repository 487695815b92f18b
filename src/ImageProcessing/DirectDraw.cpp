/*
 * Draws text, lines, rectangles and 32-bit pictures directly into pixel memory supplied by the
 * caller. Rectangles and blits first go through clip, which yields the visible part and the source
 * offset to skip, and then loop without further tests; text and lines test positions as they go.
 * blit takes the per-pixel blend as a function object, and fillRect builds one row and copies it
 * down. Text and lines assume rows packed at width times pixel size, while the others take a row
 * length in bytes.
 */
#include "ImageProcessing/DirectDraw.h"

#include "ImageProcessing/FontTable.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// Integer part of t / 255 for every product of two bytes.
inline int div255(int t) {
    // A bare t >> 8 would turn 255 * 255 into 254; here 65025 + 254 + 1 = 65280 gives 255, while t
    // = 254 still gives 0. Full alpha therefore reproduces a byte exactly.
    return (t + (t >> 8) + 1) >> 8;
}

// A rectangle clipped to a picture, and the source offset a blit skips.
struct Clip {
    int x, y, width, height, skipX, skipY;
    bool empty() const { return width <= 0 || height <= 0; }
};

// A negative origin moves into the skip: x = -10 with width 50 in a picture 100 wide gives x 0,
// width 40 and skipX 10. A rectangle entirely outside ends with a width or height of zero or less,
// which empty() reports.
Clip clip(int x, int y, int width, int height, int boundW, int boundH) {
    Clip c{x, y, std::min(width, boundW - x), std::min(height, boundH - y), 0, 0};
    if (x < 0) {
        c.width = std::min(width + x, boundW);
        c.skipX = -x;
        c.x = 0;
    }
    if (y < 0) {
        c.height = std::min(height + y, boundH);
        c.skipY = -y;
        c.y = 0;
    }
    return c;
}

// op receives the source pixel first and the destination pixel second, and is called for visible
// pixels only, so it needs no bounds check.
template <class PixelOp>
void blit(uint8_t* dst, int dstW, int dstH, int dstRowBytes, const uint8_t* src, int srcW, int srcH,
          int srcRowBytes, int x, int y, PixelOp op) {
    assert(dstW * 4 <= dstRowBytes && "Draw: DrawImage_32_32: dstW*4 <= dstRowBytes");
    assert(srcW * 4 <= srcRowBytes && "Draw: DrawImage_32_32: srcW*4 <= srcRowBytes");
    const Clip c = clip(x, y, srcW, srcH, dstW, dstH);
    if (c.empty() || !dst || !src) {
        return;
    }
    for (int r = 0; r < c.height; ++r) {
        const uint8_t* s = src + static_cast<long>(r + c.skipY) * srcRowBytes + 4L * c.skipX;
        uint8_t* d = dst + static_cast<long>(r + c.y) * dstRowBytes + 4L * c.x;
        for (int i = 0; i < c.width; ++i, s += 4, d += 4) {
            op(s, d);
        }
    }
}

template <int Bytes>
void fillRect(uint8_t* img, int imgW, int imgH, int imgRowBytes, int x, int y, int width, int height,
              const uint8_t (&pixel)[4]) {
    assert(imgW * Bytes <= imgRowBytes && "Draw: DrawImageFillColorRect: width*bytes <= imgRowBytes");
    const Clip c = clip(x, y, width, height, imgW, imgH);
    if (c.empty() || !img) {
        return;
    }
    uint8_t* first = img + static_cast<long>(c.y) * imgRowBytes + static_cast<long>(c.x) * Bytes;
    for (int i = 0; i < c.width; ++i) {
        std::memcpy(first + i * Bytes, pixel, Bytes);
    }
    for (int r = 1; r < c.height; ++r) {
        std::memcpy(first + static_cast<long>(r) * imgRowBytes, first, static_cast<size_t>(c.width) * Bytes);
    }
}

// Bytes 0 to 2 take the three low bytes of the word; a fourth pixel byte is left alone. The shift
// divides by 256, so a colour byte of 255 at alpha 255 is stored as 254.
inline void blendWord(uint8_t* p, uint32_t word) {
    const int a = static_cast<int>(word >> 24);
    for (int c = 0; c < 3; ++c) {
        const int colour = static_cast<int>((word >> (8 * c)) & 0xff);
        p[c] = static_cast<uint8_t>((p[c] * (255 - a) + colour * a) >> 8);
    }
}

} // namespace

void DrawTextDirect(uint8_t* img, int imgW, int imgH, int pxBytes, const char* text, int length, int x, int y,
                    uint32_t foreground, uint32_t background, uint8_t flip) {
    if (!img || !text || (pxBytes != 3 && pxBytes != 4)) {
        return;
    }
    if (length < 0) {
        length = static_cast<int>(std::strlen(text));
    }
    for (int n = 0; n < length; ++n) {
        // The cast keeps characters above 127 from indexing before the table where char is signed.
        const uint32_t* glyph = glb_font_array + static_cast<uint8_t>(text[n]) * kFontWordsPerGlyph;
        // A row mask has 32 bits, so a larger width would shift past its end.
        const int width = static_cast<int>(std::min<uint32_t>(glyph[0], 32));
        for (int k = 0; k < 16; ++k) {
            const int row = y + k;
            if (row < 0 || row >= imgH) {
                continue;
            }
            // Masks run from the bottom row up: unflipped, row y gets the bottom of the glyph;
            // flipped, 15 - k puts the top there.
            const uint32_t mask = glyph[1 + (flip ? 15 - k : k)];
            uint8_t* line = img + static_cast<long>(row) * imgW * pxBytes;
            for (int c = 0; c < width; ++c) {
                const int column = x + c;
                if (column < 0 || column >= imgW) {
                    continue;
                }
                blendWord(line + static_cast<long>(column) * pxBytes,
                          (mask >> c) & 1 ? foreground : background);
            }
        }
        // Clipped glyphs advance x as well, so text that starts left of the picture keeps its
        // spacing.
        x += width;
    }
}

void DrawImageLine32(uint8_t* img, int imgW, int imgH, int x0, int y0, int x1, int y1, uint32_t colour) {
    if (!img) {
        return;
    }
    const int dx = x1 - x0, dy = y1 - y0;
    // Walking the longer axis sets one pixel per step and leaves no gaps; equal lengths walk along
    // y.
    const bool alongX = std::abs(dx) > std::abs(dy);
    const int steps = alongX ? std::abs(dx) : std::abs(dy);
    if (steps == 0) {
        return;
    }
    // Walk from the end with the smaller walking coordinate; the far end is not drawn.
    const bool reverse = alongX ? dx < 0 : dy < 0;
    const int startX = reverse ? x1 : x0, startY = reverse ? y1 : y0;
    const int delta = alongX ? (reverse ? -dy : dy) : (reverse ? -dx : dx);
    // 16.16 slope: from (0, 0) to (4, 2) it is 32768, giving y 0, 0, 1, 1 for x 0 to 3. The 64-bit
    // type keeps large coordinates from overflowing in the shift.
    const int64_t step = (static_cast<int64_t>(delta) << 16) / steps;
    int64_t other = static_cast<int64_t>(alongX ? startY : startX) << 16;
    for (int i = 0; i < steps; ++i, other += step) {
        const int o = static_cast<int>(other >> 16);
        const int px = alongX ? startX + i : o, py = alongX ? o : startY + i;
        if (px < 0 || px >= imgW || py < 0 || py >= imgH) {
            continue;
        }
        uint8_t* p = img + (static_cast<long>(py) * imgW + px) * 4;
        p[0] = static_cast<uint8_t>(colour);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour >> 16);
    }
}

void DrawImageColorRect(uint8_t* img, int imgW, int imgH, int imgRowBytes, int depth, int x, int y, int width,
                        int height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    const int bytes = depth + 3;
    assert(imgW * bytes <= imgRowBytes && "Draw: DrawImageColorRect: imgW*bytes <= imgRowBytes");
    const Clip c = clip(x, y, width, height, imgW, imgH);
    if (c.empty() || !img || (depth != 0 && depth != 1)) {
        return;
    }
    const int keep = 255 - alpha;
    // The colour's share is computed once per rectangle. The sum of both shares cannot pass 255,
    // because keep + alpha is 255. Alpha 128 with blue 200 contributes 100; an old value of 50
    // contributes 24, giving 124.
    const int colour[3] = {div255(blue * alpha), div255(green * alpha), div255(red * alpha)};
    for (int r = 0; r < c.height; ++r) {
        uint8_t* p = img + static_cast<long>(r + c.y) * imgRowBytes + static_cast<long>(c.x) * bytes;
        for (int i = 0; i < c.width; ++i, p += bytes) {
            for (int ch = 0; ch < 3; ++ch) {
                p[ch] = static_cast<uint8_t>(div255(p[ch] * keep) + colour[ch]);
            }
        }
    }
}

void DrawImageFillColorRect24(uint8_t* img, int imgW, int imgH, int imgRowBytes, int x, int y, int width,
                              int height, uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t pixel[4] = {blue, green, red, 0};
    fillRect<3>(img, imgW, imgH, imgRowBytes, x, y, width, height, pixel);
}

void DrawImageFillColorRect32(uint8_t* img, int imgW, int imgH, int imgRowBytes, int x, int y, int width,
                              int height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    // The alpha byte is stored as given, not used for blending.
    const uint8_t pixel[4] = {blue, green, red, alpha};
    fillRect<4>(img, imgW, imgH, imgRowBytes, x, y, width, height, pixel);
}

void DrawImage_32_32(uint8_t* dst, int dstW, int dstH, int dstRowBytes, const uint8_t* src, int srcW,
                     int srcH, int srcRowBytes, int x, int y) {
    blit(dst, dstW, dstH, dstRowBytes, src, srcW, srcH, srcRowBytes, x, y, [](const uint8_t* s, uint8_t* d) {
        const int a = s[3];
        for (int c = 0; c < 3; ++c) {
            // Both products are summed before the single division, so equal source and destination
            // bytes stay unchanged at any alpha. The destination's own alpha byte is kept.
            d[c] = static_cast<uint8_t>(div255(d[c] * (255 - a) + s[c] * a));
        }
    });
}

void DrawImage_32_32premult(uint8_t* dst, int dstW, int dstH, int dstRowBytes, const uint8_t* src, int srcW,
                            int srcH, int srcRowBytes, int x, int y) {
    blit(dst, dstW, dstH, dstRowBytes, src, srcW, srcH, srcRowBytes, x, y, [](const uint8_t* s, uint8_t* d) {
        const int a = s[3];
        for (int c = 0; c < 3; ++c) {
            // The source colour already contains its alpha. The cap handles a colour larger than
            // its alpha permits: destination 200 at alpha 128 leaves 99, and adding 180 makes 279.
            d[c] = static_cast<uint8_t>(std::min(255, div255(d[c] * (255 - a)) + s[c]));
        }
    });
}

void DrawImage_32_32_copy(uint8_t* dst, int dstW, int dstH, int dstRowBytes, const uint8_t* src, int srcW,
                          int srcH, int srcRowBytes, int x, int y) {
    assert(dstW * 4 <= dstRowBytes && "Draw: DrawImage_32_32_copy: dstW*4 <= dstRowBytes");
    assert(srcW * 4 <= srcRowBytes && "Draw: DrawImage_32_32_copy: srcW*4 <= srcRowBytes");
    const Clip c = clip(x, y, srcW, srcH, dstW, dstH);
    if (c.empty() || !dst || !src) {
        return;
    }
    // Rows are copied with their alpha bytes; the source and destination areas must not overlap.
    for (int r = 0; r < c.height; ++r) {
        std::memcpy(dst + static_cast<long>(r + c.y) * dstRowBytes + 4L * c.x,
                    src + static_cast<long>(r + c.skipY) * srcRowBytes + 4L * c.skipX, 4L * c.width);
    }
}
