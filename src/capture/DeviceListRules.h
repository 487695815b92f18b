#pragma once

#include "Control/DeviceNameInfo.h"

#include <vector>

// The rules every system device list follows, over the entries a back end found (one input each,
// in the order found):
// - an entry whose class or name contains "Blackmagic", "Decklink" or "DeckLink" is left out
//   (those cards have a back end of their own), and so is one with an empty class or name;
// - in a video list, the entries named "<prefix> - <input>" whose prefix holds both "Matrox" and
//   "MXO2" (one box seen as several devices) become one device named by the prefix, with one
//   input {class, name, prefix} per entry in the order found;
// - plain entries come first, in the order found, then those groups in byte order of prefix.
std::vector<DeviceNameInfo> ArrangeDeviceList(const std::vector<DeviceNameInfo>& found, bool videoList);
