/*
 * Turns a format code and its flag bits into log text, and finds a PulseAudio source's name by its
 * description.
 */
#include "capture/AudioFormatText.h"

#include "platform/audiodevices/PulseConnection.h"

std::string AudioQtFormatToStr(uint32_t format) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Shifts of 24, 16, 8 and 0 take the bytes from the top down: 0x6C70636D gives "lpcm".
        const char c = char((format >> shift) & 0xff);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

std::string AudioQtFlagsToStr(uint32_t flags) {
    static constexpr struct {
        int bit;
        const char* name;
    } kNames[] = {{0, "Float "},      {1, "Be "},        {2, "Int "},         {3, "Pack "},
                  {4, "AlignHight "}, {5, "NonInterl "}, {6, "NonMixable "}, {31, "AllClear "}};
    std::string text;
    for (const auto& flag : kNames) {
        // The one is unsigned so that the shift by 31 is well defined. Flags 0x5 give "Float Int
        // ".
        if (flags & (uint32_t(1) << flag.bit))
            text += flag.name;
    }
    return text;
}

std::string GetAudioChannelUidByDeviceNameQTKit(const std::string& name) {
    std::string uid;
    const auto sources = PulseConnection::instance().listSources();
    if (!sources || name.empty())
        return uid;
    for (const PulseSourceInfo& source : *sources) {
        if (source.description == name && !source.name.empty())
            uid = source.name;
    }
    return uid;
}
