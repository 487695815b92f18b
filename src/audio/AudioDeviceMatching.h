#pragma once

#include "Control/AudioDeviceEntry.h"
#include "Control/CaptureDeviceInfo.h"

#include <string>
#include <vector>

// How the audio grabber picks inputs out of its lists: by device type, by key (the second text) and
// as the audio that goes with the selected video capture device. Plain functions of the lists, for
// the GUI thread that owns them.
namespace AudioDeviceMatching {

// Index of the first entry of the type; 0 when none has it (for a list that is not empty), -1 for an
// empty list.
int getNumByType(const std::vector<AudioDeviceEntry>& list, int type);
// Index of the first entry whose key is `id` ("110" stands for the first entry of type 110); 0 when
// none matches, -1 for an empty list.
int getNumByID(const std::vector<AudioDeviceEntry>& list, const std::string& id);
// Whether the input belongs to the capture device: same device path, the input's name containing
// the device's, or one of the known pairs of names that differ.
bool isDevicesIdentical(const AudioDeviceEntry& device, const CaptureDeviceInfo& info);
// The input to use as the capture device's audio: the first that belongs to it, else the last
// built-in microphone, else the system's default input (`defaultInputName`), else the last built-in
// line input, else 0; -1 only for an empty list.
int getNumByVideoDev(const std::vector<AudioDeviceEntry>& list, const CaptureDeviceInfo& info,
                     const std::string& defaultInputName);

} // namespace AudioDeviceMatching
