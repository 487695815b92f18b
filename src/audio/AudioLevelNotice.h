#pragma once

#include <memory>

class AudioFrameConvertor;
class AudioMixerUvMeterValueCmd;

// The level notice of one metered stream for the windows: peak hold and level of channels 0 and 1 as
// the convertor measured its last frame, and an overload flag per channel once that channel clipped
// at least `overloadThreshold` samples. `channels` and `mute` are the frame's before conversion.
std::unique_ptr<AudioMixerUvMeterValueCmd> makeAudioLevelNotice(const AudioFrameConvertor& convertor, int sourceId,
                                                                int channels, bool mute, int overloadThreshold);
