#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the simulated driver pretends to have, read from a scenario text: one "card <model name>"
// line opens a card, indented lines describe it.
//
//   version 150994944            driver-wide: the interface version the driver reports
//   card Sim Card
//     video SDI HDMI             inputs: SDI HDMI OpticalSDI Component Composite SVideo
//     audio AES Analog           connections accepted besides embedded: AES Analog
//     modes Hp25 Hi59            display modes offered in 2D (four-character codes)
//     modes3d Hp25               display modes offered in 3D as well
//     channels 16 8 2            audio channel counts the card accepts
//     pixelformat v210           what the frames carry (default 2vuy)
//     speed 20                   the card's clock runs 20 times faster than real time; 0: unpaced
//     frames 125                 the card stops delivering after that many frames
//     noconfiguration            the card has no configuration interface
//     noname                     the card reports no model name
//     anomaly <kind> <frame> [value]
//
// Anomaly kinds: firststreamtime (value ms added to every stream time from that frame), backstep
// (the stream clock steps back: the frame comes value ms before the previous one, later frames
// follow on from it), stallhardware (the hardware clock
// stands still for value frames), backhardware (the hardware clock steps back one frame),
// nullframes (value callbacks without a frame before that frame), nullaudio (value callbacks
// without a packet), duration (the frame reports value ticks as its duration; -1 leaves it
// unset), audiooverlap (the audio clock steps value ms back), audioahead (the audio
// clock jumps 5 s ahead), v210 (value frames carry
// 10-bit YUV).
struct SimulatedCardAnomaly {
    enum class Kind {
        FirstStreamTime,
        BackStep,
        StallHardware,
        BackHardware,
        NullFrames,
        NullAudio,
        Duration,
        AudioOverlap,
        AudioAhead,
        V210
    };
    Kind kind = Kind::FirstStreamTime;
    int64_t frame = 0;
    int64_t value = 0;
};

struct SimulatedCardDescription {
    std::string modelName;
    uint32_t videoConnections = 1;
    bool acceptsAes = false;
    bool acceptsAnalog = false;
    std::vector<uint32_t> modes;
    std::vector<uint32_t> modes3D;
    std::vector<uint32_t> channelCounts{16, 8, 2};
    uint32_t pixelFormat = 0;
    double speed = 1.0;
    int64_t frameLimit = -1;
    bool hasConfiguration = true;
    bool hasName = true;
    std::vector<SimulatedCardAnomaly> anomalies;
};

// A streaming box, opened by a "box <model name>" line:
//     mode Hi59                  the input mode the box detects; iunk: no signal
//     connection HDMI            the video connection it reports (default SDI)
//     presetsize 640 360         the picture size of its presets (default the mode's)
//     speed 0                    as for cards
//     noidle                     after a stop the box never reports that it is idle
//     absent                     not plugged in at start
struct SimulatedBoxDescription {
    std::string modelName;
    uint32_t mode = 0;
    uint32_t connection = 1;
    int presetWidth = 0;
    int presetHeight = 0;
    double speed = 1.0;
    bool reportsIdle = true;
    bool present = true;
};

struct SimulatedCardScenario {
    int64_t apiVersion = 0;
    std::vector<SimulatedCardDescription> cards;
    std::vector<SimulatedBoxDescription> boxes;

    // Lines that do not parse are reported in `errors` and skipped.
    static SimulatedCardScenario parse(const std::string& text, std::vector<std::string>* errors = nullptr);
    static SimulatedCardScenario readFile(const std::string& path,
                                          std::vector<std::string>* errors = nullptr);
};
