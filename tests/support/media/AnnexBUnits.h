/*
 * Looks for the 00 00 01 start codes and copies what lies between each one and the next, or the
 * stream's end; bytes ahead of the first code are dropped.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The NAL units of an Annex B stream, without their start codes.
inline std::vector<std::vector<uint8_t>> annexBUnits(const std::vector<uint8_t>& stream) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1)
            starts.push_back(i + 3);
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        // Zeros at the end are cut, since they are padding or the first byte of a four-byte start
        // code. In 00 00 00 01 67 42 00 00 00 01 68 the starts are 4 and 10, so the first end
        // moves from 7 to 6 and leaves 67 42.
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
        while (end > starts[k] && stream[end - 1] == 0)
            --end;
        units.emplace_back(stream.begin() + long(starts[k]), stream.begin() + long(end));
    }
    return units;
}
