#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The ffmpeg and ffprobe programs the read-back tests use, and the files they read.
namespace mediatools {

// Empty when ffmpeg and ffprobe can be run, else what to install.
std::string missingTools();
// Runs a shell command and answers its standard output (standard error too with `withErrors`).
std::string run(const std::string& command, bool withErrors = false);

// Planar 4:2:0 pictures made by ffmpeg, read one at a time.
class RawVideo {
public:
    RawVideo(const std::string& lavfiGraph, int width, int height, int frames);
    ~RawVideo();
    RawVideo(const RawVideo&) = delete;
    RawVideo& operator=(const RawVideo&) = delete;
    bool next(std::vector<uint8_t>& picture);

private:
    FILE* m_pipe = nullptr;
    size_t m_size = 0;
};

// An ADTS file of raw AAC LC frames.
bool writeAdts(const std::string& path, const std::vector<std::vector<uint8_t>>& frames, int sampleRate,
               int channels);
// Decodes any audio file to interleaved 16-bit samples.
std::vector<int16_t> decodeAudio(const std::string& path, int channels);

} // namespace mediatools
