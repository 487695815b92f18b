/*
 * Runs ffmpeg and ffprobe through the shell and moves bytes between pipes, files and vectors. The
 * functions share no state; a RawVideo object owns one ffmpeg process from construction to
 * destruction. A failed run or read shows only as an empty or false result, so callers have to
 * check what they got.
 */
#include "MediaTools.h"

#include <array>
#include <fstream>

namespace mediatools {

std::string missingTools() {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0 ||
        std::system("ffprobe -version >/dev/null 2>&1") != 0)
        return "ffmpeg and ffprobe are needed: install the Debian package ffmpeg";
    return {};
}

std::string run(const std::string& command, bool withErrors) {
    // The redirection is appended last, so in a command list such as a && b it applies to b alone.
    const std::string full = command + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 4096> buffer{};
    size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), got);
    pclose(pipe);
    return out;
}

RawVideo::RawVideo(const std::string& lavfiGraph, int width, int height, int frames)
    : m_size(size_t(width) * height * 3 / 2) {
    const std::string command = "ffmpeg -v error -f lavfi -i \"" + lavfiGraph + "\" -frames:v " +
                                std::to_string(frames) + " -pix_fmt yuv420p -f rawvideo -";
    m_pipe = popen(command.c_str(), "r");
}

RawVideo::~RawVideo() {
    if (m_pipe)
        pclose(m_pipe);
}

bool RawVideo::next(std::vector<uint8_t>& picture) {
    picture.resize(m_size);
    // A short read at the end of the stream gives false, with picture already resized to a full
    // frame: 115200 bytes at 320x240.
    return m_pipe && fread(picture.data(), 1, m_size, m_pipe) == m_size;
}

bool writeAdts(const std::string& path, const std::vector<std::vector<uint8_t>>& frames, int sampleRate,
               int channels) {
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                24000, 22050, 16000, 12000, 11025, 8000};
    // Index 4, 44100 Hz, also stands for a rate the table lacks.
    int index = 4;
    for (int i = 0; i < 12; ++i) {
        if (rates[i] == sampleRate)
            index = i;
    }
    std::ofstream out(path, std::ios::binary);
    for (const std::vector<uint8_t>& frame : frames) {
        // The ADTS length counts its own 7 header bytes and is split over three of them: 372 bytes
        // of AAC give 379, stored as 0, 47 and 3.
        const size_t length = frame.size() + 7;
        const uint8_t header[7] = {0xFF,
                                   0xF1,
                                   uint8_t((1 << 6) | (index << 2) | (channels >> 2)),
                                   uint8_t(((channels & 3) << 6) | (length >> 11)),
                                   uint8_t(length >> 3),
                                   uint8_t(((length & 7) << 5) | 0x1F),
                                   0xFC};
        out.write(reinterpret_cast<const char*>(header), 7);
        out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    }
    return bool(out);
}

std::vector<int16_t> decodeAudio(const std::string& path, int channels) {
    const std::string bytes =
        run("ffmpeg -v error -i '" + path + "' -f s16le -ac " + std::to_string(channels) + " -");
    std::vector<int16_t> samples(bytes.size() / 2);
    // Joined from low and high byte, so the byte order of the host does not matter; an odd last
    // byte is dropped.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
    return samples;
}

} // namespace mediatools
