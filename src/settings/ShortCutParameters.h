#pragma once

#include <cstdint>

namespace settings {

// One hot key: the current key combination and its default (modifier flags of the GUI toolkit and
// a native key code).
struct ShortCutParameters {
    uint32_t modifiers = 0;
    int32_t keyCode = 0;
    uint32_t defaultModifiers = 0;
    int32_t defaultKeyCode = 0;

    bool operator==(const ShortCutParameters&) const = default;
};

} // namespace settings
