#pragma once

#include "settings/LevelPictureSize.h"
#include "settings/SettingsBase.h"

#include <optional>

namespace settings {

// Section "general" of a quality-level file: picture size, frame rate, audio format, key-frame
// interval and codec choices. Getters use the creating read (a missing item is added empty and
// reads 0 or false); setters are plain writes unless marked customizing.
class GeneralSettings : public SettingsBase {
public:
    ~GeneralSettings() override = default;

    // Stored as frames per 1000 seconds.
    double Frames_per_second();
    void Frames_per_second(const double& fps);
    int Widget_width();
    void Widget_width(const int& width);
    int Widget_height();
    void Widget_height(const int& height);
    int Aspect_ratio();
    int KeyFramesEvery();
    void KeyFramesEvery(const int& frames); // customizing
    int Audio_samples_per_seconds();
    void Audio_samples_per_seconds(const int& rate); // customizing
    int Audio_num_channels();
    void Audio_num_channels(const int& channels);
    int Audio_bits_per_sample();
    int Audio_bitrate();
    int RtmpVideoCodec();
    int QualityOrCPU();
    void iPhoneStream(const bool& enabled); // customizing

    // At load: a picture size with a side no encoder takes (see LevelPictureSize.h) is refused with
    // a log line naming the item and the file, and the level takes `shipped`, both sides, so the
    // picture keeps the level's proportions. Without a shipped size the items stay as they are,
    // which is logged too. Answers whether a side was refused.
    bool RefuseUnusableSize(const std::optional<PictureSize>& shipped);

protected:
    int IntItem(const std::string& key);
};

} // namespace settings
