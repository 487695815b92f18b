/*
 * Has ffmpeg write a short clip to disk and parses it back into tags held in memory. The shorter
 * make() fills in defaults for the longer one, which hands the finished file to readFlv();
 * lastTimestamp() and bytes() then sum up the tags, giving 0 when there are none.
 */
#include "FlvFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

bool FlvFixture::make(const std::string& folder, double seconds) {
    return make(folder, seconds, "320x240", "");
}

bool FlvFixture::make(const std::string& folder, double seconds, const std::string& size,
                      const std::string& videoBitrate) {
    m_path = folder + "/fixture.flv";
    const std::string rate = videoBitrate.empty() ? "" : " -b:v " + videoBitrate;
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + size +
        ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t " + std::to_string(seconds) +
        " -c:v libx264 -preset veryfast -bf 0 -g 50 -pix_fmt yuv420p -profile:v baseline" + rate +
        " -c:a aac -b:a 64k -ac 2 -f flv '" + m_path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        m_error = "cannot run ffmpeg: install the Debian package ffmpeg";
        return false;
    }
    std::string output;
    char line[512];
    // Reads to the end before pclose(), as ffmpeg would block on a full pipe; 2>&1 brings its
    // complaints into this text.
    while (std::fgets(line, sizeof line, pipe))
        output += line;
    const int status = ::pclose(pipe);
    if (status != 0) {
        m_error =
            "ffmpeg failed to make the H.264 + AAC fixture (install the Debian package ffmpeg): " + output;
        return false;
    }
    return readFlv(m_path, m_tags, m_error);
}

bool FlvFixture::readFlv(const std::string& path, std::vector<FlvTag>& tags, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < 13 || data[0] != 'F' || data[1] != 'L' || data[2] != 'V') {
        error = "not an FLV file: " + path;
        return false;
    }
    // The header's own length is big-endian in bytes 5 to 8, and a 4-byte previous tag size
    // follows the header: a length of 9 puts the first tag at 13.
    size_t at = (size_t(data[5]) << 24 | size_t(data[6]) << 16 | size_t(data[7]) << 8 | data[8]) + 4;
    tags.clear();
    while (at + 11 <= data.size()) {
        const int type = data[at] & 0x1F;
        const size_t size = size_t(data[at + 1]) << 16 | size_t(data[at + 2]) << 8 | data[at + 3];
        // Byte 7 of the tag header is the top byte of the time, above bytes 4 to 6.
        const int64_t timestamp = int64_t(data[at + 7]) << 24 | int64_t(data[at + 4]) << 16 |
                                  int64_t(data[at + 5]) << 8 | data[at + 6];
        // A tag cut short by the end of the file is dropped; the tags before it are kept.
        if (at + 11 + size > data.size())
            break;
        if (type == 8 || type == 9)
            tags.push_back(
                {type, timestamp,
                 std::vector<uint8_t>(data.begin() + long(at + 11), data.begin() + long(at + 11 + size))});
        at += 11 + size + 4;
    }
    return true;
}

int64_t FlvFixture::lastTimestamp() const {
    int64_t last = 0;
    for (const FlvTag& tag : m_tags)
        last = std::max(last, tag.timestamp);
    return last;
}

int64_t FlvFixture::bytes() const {
    int64_t total = 0;
    for (const FlvTag& tag : m_tags)
        total += int64_t(tag.body.size());
    return total;
}
