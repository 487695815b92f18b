/*
 * Holds the audio page's rules: a lookup of bitrates by rate and channel count, and a loop that
 * writes the channel count into the quality levels.
 */
#include "gui/preferences/AudioFormatRules.h"

#include "settings/QuorvinSettings.h"

#include <string>

namespace audioformat {

// The lists are function statics, so the returned reference stays valid and nothing is copied. For
// example, 22050 Hz with two channels gives 32, 40, 48 and 56.
const std::vector<int>& audioBitrateChoices(int rate, int channels) {
    static const std::vector<int> none;
    static const std::vector<int> mono11{12, 16, 18, 20};
    static const std::vector<int> stereo11{18, 20, 24, 32};
    static const std::vector<int> mono22{12, 16, 24, 32, 40, 48};
    static const std::vector<int> stereo22{32, 40, 48, 56};
    static const std::vector<int> mono44{32, 48, 56, 64, 80, 96, 112, 128};
    static const std::vector<int> stereo44{64, 80, 96, 112, 128, 160, 192, 224, 320};
    if (channels != 1 && channels != 2)
        return none;
    const bool mono = channels == 1;
    switch (rate) {
    case 11025:
        return mono ? mono11 : stereo11;
    case 22050:
        return mono ? mono22 : stereo22;
    case 44100:
    case 48000:
        return mono ? mono44 : stereo44;
    default:
        return none;
    }
}

void ApplyAudioChannels(settings::QuorvinSettings& root, int channels) {
    const int current = root.GetCurrentSettingsLevel();
    // With the custom level current, first equals last and the loop runs once. Otherwise it starts
    // at 0, whichever level is current, and the check below drops the multi-quality levels.
    const int first = current == settings::LEVEL_CUSTOM ? current : 0;
    const int last = current == settings::LEVEL_CUSTOM ? current : settings::LEVEL_GAME;
    for (int level = first; level <= last; ++level) {
        if (settings::QuorvinSettings::IsMultiQualityLevel(level))
            continue;
        root.GetGeneralLevel(level)->SetItemContentNoCustomize("audio_num_channels", std::to_string(channels));
    }
}

} // namespace audioformat
