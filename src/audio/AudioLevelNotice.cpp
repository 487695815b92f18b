/*
 * Packs measurements the convertor already holds into one notice, which the caller owns; nothing
 * is measured or sent here.
 */
#include "audio/AudioLevelNotice.h"

#include "Control/CommandCatalogue.h"
#include "audio/AudioFrameConvertor.h"

std::unique_ptr<AudioMixerUvMeterValueCmd> makeAudioLevelNotice(const AudioFrameConvertor& convertor, int sourceId,
                                                                int channels, bool mute, int overloadThreshold) {
    auto notice = std::make_unique<AudioMixerUvMeterValueCmd>();
    notice->peak0 = convertor.ChannelUvPeek(0);
    notice->peak1 = convertor.ChannelUvPeek(1);
    notice->level0 = convertor.ChannelUv(0);
    notice->level1 = convertor.ChannelUv(1);
    notice->sourceId = sourceId;
    notice->channels = channels;
    notice->mute = mute;
    // The threshold itself counts: with a threshold of 3, two clipped samples leave the flag off
    // and three set it.
    notice->overload0 = convertor.ChannelOvr(0) >= overloadThreshold;
    notice->overload1 = convertor.ChannelOvr(1) >= overloadThreshold;
    return notice;
}
