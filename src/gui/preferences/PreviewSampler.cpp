/*
 * Picks a colour matrix and byte layout from the frame's format, checks the sizes, then reads one
 * source pixel per preview pixel and converts it straight into the output. A null layout stands
 * for V210, which has its own unpacking; the other formats share packedSample.
 */
#include "gui/preferences/PreviewSampler.h"

#include "Control/VideoFrame.h"
#include "ImageProcessing/YuvMatrix.h"

#include <cstddef>

namespace {

struct Sample {
    int y, u, v;
};

// Byte offsets of Y (even and odd pixel), U and V inside a two-pixel group of four bytes.
struct PackedLayout {
    int y0, y1, u, v;
};

constexpr PackedLayout kUyvy{1, 3, 0, 2};
constexpr PackedLayout kYuy2{0, 2, 1, 3};

Sample packedSample(const uint8_t* row, int x, const PackedLayout& layout) {
    // Both pixels of a pair share U and V: x = 5 reads the group at byte 8 and takes its second Y.
    const uint8_t* pair = row + size_t(x / 2) * 4;
    return {pair[x % 2 == 0 ? layout.y0 : layout.y1], pair[layout.u], pair[layout.v]};
}

// Six pixels in four little-endian words of three 10-bit samples each:
// Cb0 Y0 Cr0 | Y1 Cb2 Y2 | Cr2 Y3 Cb4 | Y4 Cr4 Y5. The samples are cut to 8 bits.
Sample v210Sample(const uint8_t* row, int x) {
    const uint8_t* group = row + size_t(x / 6) * 16;
    auto at = [group](int index) {
        const uint8_t* word = group + (index / 3) * 4;
        const uint32_t value =
            uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
        // Shifting right by 2 after the mask keeps the top 8 of 10 bits, so 940 becomes 235.
        return int((value >> (10 * (index % 3))) & 0x3FF) >> 2;
    };
    static constexpr int kLuma[6] = {1, 3, 5, 7, 9, 11};
    static constexpr int kBlue[3] = {0, 4, 8};
    static constexpr int kRed[3] = {2, 6, 10};
    // For x = 8 the group starts at byte 16 and pixel is 2: Y is sample 5, U sample 4 and V sample
    // 6.
    const int pixel = x % 6;
    return {at(kLuma[pixel]), at(kBlue[pixel / 2]), at(kRed[pixel / 2])};
}

} // namespace

bool SamplePreviewPicture(const VideoFrame& frame, int width, int height, std::vector<uint8_t>& bgra) {
    const YuvMatrix* matrix = nullptr;
    const PackedLayout* layout = nullptr;
    int64_t rowBytes = 0;
    switch (frame.format) {
    case VideoFrame::UYVY:
        matrix = &kBt601;
        layout = &kUyvy;
        rowBytes = int64_t(frame.width) * 2;
        break;
    case VideoFrame::HDYC:
        // HDYC has the byte order of UYVY and differs only in the matrix.
        matrix = &kBt709;
        layout = &kUyvy;
        rowBytes = int64_t(frame.width) * 2;
        break;
    case VideoFrame::YUVS422:
        matrix = &kBt601;
        layout = &kYuy2;
        rowBytes = int64_t(frame.width) * 2;
        break;
    case VideoFrame::V210:
        matrix = &kBt709;
        // Rounds up to whole 16-byte groups, so the division must come first: 1280 pixels need 214
        // groups, 3424 bytes.
        rowBytes = (int64_t(frame.width) + 5) / 6 * 16;
        break;
    default:
        return false;
    }
    // The last row needs only rowBytes, not a full bytesPerLine, so a buffer without padding after
    // its final row is accepted.
    if (width < 1 || height < 1 || frame.width < 2 || frame.height < 1 || !frame.data ||
        frame.bytesPerLine < rowBytes ||
        int64_t(frame.bytesPerLine) * (frame.height - 1) + rowBytes > int64_t(frame.length))
        return false;
    // Resized only after every check has passed, so a refused frame leaves the caller's last
    // picture intact.
    bgra.resize(size_t(width) * size_t(height) * 4);
    const auto* pixels = reinterpret_cast<const uint8_t*>(frame.data);
    uint8_t* out = bgra.data();
    for (int y = 0; y < height; ++y) {
        // Centre of the preview row in source rows, rounded down: from 1080 to 90 rows, y = 0
        // gives 6 and y = 89 gives 1074. The result stays below frame.height.
        const int64_t sourceY = (int64_t(2 * y + 1) * frame.height) / (2 * int64_t(height));
        const uint8_t* row = pixels + sourceY * frame.bytesPerLine;
        for (int x = 0; x < width; ++x, out += 4) {
            const int sourceX = int((int64_t(2 * x + 1) * frame.width) / (2 * int64_t(width)));
            const Sample s = layout ? packedSample(row, sourceX, *layout) : v210Sample(row, sourceX);
            YuvToRgbPlain<0>(s.y, s.u, s.v, *matrix, 256, out);
            out[3] = 255;
        }
    }
    return true;
}
