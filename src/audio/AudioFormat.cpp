/*
 * Maps sample format values to names and bit widths, and widths back to formats, through a fixed
 * table and switches.
 */
#include "audio/AudioFormat.h"

const char* AudioFormatString(SampleFormat format) {
    static const char* const kNames[] = {"8bit Unsigned",  "8bit Signed",    "16bit Le",     "16bit Be",
                                         "24bit Le",       "24bit Be",       "32bit Le",     "32bit Be",
                                         "32bit Float Le", "32bit Float Be", "Invalid (Max)"};
    const int value = int(format);
    // The enum may hold a value outside its named range, so the index is checked before the table
    // is read.
    if (value < 0 || value > 10)
        return "Invalid";
    return kNames[value];
}

int AudioFormatBits(SampleFormat format) {
    switch (int(format)) {
    case 0:
    case 1:
        return 8;
    case 2:
    case 3:
        return 16;
    case 4:
    case 5:
        return 24;
    case 6:
    case 7:
    case 8:
    case 9:
    // The invalid marker has a width here, yet AudioFormatBytes returns 0 for it because it checks
    // validity first.
    case 10:
        return 32;
    default:
        return 0;
    }
}

SampleFormat AudioFormatByBitsGeneric(int bits) {
    switch (bits) {
    case 8:
        return SampleFormat::Unsigned8;
    case 16:
        return SampleFormat::Int16Le;
    case 24:
        return SampleFormat::Int24Le;
    case 32:
        return SampleFormat::Int32Le;
    default:
        return SampleFormat::Invalid;
    }
}
