#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pictures made and decoded by the ffmpeg program at test time, so that a test compares the capture
// layer's decoding with FFmpeg's own. Each call runs ffmpeg in a private temporary folder; an empty
// answer means ffmpeg is missing or failed, and `error` says which.
namespace FfmpegStill {

// One motion-JPEG picture of a test pattern, `width` x `height`, with the given chroma sampling
// ("yuvj422p", "yuvj420p", "yuvj444p", "gray").
std::vector<uint8_t> jpeg(int width, int height, const std::string& pixelFormat, std::string& error);

// Two seconds of NTSC DV (60 frames of 120000 bytes) of a test pattern, as a camcorder sends them.
std::vector<uint8_t> ntscDv(std::string& error);

// ffmpeg's decode of `encoded` (in the container `inputFormat`: "mjpeg", "dv") into raw
// `pixelFormat` bytes, every picture one after the other. `scalerFlags` (-sws_flags) choose how
// ffmpeg converts to that layout; empty for its defaults.
std::vector<uint8_t> decode(const std::vector<uint8_t>& encoded, const std::string& pixelFormat, std::string& error,
                            const std::string& inputFormat = "mjpeg", const std::string& scalerFlags = "");

} // namespace FfmpegStill
