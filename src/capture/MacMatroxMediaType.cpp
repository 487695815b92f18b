/*
 * Turns an input name into a capture mode by cutting out the text between the separator and the
 * pixel format and looking it up in a constant table. SetInputName finishes its checks before the
 * first assignment, which is what keeps a rejected name from changing anything. On success it
 * stores the whole name with offsets into it, and the two name getters cut their texts from that.
 */
#include "capture/MacMatroxMediaType.h"

#include "Control/VideoFrame.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct Mode {
    const char* name;
    // The rate counts whole frames, also for interlaced modes named by their field rate: "1080i
    // 50" holds 1000 and 25000, which is 25 frames per second.
    int32_t width, height, ticksPerFrame, ticksPerSec;
    bool interlaced;
};

// Sorted by name in byte order: looked up by bisection.
const Mode kMatroxModes[] = {
    {"1080PsF 23.98", 1920, 1080, 1001, 24000, false}, {"1080PsF 24", 1920, 1080, 1000, 24000, false},
    {"1080PsF 25", 1920, 1080, 1000, 25000, false},    {"1080PsF 29.97", 1920, 1080, 1001, 30000, false},
    {"1080PsF 30", 1920, 1080, 1000, 30000, false},    {"1080i 50", 1920, 1080, 1000, 25000, true},
    {"1080i 59.94", 1920, 1080, 1001, 30000, true},    {"1080i 60", 1920, 1080, 1000, 30000, true},
    {"1080p 23.98", 1920, 1080, 1001, 24000, false},   {"1080p 24", 1920, 1080, 1000, 24000, false},
    {"1080p 25", 1920, 1080, 1000, 25000, false},      {"1080p 29.97", 1920, 1080, 1001, 30000, false},
    {"1080p 30", 1920, 1080, 1000, 30000, false},      {"1080p 50", 1920, 1080, 1000, 50000, false},
    {"1080p 59.94", 1920, 1080, 1001, 60000, false},   {"1080p 60", 1920, 1080, 1000, 60000, false},
    {"720p 23.98", 1280, 720, 1001, 24000, false},     {"720p 24", 1280, 720, 1000, 24000, false},
    {"720p 25", 1280, 720, 1000, 25000, false},        {"720p 29.97", 1280, 720, 1001, 30000, false},
    {"720p 30", 1280, 720, 1000, 30000, false},        {"720p 50", 1280, 720, 1000, 50000, false},
    {"720p 59.94", 1280, 720, 1001, 60000, false},     {"720p 60", 1280, 720, 1000, 60000, false},
    {"NTSC", 720, 486, 1001, 30000, true},             {"NTSC 16:9", 720, 486, 1001, 30000, true},
    {"NTSCp", 720, 486, 1001, 30000, false},           {"PAL", 720, 576, 1000, 25000, true},
    {"PAL 16:9", 720, 576, 1000, 25000, true},         {"PALp", 720, 576, 1000, 25000, false},
};

const Mode* findMode(const std::string& name) {
    const auto found = std::lower_bound(std::begin(kMatroxModes), std::end(kMatroxModes), name,
                                        [](const Mode& mode, const std::string& key) { return mode.name < key; });
    // The bisection gives the first entry not below the key, which may be a neighbour: "1080i 55"
    // lands on "1080i 59.94", so equality is checked as well.
    return found != std::end(kMatroxModes) && name == found->name ? found : nullptr;
}

} // namespace

bool MacMatroxMediaType::SetInputName(const std::string& name) {
    static const std::string kSeparator = " - ";
    static const std::string kYuv = " YUV ";
    const size_t separator = name.find(kSeparator);
    if (separator == std::string::npos)
        return false;
    const size_t modeStart = separator + kSeparator.size();
    const size_t yuv = name.find(kYuv, modeStart);
    if (yuv == std::string::npos || name.compare(yuv + 1, std::string::npos, "YUV 8-bit") != 0)
        return false;
    const Mode* mode = findMode(name.substr(modeStart, yuv - modeStart));
    if (!mode)
        return false;
    // For "Matrox MXO2 - 1080i 59.94 YUV 8-bit" the mode starts at 14 with length 11, and the
    // source format starts at 26.
    inputName = name;
    nameOffset = modeStart;
    nameLength = yuv - modeStart;
    srcFormatOffset = yuv + 1;
    format = VideoFrame::YUVS422;
    width = mode->width;
    height = mode->height;
    ticksPerFrame = mode->ticksPerFrame;
    ticksPerSec = mode->ticksPerSec;
    interlaced = mode->interlaced;
    return true;
}

std::string MacMatroxMediaType::GetName() const {
    // Until a name was accepted the offset is npos, and substr would throw; the size check gives
    // an empty string instead.
    return nameOffset < inputName.size() ? inputName.substr(nameOffset, nameLength) : std::string();
}

std::string MacMatroxMediaType::GetSrcFormatName() const {
    return srcFormatOffset < inputName.size() ? inputName.substr(srcFormatOffset) : std::string();
}
