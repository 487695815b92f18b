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
    // The target rate in bit/s; 0: the encoder settings' rc.kbps. The encoder runs at
    // bitrate / 1000 kbit/s.
    int bitrate = 0;
    // The distance between key frames minus one; -1: the encoder settings' gop.keyframes.
    int key_frame_interval_minus_one = -1;
    // Coding tools of the high profile (the encoder follows profile_idc for both).
    bool transform_8x8 = false;
    bool cabac = true;
    // Rate-control tuning kept as given (the fast set is 0, 33, 33, 33); the libx264
    // configuration runs without look-ahead whatever it holds.
    int rate_control[4] = {1, 50, 50, 50};
};

// The frames per second of a frame-rate code: 1 15, 2 24, 3 25, 6 50, 7 and 8 60, above 8 0 (none),
// any other 30.
int h264ippFramesPerSecond(int frameRateCode);

// Fills the record with the library's defaults.
void h264ippInitByDefault(h264ippEncoderParameters* parameters);
// Reads a parameter file over the record: 0 when it was read, non-zero (and the record unchanged)
// when it cannot be. Lines that do not parse are logged and leave their values as they were.
int h264ippReadFromFile(const char* path, h264ippEncoderParameters* parameters);
