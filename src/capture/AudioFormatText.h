#pragma once

#include <cstdint>
#include <string>

// The log texts of an audio input's format, in the words of the audio callbacks' format id and
// flags (DeviceHandle.h), and the unique id of an input found by the name the system shows.

// The four characters of a format code, most significant byte first; a zero byte ends the text.
std::string AudioQtFormatToStr(uint32_t format);
// The names of the set flags, each followed by a space, in this order: bit 0 "Float ", 1 "Be ",
// 2 "Int ", 3 "Pack ", 4 "AlignHight ", 5 "NonInterl ", 6 "NonMixable ", 31 "AllClear ".
std::string AudioQtFlagsToStr(uint32_t flags);
// The PulseAudio source name (its unique id) of the last input described exactly `name`; empty
// when there is none or the server does not answer.
std::string GetAudioChannelUidByDeviceNameQTKit(const std::string& name);
