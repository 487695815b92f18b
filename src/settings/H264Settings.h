#pragma once

#include "settings/SettingsBase.h"
#include "settings/SharedText.h"

namespace settings {

// Section "h264" of a quality-level file: bit rate and encoder switches. Every setter here is a
// customizing write.
class H264Settings : public SettingsBase {
public:
    ~H264Settings() override = default;

    int Video_bitrate();
    void Video_bitrate(const int& kbits);
    bool VBR();
    void VBR(const bool& enabled);
    bool HighProfile();
    void HighProfile(const bool& enabled);
    bool FastRC();

    // Run-time names of this level's stream and current recording chunk, set by its output chain and
    // recorder at every start and read by the chunk conversion; empty at first, never saved.
    SharedText streamName;
    SharedText chunkName;

private:
    bool BoolItem(const std::string& key);
};

} // namespace settings
