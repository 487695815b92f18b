#pragma once

#include <cstdint>
#include <vector>

// The AVC decoder configuration record of one SPS and one PPS: 11 + S + P bytes, 4-byte NAL
// lengths, no extension bytes whatever the profile.
std::vector<uint8_t> AvcDecoderConfigurationRecord(const uint8_t* sps, int spsSize, const uint8_t* pps,
                                                   int ppsSize);
