#pragma once

#include <cstdint>
#include <vector>

class VideoFrame;

// Takes a card's packed 4:2:2 picture (UYVY, HDYC, YUY2 order, V210) straight to a small preview:
// one source pixel at the centre of each preview pixel, converted to 32-bit BGRA with opaque alpha,
// rows in the frame's own order. The preview never sees more than a few thousand pixels, so
// converting the whole picture first would cost a hundred times as much.
//
// False, the buffer untouched, for other formats, a size below 1 x 1 or a buffer shorter than the
// frame's rows; the caller converts those frames whole or drops them.
bool SamplePreviewPicture(const VideoFrame& frame, int width, int height, std::vector<uint8_t>& bgra);
