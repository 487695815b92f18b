#include "platform/codec/H264IppParameters.h"

#include <string>

void h264ippInitByDefault(h264ippEncoderParameters* parameters) {
    if (parameters)
        *parameters = h264ippEncoderParameters{};
}

int h264ippReadFromFile(const char* path, h264ippEncoderParameters* parameters) {
    if (!path || !parameters)
        return 1;
    return ReadEncoderSettingsFile(path, parameters->encoder) ? 0 : 1;
}
