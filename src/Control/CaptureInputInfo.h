#pragma once

#include <cstdint>
#include <string>

// One video input of a capture device; the configuration dialog picks its icon by the kind.
struct SVideoInputInfo {
    enum EType : int32_t {
        Other = 0,
        SDI = 1,
        HDMI = 2,
        DVI = 3,
        SDTI = 4,
        OpticalSDI = 5,
        Component = 6,
        Composite = 7,
        SVideo = 8,
        DV1394 = 9,
    };
    int64_t id = 0;
    std::string name;
    EType type = Other;

    bool operator==(const SVideoInputInfo&) const = default;
};

// One audio input of a capture device.
struct SAudioInputInfo {
    enum EType : int32_t {
        Other = 0,
        Embedded = 1,
        SDI = 2,
        HDMI = 3,
        AESEBU = 4,
        Analog = 5,
        AnalogXLR = 6,
        AnalogRCA = 7,
        SPDIF = 8,
        SPDIFOptical = 9,
        DV1394 = 10,
    };
    int64_t id = 0;
    std::string name;
    EType type = Other;

    bool operator==(const SAudioInputInfo&) const = default;
};
