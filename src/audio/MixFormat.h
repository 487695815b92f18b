#pragma once

class RootServices;

// The rate and channel count the mix is made and played in: the current quality level's
// "audio_samples_per_seconds" and "audio_num_channels". Values outside 8000 to 192000 Hz or 1 to 8
// channels (a damaged or hand-edited level) give 44100 Hz stereo with one log line naming `who`.
struct MixFormat {
    static constexpr int kMinRate = 8000;
    static constexpr int kMaxRate = 192000;
    static constexpr int kMaxChannels = 8;

    int rate = 44100;
    int channels = 2;

    static MixFormat fromSettings(RootServices* root, const char* who);
    static bool isUsable(int rate, int channels) {
        return rate >= kMinRate && rate <= kMaxRate && channels >= 1 && channels <= kMaxChannels;
    }
};
