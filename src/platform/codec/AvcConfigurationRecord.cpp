/*
 * Serialises one SPS and one PPS, passed without start codes, into the record that MP4-style
 * containers carry for H.264, or gives an empty vector when a size is out of range.
 */
#include "platform/codec/AvcConfigurationRecord.h"

#include <cstddef>

std::vector<uint8_t> AvcDecoderConfigurationRecord(const uint8_t* sps, int spsSize, const uint8_t* pps,
                                                   int ppsSize) {
    if (!sps || !pps || spsSize < 4 || ppsSize < 1 || spsSize > 0xFFFF || ppsSize > 0xFFFF)
        return {};
    std::vector<uint8_t> record;
    record.reserve(size_t(11 + spsSize + ppsSize));
    record.push_back(1);
    // Profile, constraint flags and level are copied from behind the SPS header byte, hence the
    // minimum of 4 bytes.
    record.push_back(sps[1]);
    record.push_back(sps[2]);
    record.push_back(sps[3]);
    record.push_back(0xFF);
    record.push_back(0xE1);
    record.push_back(uint8_t(spsSize >> 8));
    record.push_back(uint8_t(spsSize));
    record.insert(record.end(), sps, sps + spsSize);
    record.push_back(1);
    record.push_back(uint8_t(ppsSize >> 8));
    record.push_back(uint8_t(ppsSize));
    record.insert(record.end(), pps, pps + ppsSize);
    return record;
}
