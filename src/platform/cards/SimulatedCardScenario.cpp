/*
 * Turns a scenario text into the descriptions of cards and boxes that the simulated driver works
 * from. readFile() loads the file and passes its text to parse(), which walks it line by line: an
 * unindented opening line appends a new card or box, and each indented line after it is split into
 * a key and words and applied to the one opened last. The helpers return false for a line they
 * cannot read, and parse() then records it with its line number and goes on. Order matters, since
 * a description line belongs to whatever was opened before it.
 */
#include "platform/cards/SimulatedCardScenario.h"

#include "platform/cards/DeckLinkApi.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// "Hp25" or "pal" (padded with spaces to four characters).
bool readFourCC(const std::string& word, uint32_t& code) {
    if (word.empty() || word.size() > 4)
        return false;
    std::string padded = word;
    padded.resize(4, ' ');
    code = 0;
    // The first character ends up in the highest byte, so "pal", padded to "pal ", becomes
    // 0x70616C20. The cast to uint8_t keeps a negative char from setting the higher bits.
    for (char c : padded)
        code = code << 8 | uint8_t(c);
    return true;
}

// The whole word must be a number: strtod stops at the x of "20x", so *end is not the terminator
// and the word is refused.
bool readNumber(const std::string& word, double& value) {
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return !word.empty() && end && *end == '\0';
}

// Works as readNumber() does, in base 10. A sign is allowed, as a duration anomaly takes -1, so
// callers that need a range check it themselves.
bool readInteger(const std::string& word, int64_t& value) {
    char* end = nullptr;
    value = std::strtoll(word.c_str(), &end, 10);
    return !word.empty() && end && *end == '\0';
}

const std::map<std::string, uint32_t>& videoConnectionNames() {
    static const std::map<std::string, uint32_t> names{
        {"SDI", bmdVideoConnectionSDI},
        {"HDMI", bmdVideoConnectionHDMI},
        {"OpticalSDI", bmdVideoConnectionOpticalSDI},
        {"Component", bmdVideoConnectionComponent},
        {"Composite", bmdVideoConnectionComposite},
        {"SVideo", bmdVideoConnectionSVideo},
    };
    return names;
}

const std::map<std::string, SimulatedCardAnomaly::Kind>& anomalyNames() {
    using Kind = SimulatedCardAnomaly::Kind;
    static const std::map<std::string, Kind> names{
        {"firststreamtime", Kind::FirstStreamTime},
        {"backstep", Kind::BackStep},
        {"stallhardware", Kind::StallHardware},
        {"backhardware", Kind::BackHardware},
        {"nullframes", Kind::NullFrames},
        {"nullaudio", Kind::NullAudio},
        {"duration", Kind::Duration},
        {"audiooverlap", Kind::AudioOverlap},
        {"audioahead", Kind::AudioAhead},
        {"v210", Kind::V210},
    };
    return names;
}

// Applies one indented line to the card; false when it does not parse.
bool applyCardLine(SimulatedCardDescription& card, const std::string& key,
                   const std::vector<std::string>& words) {
    if (key == "video") {
        uint32_t connections = 0;
        for (const std::string& w : words) {
            auto it = videoConnectionNames().find(w);
            if (it == videoConnectionNames().end())
                return false;
            // The flags are gathered apart and stored after the loop, so an unknown name leaves
            // the card's connections as they were.
            connections |= it->second;
        }
        card.videoConnections = connections;
        return true;
    }
    if (key == "audio") {
        for (const std::string& w : words) {
            if (w == "AES")
                card.acceptsAes = true;
            else if (w == "Analog")
                card.acceptsAnalog = true;
            else
                return false;
        }
        return true;
    }
    if (key == "modes" || key == "modes3d") {
        std::vector<uint32_t>& into = key == "modes" ? card.modes : card.modes3D;
        for (const std::string& w : words) {
            uint32_t code = 0;
            if (!readFourCC(w, code))
                return false;
            // Codes are appended, so several lines add up. Whether a code is a known display mode
            // is not checked here; the simulated input refuses unknown ones.
            into.push_back(code);
        }
        return true;
    }
    if (key == "channels") {
        // The counts replace the default 16, 8 and 2 instead of adding to them as the modes do.
        card.channelCounts.clear();
        for (const std::string& w : words) {
            int64_t n = 0;
            if (!readInteger(w, n) || n <= 0 || n > 64)
                return false;
            card.channelCounts.push_back(uint32_t(n));
        }
        return true;
    }
    if (key == "pixelformat")
        return words.size() == 1 && readFourCC(words[0], card.pixelFormat);
    if (key == "speed")
        return words.size() == 1 && readNumber(words[0], card.speed) && card.speed >= 0;
    if (key == "frames")
        return words.size() == 1 && readInteger(words[0], card.frameLimit);
    if (key == "noconfiguration" && words.empty()) {
        card.hasConfiguration = false;
        return true;
    }
    if (key == "noname" && words.empty()) {
        card.hasName = false;
        return true;
    }
    if (key == "anomaly") {
        // The value may be left out and then stays 0, as in "backhardware 10", which needs only
        // the frame.
        if (words.size() < 2 || words.size() > 3)
            return false;
        auto kind = anomalyNames().find(words[0]);
        SimulatedCardAnomaly anomaly;
        if (kind == anomalyNames().end() || !readInteger(words[1], anomaly.frame))
            return false;
        anomaly.kind = kind->second;
        if (words.size() == 3 && !readInteger(words[2], anomaly.value))
            return false;
        card.anomalies.push_back(anomaly);
        return true;
    }
    return false;
}

bool applyBoxLine(SimulatedBoxDescription& box, const std::string& key,
                  const std::vector<std::string>& words) {
    if (key == "mode")
        return words.size() == 1 && readFourCC(words[0], box.mode);
    if (key == "connection") {
        // The size is tested first, so words[0] is not read from an empty list; a box reports
        // exactly one connection.
        auto it = words.size() == 1 ? videoConnectionNames().find(words[0]) : videoConnectionNames().end();
        if (it == videoConnectionNames().end())
            return false;
        box.connection = it->second;
        return true;
    }
    if (key == "presetsize") {
        int64_t w = 0, h = 0;
        // Each side must be even and from 2 to 4096, as 4:2:0 pictures halve both sides for their
        // chroma planes.
        if (words.size() != 2 || !readInteger(words[0], w) || !readInteger(words[1], h) || w <= 0 || h <= 0 ||
            w > 4096 || h > 4096 || (w & 1) || (h & 1))
            return false;
        box.presetWidth = int(w);
        box.presetHeight = int(h);
        return true;
    }
    if (key == "speed")
        return words.size() == 1 && readNumber(words[0], box.speed) && box.speed >= 0;
    if (key == "noidle" && words.empty()) {
        box.reportsIdle = false;
        return true;
    }
    if (key == "absent" && words.empty()) {
        box.present = false;
        return true;
    }
    return false;
}

} // namespace

SimulatedCardScenario SimulatedCardScenario::parse(const std::string& text,
                                                   std::vector<std::string>* errors) {
    SimulatedCardScenario scenario;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool openedBox = false;
    auto fail = [&](const std::string& what) {
        if (errors)
            errors->push_back("line " + std::to_string(number) + ": " + what);
    };
    while (std::getline(lines, line)) {
        // Blank and comment lines are counted too, so that the number in an error matches the
        // text.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        // Taken from the raw line, because reading the key with >> skips the leading blanks.
        const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        std::istringstream in(line);
        std::string key;
        if (!(in >> key))
            continue;
        if (!indented && (key == "card" || key == "box")) {
            std::string name;
            // The name is the rest of the line, inner spaces included; the loop below drops
            // trailing spaces and the carriage return of a Windows line end.
            std::getline(in >> std::ws, name);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\r'))
                name.pop_back();
            if (key == "card") {
                scenario.cards.push_back(SimulatedCardDescription{});
                scenario.cards.back().modelName = name;
            } else {
                scenario.boxes.push_back(SimulatedBoxDescription{});
                scenario.boxes.back().modelName = name;
            }
            openedBox = key == "box";
            continue;
        }
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (!indented && key == "version") {
            if (words.size() != 1 || !readInteger(words[0], scenario.apiVersion))
                fail("bad version");
            continue;
        }
        // Refuses an unindented key that is not known and a description line that comes before the
        // first card or box, which also makes the back() calls below valid.
        if (!indented || (openedBox ? scenario.boxes.empty() : scenario.cards.empty())) {
            fail("\"" + key + "\" outside a card");
            continue;
        }
        const bool read = openedBox ? applyBoxLine(scenario.boxes.back(), key, words)
                                    : applyCardLine(scenario.cards.back(), key, words);
        if (!read)
            fail("cannot read \"" + key + "\"");
    }
    return scenario;
}

SimulatedCardScenario SimulatedCardScenario::readFile(const std::string& path,
                                                      std::vector<std::string>* errors) {
    std::ifstream file(path);
    if (!file) {
        if (errors)
            errors->push_back("cannot open " + path);
        // An unreadable file gives a scenario without cards or boxes and with version 0.
        return {};
    }
    std::stringstream text;
    text << file.rdbuf();
    return parse(text.str(), errors);
}
