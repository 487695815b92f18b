#pragma once

#include <vector>

namespace settings {
class QuorvinSettings;
}

// The audio page's tables apart from any widget: the bitrates offered for a sampling rate and a
// channel count, and the spreading of the channel count over the quality levels.
namespace audioformat {

// The rates the sampling-rate list offers on a single level, in list order.
constexpr int kOfferedRates[] = {22050, 44100, 48000};

// The bitrates in kbit/s, ascending, for 11025, 22050, 44100 or 48000 Hz and one or two channels;
// empty for any other pair.
const std::vector<int>& audioBitrateChoices(int rate, int channels);

// Writes the channel count, without marking, into level 10 alone when it is current, else into
// every single level 0 to 4 and 9.
void ApplyAudioChannels(settings::QuorvinSettings& root, int channels);

} // namespace audioformat
