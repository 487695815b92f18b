/*
 * Gives a configuration window a capture card with fixed answers, so it can be filled without
 * hardware. The numbers tie the answers together: the active inputs 2 and 10 are entries of the
 * video and audio lists, and the current format is an entry of the format list. Calls that change
 * something are accepted but store nothing, so the next query returns the same state.
 */
#pragma once

#include "gui/preferences/DeviceConfigCard.h"

#include "gui/preferences/NamedMediaType.h"

#include <memory>

inline std::shared_ptr<MediaTypeBase> galleryMediaType(const char* format, const char* name) {
    return std::make_shared<NamedMediaType>(format, name);
}

// The gallery's capture card: SDI, HDMI (active) and component video, embedded (active) and analog
// audio; it answers and does nothing.
class GalleryCard : public DeviceConfigCard {
public:
    std::string GetName() override { return "Simulated Card"; }
    std::string deviceName() override { return "Simulated Card"; }
    void GetVideoInputs(std::vector<SVideoInputInfo>& inputs) override {
        inputs = {{1, "SDI", SVideoInputInfo::SDI}, {2, "HDMI", SVideoInputInfo::HDMI},
                  {3, "Component", SVideoInputInfo::Component}};
    }
    // Reports success for any number, yet GetActiveVideoInput() goes on answering 2.
    bool ActivateVideoInput(int64_t) override { return true; }
    int64_t GetActiveVideoInput() override { return 2; }
    void GetAudioInputs(std::vector<SAudioInputInfo>& inputs) override {
        inputs = {{10, "Embedded", SAudioInputInfo::Embedded}, {11, "Analog", SAudioInputInfo::Analog}};
    }
    bool ActivateAudioInput(int64_t) override { return true; }
    int64_t GetActiveAudioInput() override { return 10; }
    // The input number is ignored, so each input offers the same three formats.
    void GetVideoInputMediaTypes(int64_t, Types& types) override { types = m_types; }
    // Returns the very object that is in the list, here 1920x1080p 25.00fps in UYVY, so it matches
    // by pointer as well as by content. The list must keep at least two entries.
    std::shared_ptr<MediaTypeBase> GetMediaType() override { return m_types[1]; }
    void SetMediaType(const std::shared_ptr<MediaTypeBase>&) override {}
    void StartMonitoring() override {}
    void StopMonitoring() override {}
    void RenderAudioToSpeakers(bool) override {}
    void EnableAudioGrabbing() override {}
    void DisableAudioGrabbing() override {}
    void GetSDIChannels(int& left, int& right) override {
        left = 1;
        right = 2;
    }
    void SetSDIChannels(int, int) override {}

private:
    Types m_types = {galleryMediaType("UYVY", "1280x720p 50.00fps"), galleryMediaType("UYVY", "1920x1080p 25.00fps"),
                     galleryMediaType("V210", "1920x1080p 25.00fps")};
};
