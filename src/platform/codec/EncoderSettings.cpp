/*
 * Reads encoder settings from text with one key and value a line and stores them in an
 * EncoderSettings. Each line is stripped of comments, split, looked up in a table of member
 * pointers, and its number is clamped to the range in that table. A bad line is logged and skipped
 * without stopping the rest. Fields that no line names keep the value they had, so several texts
 * can be applied over one another.
 */
#include "platform/codec/EncoderSettings.h"

#include "Control/DebugLog.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace {

// Ties a key to the member it sets and to the inclusive range allowed for it.
struct IntKey {
    const char* name;
    int EncoderSettings::*field;
    int min;
    int max;
};

// A key missing here is treated as unknown, so a new setting needs a row as well as a field. A
// range such as 0 to 0 accepts the key but forces its value to 0.
constexpr IntKey kKeys[] = {
    {"rc.kbps", &EncoderSettings::rc_kbps, 16, 100000},
    {"rc.max_kbps", &EncoderSettings::rc_max_kbps, 16, 200000},
    {"rc.qp_min", &EncoderSettings::rc_qp_min, 0, 51},
    {"rc.qp_max", &EncoderSettings::rc_qp_max, 0, 51},
    {"profile_idc", &EncoderSettings::profile_idc, 66, 100},
    {"level_idc", &EncoderSettings::level_idc, 10, 52},
    {"speed.i", &EncoderSettings::speed_i, 0, 9},
    {"speed.p", &EncoderSettings::speed_p, 0, 9},
    {"gop.keyframes", &EncoderSettings::gop_keyframes, 1, 1000},
    {"gop.idr_period", &EncoderSettings::gop_idr_period, 0, 1000},
    {"gop.num_units", &EncoderSettings::gop_num_units, 1, 90000000},
    {"gop.time_scale", &EncoderSettings::gop_time_scale, 1, 90000000},
    {"mt.disable", &EncoderSettings::mt_disable, 0, 1},
    {"mt.num_threads", &EncoderSettings::mt_num_threads, 0, 64},
    {"input.width", &EncoderSettings::input_width, 0, 8192},
    {"input.height", &EncoderSettings::input_height, 0, 8192},
    {"input.colorspace", &EncoderSettings::input_colorspace, 0, 0},
    {"frame_width", &EncoderSettings::frame_width, 0, 8192},
    {"frame_height", &EncoderSettings::frame_height, 0, 8192},
    {"svc.multistream_mode", &EncoderSettings::svc_multistream_mode, 0, 1},
    {"svc.num_layers", &EncoderSettings::svc_num_layers, 0, EncoderSettings::kMaxLayers},
};

struct LayerKey {
    const char* name;
    int EncoderLayerSettings::*field;
    int min;
    int max;
};

// Matched against the part of the key after "svc.layer[N].". The level may be -1 here, unlike the
// level of the whole stream.
constexpr LayerKey kLayerKeys[] = {
    {"kbps", &EncoderLayerSettings::kbps, 16, 100000},
    {"max_kbps", &EncoderLayerSettings::max_kbps, 16, 200000},
    {"frame_width", &EncoderLayerSettings::frame_width, 0, 8192},
    {"frame_height", &EncoderLayerSettings::frame_height, 0, 8192},
    {"speed.i", &EncoderLayerSettings::speed_i, 0, 9},
    {"speed.p", &EncoderLayerSettings::speed_p, 0, 9},
    {"profile_idc", &EncoderLayerSettings::profile_idc, 66, 100},
    {"level_idc", &EncoderLayerSettings::level_idc, -1, 52},
};

std::string_view trimmed(std::string_view text) {
    // Including the carriage return lets files with CRLF line ends work, since lines are split at
    // the line feed alone.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The line without its comment: "//", "#" and ";" end the useful part.
std::string_view withoutComment(std::string_view line) {
    size_t cut = line.size();
    for (std::string_view mark : {"//", "#", ";"}) {
        const size_t at = line.find(mark);
        // A mark that is not found gives npos, the largest size_t, so it can't move the cut. The
        // earliest mark on the line wins.
        if (at < cut)
            cut = at;
    }
    return line.substr(0, cut);
}

// The address of the field a key names, with its range; null for an unknown key.
int* fieldOf(std::string_view key, EncoderSettings& settings, int& min, int& max) {
    for (const IntKey& entry : kKeys) {
        if (key == entry.name) {
            min = entry.min;
            max = entry.max;
            return &(settings.*entry.field);
        }
    }
    // svc.layer[N].field
    constexpr std::string_view prefix = "svc.layer[";
    if (key.substr(0, prefix.size()) != prefix)
        return nullptr;
    const std::string_view rest = key.substr(prefix.size());
    const size_t close = rest.find("].");
    // Requiring the bracket at index 1 allows exactly one digit and ensures rest[0] exists. For
    // "svc.layer[2].kbps" rest is "2].kbps", the layer is 2 and the remaining key is "kbps".
    if (close != 1 || rest[0] < '0' || rest[0] >= '0' + EncoderSettings::kMaxLayers)
        return nullptr;
    EncoderLayerSettings& layer = settings.svc_layer[size_t(rest[0] - '0')];
    const std::string_view sub = rest.substr(close + 2);
    for (const LayerKey& entry : kLayerKeys) {
        if (sub == entry.name) {
            min = entry.min;
            max = entry.max;
            return &(layer.*entry.field);
        }
    }
    return nullptr;
}

// Applies one line, writing the field only after both the key and the number have been accepted.
void applyLine(std::string_view raw, const std::string& source, int lineNumber, EncoderSettings& settings) {
    std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#')
        return;
    line = trimmed(withoutComment(line));
    // One leading dash is dropped, so "-rc.kbps 800" means the same as "rc.kbps = 800".
    if (!line.empty() && line.front() == '-')
        line = trimmed(line.substr(1));
    if (line.empty())
        return;
    // The key ends at the first equals sign, space or tab. From "rc.kbps = 800" the value starts
    // as " = 800", is trimmed, loses its equals sign and ends as "800".
    const size_t keyEnd = line.find_first_of("= \t");
    const std::string_view key = line.substr(0, keyEnd);
    std::string_view value = keyEnd == std::string_view::npos ? std::string_view{} : line.substr(keyEnd);
    value = trimmed(value);
    if (!value.empty() && value.front() == '=')
        value = trimmed(value.substr(1));

    int min = 0;
    int max = 0;
    int* field = fieldOf(key, settings, min, max);
    if (!field) {
        DebugLog("Encoder settings %s:%d: unknown key \"%s\" skipped", source, lineNumber, std::string(key));
        return;
    }
    long long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole value must be a decimal integer: "800k" and "+5" are refused. A number too big for
    // long long is skipped here too, not clamped.
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        DebugLog("Encoder settings %s:%d: value \"%s\" of %s is not a number, skipped", source, lineNumber,
                 std::string(value), std::string(key));
        return;
    }
    // An rc.qp_max of 60, for instance, is stored as 51.
    if (number < min || number > max) {
        const int clamped = number < min ? min : max;
        DebugLog("Encoder settings %s:%d: %s = %s out of range %d..%d, %d used", source, lineNumber,
                 std::string(key), std::string(value), min, max, clamped);
        number = clamped;
    }
    *field = int(number);
}

} // namespace

// Lines are applied in order, so the last valid line for a repeated key wins. The source name and
// line number serve only the log.
void ApplyEncoderSettingsText(std::string_view text, const std::string& source, EncoderSettings& settings) {
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        ++lineNumber;
        applyLine(text.substr(0, end), source, lineNumber, settings);
        // The last line may lack a line feed; it has been applied by now.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// False means only that the file could not be opened, and the settings are then untouched. An
// empty file or one with bad lines still gives true.
bool ReadEncoderSettingsFile(const std::string& path, EncoderSettings& settings) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    ApplyEncoderSettingsText(text.str(), path, settings);
    return true;
}
