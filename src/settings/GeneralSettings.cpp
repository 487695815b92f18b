/*
 * Maps the named picture, audio and codec items of a quality level to numbers and back through the
 * item calls of the base class. No value is cached here, so a getter reflects the store at the
 * moment of the call. The frame rate alone changes scale on the way, and the picture size alone is
 * checked, by a separate pass meant to run once the items are loaded.
 */
#include "settings/GeneralSettings.h"

#include "Control/DebugLog.h"
#include "Control/Mutex.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <string>

namespace settings {

namespace {

// Truncated toward zero; a rate that does not fit is stored as 0 rather than overflowing.
int MilliFrames(double fps) {
    // 12.5 frames per second becomes 12500, which the getter divides back to 12.5.
    const double scaled = std::trunc(fps * 1000.0);
    // The range is tested on the double because converting one that does not fit an int is
    // undefined behaviour.
    if (!std::isfinite(scaled) || scaled > std::numeric_limits<int>::max() ||
        scaled < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(scaled);
}

} // namespace

int GeneralSettings::IntItem(const std::string& key) {
    return static_cast<int>(GetItemValue(key).ToInt(0));
}

double GeneralSettings::Frames_per_second() {
    return static_cast<double>(IntItem("frames_per_second")) / 1000.0;
}

void GeneralSettings::Frames_per_second(const double& fps) {
    SetItemContentNoCustomize("frames_per_second", XmlValue(MilliFrames(fps)).text());
}

int GeneralSettings::Widget_width() {
    return IntItem("widget_width");
}

void GeneralSettings::Widget_width(const int& width) {
    SetItemContentNoCustomize("widget_width", XmlValue(width).text());
}

int GeneralSettings::Widget_height() {
    return IntItem("widget_height");
}

void GeneralSettings::Widget_height(const int& height) {
    SetItemContentNoCustomize("widget_height", XmlValue(height).text());
}

int GeneralSettings::Aspect_ratio() {
    return IntItem("aspect_ratio");
}

int GeneralSettings::KeyFramesEvery() {
    return IntItem("keyFramesEvery");
}

void GeneralSettings::KeyFramesEvery(const int& frames) {
    SetItemValue("keyFramesEvery", XmlValue(frames));
}

int GeneralSettings::Audio_samples_per_seconds() {
    return IntItem("audio_samples_per_seconds");
}

void GeneralSettings::Audio_samples_per_seconds(const int& rate) {
    SetItemValue("audio_samples_per_seconds", XmlValue(rate));
}

int GeneralSettings::Audio_num_channels() {
    return IntItem("audio_num_channels");
}

void GeneralSettings::Audio_num_channels(const int& channels) {
    SetItemContentNoCustomize("audio_num_channels", XmlValue(channels).text());
}

int GeneralSettings::Audio_bits_per_sample() {
    return IntItem("audio_bits_per_sample");
}

int GeneralSettings::Audio_bitrate() {
    return IntItem("audio_bitrate");
}

int GeneralSettings::RtmpVideoCodec() {
    return IntItem("rtmp_video_codec");
}

int GeneralSettings::QualityOrCPU() {
    return IntItem("quality_or_cpu");
}

void GeneralSettings::iPhoneStream(const bool& enabled) {
    SetItemValue("iphone_stream", XmlValue(enabled));
}

bool GeneralSettings::RefuseUnusableSize(const std::optional<PictureSize>& shipped) {
    // Held from the first check to the last write, so no other holder of the lock sees one side
    // replaced and the other not yet.
    std::lock_guard<Mutex> lock(m_xmlmanager.mutex());
    bool refused = false;
    for (const char* key : {"widget_width", "widget_height"}) {
        std::string text;
        // The raw text is judged rather than the number, so the log can quote what the item holds.
        GetItemContent(text, key);
        if (EncodablePictureSide(text))
            continue;
        DebugLog("settings: %s \"%s\" in %s is not a whole number from %d to %d, which the encoders take",
                 key, text.substr(0, 40), fileName(), kLeastPictureSide, kGreatestPictureSide);
        // The loop goes on after a refusal, so two bad sides give two log lines.
        refused = true;
    }
    if (!refused)
        return false;
    if (!shipped) {
        DebugLog("settings: %s has no shipped picture size to use; its size is left as it is", fileName());
        // Still true, although nothing changed: the caller learns that the size is unusable.
        return true;
    }
    Widget_width(shipped->width);
    Widget_height(shipped->height);
    DebugLog("settings: %s takes its shipped picture size %dx%d", fileName(), shipped->width,
             shipped->height);
    return true;
}

} // namespace settings
