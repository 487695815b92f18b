/*
 * Reads the mix's rate and channel count from the general settings level and falls back to the
 * defaults as a pair, not one by one.
 */
#include "audio/MixFormat.h"

#include "Control/DebugLog.h"
#include "Control/RootServices.h"
#include "settings/GeneralSettings.h"
#include "settings/QuorvinSettings.h"

MixFormat MixFormat::fromSettings(RootServices* root, const char* who) {
    MixFormat format;
    settings::QuorvinSettings* store = root ? root->settingsRoot() : nullptr;
    if (!store)
        return format;
    auto general = store->GetGeneralLevel();
    const int rate = int(general->GetItemValue("audio_samples_per_seconds").ToInt(0));
    const int channels = int(general->GetItemValue("audio_num_channels").ToInt(0));
    // A reading of 0 fails this check too, so 48000 Hz with 0 channels gives 44100 Hz stereo.
    if (!isUsable(rate, channels)) {
        DebugLog("%s: audio format %d Hz %d channels is out of range, using 44100 Hz stereo", who, rate, channels);
        return format;
    }
    format.rate = rate;
    format.channels = channels;
    return format;
}
