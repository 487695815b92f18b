/*
 * Maps a frame-rate code to frames per second and fills the encoder record from its member
 * defaults or from a file, which reaches only the nested encoder settings and leaves the other
 * fields alone.
 */
#include "platform/codec/H264IppParameters.h"

#include <string>

int h264ippFramesPerSecond(int code) {
    switch (code) {
    case 1:
        return 15;
    case 2:
        return 24;
    case 3:
        return 25;
    case 6:
        return 50;
    case 7:
    case 8:
        return 60;
    default:
        // Codes 0, 4, 5 and negative ones give 30; 9 and up give 0, so check before dividing.
        return code > 8 ? 0 : 30;
    }
}

void h264ippInitByDefault(h264ippEncoderParameters* parameters) {
    if (parameters)
        *parameters = h264ippEncoderParameters{};
}

int h264ippReadFromFile(const char* path, h264ippEncoderParameters* parameters) {
    if (!path || !parameters)
        return 1;
    return ReadEncoderSettingsFile(path, parameters->encoder) ? 0 : 1;
}
