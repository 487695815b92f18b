#pragma once

#include <algorithm>
#include <cstdint>

// The resize loop shared by every filter kernel: 16.16 positions, taps held inside the region,
// a region smaller than the filter sampled with the nearest kernel.
namespace resize {

struct Region {
    const uint8_t* base; // first byte of the region's top-left pixel
    int rowBytes, width, height;
};

struct Target {
    uint8_t* base;
    int width, height, rowBytes;
};

// Positions of the output pixels along one axis; the step may be given (the chroma planes of the
// 4:2:0 kernels use the luma steps).
inline int32_t StepFor(int regionSize, int taps, int dstSize) {
    return static_cast<int32_t>((static_cast<int64_t>(regionSize - (taps - 1)) << 16) / dstSize);
}

template <int Bytes> void NearestRegion(const Region& r, const Target& t) {
    const int32_t stepX = StepFor(r.width, 1, t.width), stepY = StepFor(r.height, 1, t.height);
    for (int i = 0; i < t.height; ++i) {
        const uint8_t* s = r.base + static_cast<long>((static_cast<int64_t>(i) * stepY) >> 16) * r.rowBytes;
        uint8_t* d = t.base + static_cast<long>(i) * t.rowBytes;
        int64_t px = 0;
        for (int j = 0; j < t.width; ++j, px += stepX, d += Bytes) {
            const uint8_t* p = s + (px >> 16) * Bytes;
            for (int c = 0; c < Bytes; ++c) {
                d[c] = p[c];
            }
        }
    }
}

// Sample: a policy with run<Filter>(rows, columnOffsets, fx, fy, destination pixel) and
// runUnclamped<Filter>(rows, regionWidth, stepX, count, fy, destination row), which answers how many
// of the row's first pixels it has written.
template <class Filter, class Sample, int Bytes>
void FilterRegion(const Region& r, const Target& t, int32_t stepX = 0, int32_t stepY = 0) {
    constexpr int T = Filter::taps;
    if (t.width <= 0 || t.height <= 0 || r.width <= 0 || r.height <= 0) {
        return;
    }
    if (r.width < T || r.height < T) {
        NearestRegion<Bytes>(r, t);
        return;
    }
    stepX = stepX ? stepX : StepFor(r.width, T, t.width);
    stepY = stepY ? stepY : StepFor(r.height, T, t.height);
    const uint8_t* rows[T];
    int columns[T];
    for (int i = 0; i < t.height; ++i) {
        const int64_t py = static_cast<int64_t>(i) * stepY;
        const int y0 = static_cast<int>(py >> 16), fy = static_cast<int>((py >> 8) & 255);
        for (int k = 0; k < T; ++k) {
            rows[k] = r.base + static_cast<long>(std::min(y0 + k, r.height - 1)) * r.rowBytes;
        }
        uint8_t* d = t.base + static_cast<long>(i) * t.rowBytes;
        // The policy may take a leading run of pixels whose taps need no clamping in one go.
        const int leading = Sample::template runUnclamped<Filter>(rows, r.width, stepX, t.width, fy, d);
        d += static_cast<long>(leading) * Bytes;
        int64_t px = static_cast<int64_t>(leading) * stepX;
        for (int j = leading; j < t.width; ++j, px += stepX, d += Bytes) {
            const int x0 = static_cast<int>(px >> 16), fx = static_cast<int>((px >> 8) & 255);
            for (int k = 0; k < T; ++k) {
                columns[k] = std::min(x0 + k, r.width - 1) * Bytes;
            }
            Sample::template run<Filter>(rows, columns, fx, fy, d);
        }
    }
}

// Scalar sampling of the first Written channels of each pixel.
template <int Written> struct ScalarSample {
    template <class Filter> static int runUnclamped(const uint8_t* const*, int, int32_t, int, int, uint8_t*) {
        return 0;
    }

    template <class Filter>
    static void run(const uint8_t* const* rows, const int* columns, int fx, int fy, uint8_t* d) {
        constexpr int T = Filter::taps;
        for (int c = 0; c < Written; ++c) {
            int p[T][T];
            for (int r = 0; r < T; ++r) {
                for (int k = 0; k < T; ++k) {
                    p[r][k] = rows[r][columns[k] + c];
                }
            }
            const int v = Filter::apply(p, fx, fy);
            d[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
};

} // namespace resize
