#pragma once

#include "Control/CaptureDeviceInfo.h"
#include "settings/GeneralSettings.h"
#include "settings/GlobalSettings.h"
#include "settings/SettingsHandler.h"

#include <vector>

namespace settings {
class QuorvinSettings;
}

// The settings questions that need the running tree. Each device question is a command executed
// through the root on the caller's thread and answered by the camera stage; when nobody answers,
// the command's start values stand: 0 x 0, 1000 over 30000, an empty description, no audio.

// The one settings root; the first call builds the root commander.
settings::QuorvinSettings* GetSettings();
void GetCaptureDeviceList(std::vector<CaptureDeviceInfo>& list);
void GetSettingDeviceResolution(long& width, long& height);
// The rate of the frames that reach the camera stage, in frames per second (30 when nobody answers).
double GetSettingDeviceFps();
void GetSettingDeviceInfo(CaptureDeviceInfo& info);
bool SettingDeviceAudioPresent(CaptureDeviceInfo& info);

// Give every profile of a multi-quality level one audio sample rate for the broadcast (the level's
// own, else the highest profile's), keeping each old rate beside it; and put the old rates back.
void MultiQualityPrepareForStart(settings::QuorvinSettings* root);
void MultiQualityRestoreAfterStop(settings::QuorvinSettings* root);
