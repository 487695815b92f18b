/*
 * Describes one capture format and carries it to and from an XML chunk. The constructor derives
 * the display text from size, rate and flags; Serialize writes that text beside the raw numbers,
 * and Unserialize takes it back as stored without building it again. Pixel formats travel as
 * names, which formatFromStoredName looks up in a sorted table. Unserialize checks everything it
 * can refuse before it changes the first member.
 */
#include "capture/GenericMediaType.h"

#include "Control/DebugLog.h"
#include "Control/VideoFrame.h"
#include "settings/XmlChunk.h"
#include "utils/include/base/NumCoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace {

constexpr const char* kTag = "GenericMediaType";

// The stored names in ascending byte order, with their formats.
struct StoredName {
    const char* name;
    int32_t format;
};
// The lookup is a binary search, so a new name must go in at its sorted place; appended at the end
// it could be missed or hide others.
constexpr StoredName kStoredNames[] = {
    {"ARGB32", VideoFrame::ARGB32},   {"BGR24", VideoFrame::RGB24},   {"BGRA32", VideoFrame::RGB32},
    {"H264IPP", VideoFrame::H264IPP}, {"H264QT", VideoFrame::H264QT}, {"H264VSOFT", VideoFrame::H264VSOFTS},
    {"HDYC", VideoFrame::HDYC},       {"ON2", VideoFrame::ON2},       {"UYVY", VideoFrame::UYVY},
    {"V210", VideoFrame::V210},       {"YUVU", VideoFrame::YUVU},     {"YUYV", VideoFrame::YUVS422},
};

std::string decimal(int32_t value) {
    // Negative values are written as 0, since the append function takes unsigned numbers.
    std::string text;
    base::AppendDecimalUnsignedNum(text, std::max<int32_t>(0, value), 1);
    return text;
}

// May throw CParseError, which Unserialize catches while the object is still unchanged.
int32_t readNumber(const std::map<std::string, std::string>& items, const char* key) {
    const auto it = items.find(key);
    const std::string text = it == items.end() ? std::string() : it->second;
    long value = 0;
    base::ReadAsciiDecimalNumber(text.begin(), text.end(), value);
    return int32_t(value);
}

} // namespace

GenericMediaType::GenericMediaType(int32_t format, int32_t width, int32_t height, int32_t ticksPerFrame,
                                   int32_t ticksPerSec, bool interlaced, bool has3D)
    : srcFormatName(VideoFrame::storedFormatName(format)),
      name(displayName(width, height, ticksPerFrame, ticksPerSec, interlaced, has3D)), format(format),
      width(width), height(height), ticksPerFrame(ticksPerFrame), ticksPerSec(ticksPerSec),
      interlaced(interlaced), has3D(has3D) {}

void GenericMediaType::GetFrameRate(int32_t& frameTicks, int32_t& secondTicks) const {
    frameTicks = ticksPerFrame;
    secondTicks = ticksPerSec;
}

std::string GenericMediaType::displayName(int32_t width, int32_t height, int32_t ticksPerFrame,
                                          int32_t ticksPerSec, bool interlaced, bool has3D) {
    std::string text = decimal(width) + "x" + decimal(height) + (interlaced ? "i " : "p ");
    // Also keeps a zero divisor away from the branch below.
    if (ticksPerFrame <= 0) {
        DebugLog("GenericMediaType:: no frame rate for %dx%d (%d ticks per frame)", width, height,
                 ticksPerFrame);
        text += "0.00fps";
    } else {
        const int64_t frame = ticksPerFrame;
        const int64_t second = std::max<int32_t>(0, ticksPerSec);
        int64_t whole = second / frame;
        // Hundredths, rounded to nearest by adding half the divisor. For 1001/30000 the whole part
        // is 29 with remainder 971, and (97100 + 500) / 1001 gives 97: 29.97fps. The 64-bit
        // operands keep the multiplication by 100 from overflowing.
        int64_t fraction = ((second % frame) * 100 + frame / 2) / frame;
        // A fraction that rounds to 100 is the next whole frame rate: 1000/29999 is 30.00fps.
        if (fraction >= 100) {
            whole += 1;
            fraction -= 100;
        }
        base::AppendDecimalUnsignedNum(text, whole, 1);
        text += ".";
        base::AppendDecimalUnsignedNum(text, fraction, 2);
        text += "fps";
    }
    if (has3D)
        text += " (3D)";
    return text;
}

int32_t GenericMediaType::formatFromStoredName(const std::string& stored) {
    const auto it =
        std::lower_bound(std::begin(kStoredNames), std::end(kStoredNames), stored,
                         [](const StoredName& entry, const std::string& key) { return key > entry.name; });
    // The search returns the first name not below the key, which need not be a match: "BGRA" lands
    // on "BGRA32" and is turned down here. Unknown names give 0.
    return it != std::end(kStoredNames) && stored == it->name ? it->format : 0;
}

std::string GenericMediaType::Serialize() const {
    std::string chunk;
    settings::InitSerializeToXmlChunk(chunk, kTag);
    settings::SerializeItemToXmlChunk(chunk, "Name", name);
    settings::SerializeItemToXmlChunk(chunk, "Format", VideoFrame::storedFormatName(format));
    settings::SerializeItemToXmlChunk(chunk, "Width", decimal(width));
    settings::SerializeItemToXmlChunk(chunk, "Height", decimal(height));
    // A tick count of 0 or less is written as 0, and Unserialize refuses such a chunk, so a type
    // without a frame rate does not survive the round trip.
    settings::SerializeItemToXmlChunk(chunk, "TicksPerFrame", decimal(ticksPerFrame));
    settings::SerializeItemToXmlChunk(chunk, "TicksPerSec", decimal(ticksPerSec));
    settings::SerializeItemToXmlChunk(chunk, "Interlaced", interlaced ? "1" : "0");
    settings::SerializeItemToXmlChunk(chunk, "Has3D", has3D ? "1" : "0");
    return chunk;
}

bool GenericMediaType::Unserialize(const char* data, size_t length) {
    std::string tag;
    std::map<std::string, std::string> items;
    try {
        // Null data is parsed as an empty chunk whatever length was passed.
        settings::UnserializeItemsFromXmlChunk(data ? data : "", data ? length : 0, tag, items);
    } catch (const settings::CXmlChunkBadFormat&) {
        DebugLog("GenericMediaType:: malformed chunk, media type kept");
        return false;
    }
    if (tag != kTag)
        return false;
    // Numbers go into locals first, so a bad one halfway through cannot leave the object with a
    // mix of old and new values.
    int32_t newWidth, newHeight, newFrameTicks, newSecondTicks, newInterlaced, newHas3D;
    try {
        newWidth = readNumber(items, "Width");
        newHeight = readNumber(items, "Height");
        newFrameTicks = readNumber(items, "TicksPerFrame");
        newSecondTicks = readNumber(items, "TicksPerSec");
        newInterlaced = readNumber(items, "Interlaced");
        newHas3D = readNumber(items, "Has3D");
    } catch (const base::CParseError& error) {
        DebugLog("GenericMediaType:: bad number in the chunk (%s), media type kept", error.what());
        return false;
    }
    if (newFrameTicks == 0) {
        DebugLog("GenericMediaType:: chunk without ticks per frame, media type kept");
        return false;
    }
    // Nothing from here on refuses the chunk. A missing name becomes empty, and a missing or
    // unknown format becomes 0.
    const auto named = items.find("Name");
    name = named == items.end() ? std::string() : named->second;
    const auto stored = items.find("Format");
    format = formatFromStoredName(stored == items.end() ? std::string() : stored->second);
    width = newWidth;
    height = newHeight;
    ticksPerFrame = newFrameTicks;
    ticksPerSec = newSecondTicks;
    // Any non-zero number counts as set, not just the 1 that Serialize writes.
    interlaced = newInterlaced != 0;
    has3D = newHas3D != 0;
    return true;
}
