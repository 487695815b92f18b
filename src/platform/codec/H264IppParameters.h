#pragma once

#include "platform/codec/EncoderSettings.h"

// The parameter record of the library behind the H264IPP encoder path. Its encoder runs on the same
// libx264 configuration as the H264VSOFTS path, so the parameter files ("h264.par", "h264_hd.par")
// are written in the syntax of the encoder configuration files; the frame-rate code is the one
// figure the commanders read back from it.
struct h264ippEncoderParameters {
    EncoderSettings encoder;
    // 0: 30 fps, 1: 15, 2: 24, 3: 25, 6: 50, 7 and 8: 60.
    int frame_rate_code = 0;
};

// Fills the record with the library's defaults.
void h264ippInitByDefault(h264ippEncoderParameters* parameters);
// Reads a parameter file over the record: 0 when it was read, non-zero (and the record unchanged)
// when it cannot be. Lines that do not parse are logged and leave their values as they were.
int h264ippReadFromFile(const char* path, h264ippEncoderParameters* parameters);
