#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What a stream's sequence parameter set says of it: the profile, constraint flags and level it is
// coded for and the picture size it holds (the coded size less its cropping).
struct AvcSequenceInfo {
    int profile = 0;     // profile_idc
    int constraints = 0; // the byte of constraint_set0..5 flags
    int level = 0;       // level_idc
    int width = 0;
    int height = 0;

    // The RFC 6381 name of the stream, "avc1." and the three bytes in hex: "avc1.640033".
    std::string CodecsLabel() const;

    // Reads an SPS NAL unit (header byte first, no start code, emulation prevention bytes in place);
    // nothing when it is not one or ends before its frame cropping.
    static std::optional<AvcSequenceInfo> FromSps(const uint8_t* sps, size_t size);
    // Reads the first SPS of an AVC decoder configuration record.
    static std::optional<AvcSequenceInfo> FromAvcc(const uint8_t* avcc, size_t size);
};
