#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What ffprobe and ffmpeg make of a file: the stream entries the tests compare, every packet, and
// whether a full decode printed anything. `error` is set when a program is missing or failed.
struct FfprobeReport {
    struct Packet {
        int stream = -1;
        int64_t pts = 0;
        int64_t duration = 0; // in the stream's time base
        int64_t size = 0;
        int64_t pos = 0;
        bool key = false;
    };

    std::string error;
    // "codec_name", "time_base", "r_frame_rate", "nb_read_frames" of each stream, by stream index.
    std::vector<std::map<std::string, std::string>> streams;
    std::vector<Packet> packets;
    std::string decodeOutput; // of "ffmpeg -v error -i file -f null -"

    static FfprobeReport of(const std::string& path);
    // Empty when the file holds an h264 and an aac stream that decode without a word; else what is
    // wrong with it.
    static std::string playProblem(const std::string& path);
    std::vector<Packet> packetsOf(int stream) const;
};
