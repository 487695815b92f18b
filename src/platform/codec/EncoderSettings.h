#pragma once

#include <array>
#include <string>
#include <string_view>

// One H.264 stream of a multistream encoder beyond the base stream.
struct EncoderLayerSettings {
    int kbps = 0;
    int max_kbps = 0;
    int frame_width = 0;
    int frame_height = 0;
    int speed_i = 2;
    int speed_p = 2;
    int profile_idc = 77;
    int level_idc = -1; // -1: the level the encoder chooses
};

// The settings of one H.264 encoder, named after the keys of the encoder configuration files
// ("rc.kbps" is rc_kbps). The values are those of a fresh encoder until a file or the caller
// changes them.
struct EncoderSettings {
    static constexpr int kMaxLayers = 6;

    int rc_kbps = 1000;
    int rc_max_kbps = 1300;
    int rc_qp_min = 10;
    int rc_qp_max = 51;
    int profile_idc = 77; // 66 baseline, 77 main, 100 high
    int level_idc = 31;
    int speed_i = 2; // x264's preset order: 0 ultrafast ... 2 veryfast ... 9 placebo
    int speed_p = 2;
    int gop_keyframes = 60;
    int gop_idr_period = 1;
    int gop_num_units = 1500;
    int gop_time_scale = 90000; // two units per frame: frame rate = time_scale / (2 * num_units)
    int mt_disable = 0;
    int mt_num_threads = 0; // 0: as many as the encoder likes
    int input_width = 0;
    int input_height = 0;
    int input_colorspace = 0; // 0: planar 4:2:0
    int frame_width = 0;      // the base stream's size; 0: the input's
    int frame_height = 0;
    int svc_multistream_mode = 0;
    int svc_num_layers = 0;
    std::array<EncoderLayerSettings, kMaxLayers> svc_layer{};
};

// Reads encoder configuration text into `settings`, one setting per line: an optional leading
// "-", the key, "=" or blanks, and an integer value; "//", "#" and ";" cut the rest of a line. The
// files are the user's to edit, so nothing in them is trusted: an unknown key or a value that is not
// a number is logged with its line and skipped, a number out of range is clamped with a log line.
// `source` names the text in those lines.
void ApplyEncoderSettingsText(std::string_view text, const std::string& source, EncoderSettings& settings);

// The same for a file; false, with nothing changed, when the file cannot be read.
bool ReadEncoderSettingsFile(const std::string& path, EncoderSettings& settings);
