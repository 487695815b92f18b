// Plain members of RGB to packed 4:2:2 (rounded luma and chroma).
#include "ImageProcessing/ColordepthConvert.h"

#include "ImageProcessing/PackedLayout.h"

namespace {

// The weights add up to 220, so black gives 16 and white gives (220 * 255 + 128) >> 8 = 219, plus
// 16 = 235; the cast cannot wrap.
inline uint8_t packedLuma(int r, int g, int b) {
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// Rows carry no padding on either side: width * PixelBytes bytes in, width * 2 bytes out. With an
// odd width the last pixel is not converted and its two output bytes keep their old content.
template <int PixelBytes>
void rgbToPacked(const uint8_t* src, int width, int height, uint8_t* dst, const PackedLayout& l) {
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * width * PixelBytes;
        uint8_t* d = dst + static_cast<long>(row) * width * 2;
        for (int k = 0; k < width / 2; ++k, s += 2 * PixelBytes, d += 4) {
            const uint8_t* p1 = s + PixelBytes;
            const int ra = (s[2] + p1[2]) >> 1;
            const int ga = (s[1] + p1[1]) >> 1;
            const int ba = (s[0] + p1[0]) >> 1;
            d[l.y0] = packedLuma(s[2], s[1], s[0]);
            d[l.y1] = packedLuma(p1[2], p1[1], p1[0]);
            // Both weight sets sum to zero, so grey gives 128. The sum can be negative and the
            // shift must then round down: full yellow gives -28432 >> 8 = -112, hence U = 16.
            d[l.u] = static_cast<uint8_t>(((112 * ba - 74 * ga - 38 * ra + 128) >> 8) + 128);
            d[l.v] = static_cast<uint8_t>(((112 * ra - 94 * ga - 18 * ba + 128) >> 8) + 128);
        }
    }
}

} // namespace

void ColordepthConvert_32_uyvy(const uint8_t* src, int width, int height, uint8_t* dst) {
    rgbToPacked<4>(src, width, height, dst, kUyvyLayout);
}

void ColordepthConvert_24_uyvy(const uint8_t* src, int width, int height, uint8_t* dst) {
    rgbToPacked<3>(src, width, height, dst, kUyvyLayout);
}

void ColordepthConvert_32_yuyv(const uint8_t* src, int width, int height, uint8_t* dst) {
    rgbToPacked<4>(src, width, height, dst, kYuy2Layout);
}

void ColordepthConvert_24_yuyv(const uint8_t* src, int width, int height, uint8_t* dst) {
    rgbToPacked<3>(src, width, height, dst, kYuy2Layout);
}
