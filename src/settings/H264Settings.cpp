/*
 * Maps the bit rate and encoder switches of a quality level onto items of its section, so each
 * getter parses the stored value anew and each setter replaces it.
 */
#include "settings/H264Settings.h"

namespace settings {

// The switch getters share this read, so they agree on false as the fallback.
bool H264Settings::BoolItem(const std::string& key) {
    return GetItemValue(key).ToBool(false);
}

int H264Settings::Video_bitrate() {
    return static_cast<int>(GetItemValue("video_bitrate").ToInt(0));
}

void H264Settings::Video_bitrate(const int& kbits) {
    SetItemValue("video_bitrate", XmlValue(kbits));
}

bool H264Settings::VBR() {
    return BoolItem("vbr");
}

void H264Settings::VBR(const bool& enabled) {
    SetItemValue("vbr", XmlValue(enabled));
}

bool H264Settings::HighProfile() {
    return BoolItem("high_profile");
}

void H264Settings::HighProfile(const bool& enabled) {
    SetItemValue("high_profile", XmlValue(enabled));
}

bool H264Settings::FastRC() {
    return BoolItem("fast_rc");
}

} // namespace settings
