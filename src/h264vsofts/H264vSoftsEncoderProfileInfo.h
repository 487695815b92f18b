#pragma once

#include <cstdint>
#include <vector>

// One stream of an H.264 encoder: what the commander configures, then what the encoder learns of
// the stream while it runs (its parameter sets, whether it was announced, its time checks).
struct H264vSoftsEncoderProfileInfo {
    int32_t bitrate = 0; // kbit/s
    int32_t width = 0;
    int32_t height = 0;
    int32_t speedI = 2;
    int32_t speedP = 2;
    int32_t maxBitrate = 0; // kbit/s
    int32_t profileIdc = 77;
    int32_t levelIdc = -1; // -1: keep the configured level
    int32_t profileId = 0; // settings::SettingsLevelType
    bool isMainProfile = false;
    int32_t index = 0; // position in the level's profile list

    std::vector<uint8_t> sps;
    std::vector<uint8_t> pps;
    bool avccSent = false;
    int64_t firstInputTime = 0; // 100-ns units
    bool firstInputTimeSet = false;
    int64_t lastOutputTime = 0; // 100-ns units
    bool lastOutputTimeSet = false;
    bool dropSeen = false;
    bool repeatSeen = false;
};
