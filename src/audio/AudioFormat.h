#pragma once

#include "Control/SampleFormat.h"

// Names and widths of the PCM sample formats, for buffer sizes and log lines. Pure functions.

// "8bit Unsigned" … "32bit Float Be" for 0 to 9, "Invalid (Max)" for 10, "Invalid" otherwise.
const char* AudioFormatString(SampleFormat format);
// Bits per sample: 8, 16, 24 or 32; 32 also for Invalid (10), 0 for any other value.
int AudioFormatBits(SampleFormat format);
// The signed little-endian format of a width (8 gives unsigned 8-bit); Invalid for other widths.
SampleFormat AudioFormatByBitsGeneric(int bits);

// True for the ten formats a converter exists for.
inline bool AudioFormatIsValid(SampleFormat format) {
    return int(format) >= 0 && int(format) <= 9;
}
// Bytes of one sample of a valid format; 0 for any other value.
inline int AudioFormatBytes(SampleFormat format) {
    return AudioFormatIsValid(format) ? AudioFormatBits(format) / 8 : 0;
}
