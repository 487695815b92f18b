#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The byte layouts and figures the encoders announce their streams with.

// The AVC decoder configuration record of one SPS and one PPS: 11 + S + P bytes, 4-byte NAL
// lengths, no extension bytes whatever the profile.
std::vector<uint8_t> AvcDecoderConfigurationRecord(const uint8_t* sps, int spsSize, const uint8_t* pps,
                                                   int ppsSize);

// A measured rate in kbit/s: bytes x 8 / milliseconds, truncated; 0 for an empty window.
int32_t BitrateKbps(int64_t bytes, double windowMs);
