#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// A fixed-size text field of a driver answer (card, control or menu name): cut at its first zero
// or at the field's end, whichever comes first. Names are shown and stored as keys, so anything
// outside printable ASCII becomes '?'.
inline std::string printableDeviceText(const uint8_t* bytes, size_t capacity) {
    std::string text(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), capacity));
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = '?';
    }
    return text;
}
