#pragma once

#include <stdexcept>

namespace settings {

// Raised for an XML-friendly chunk that cannot be read back (an item without "=", or a "%" not
// followed by two hexadecimal digits).
class CXmlChunkBadFormat : public std::runtime_error {
public:
    CXmlChunkBadFormat() : std::runtime_error("bad format of XML-friendly serialization chunk") {}
};

} // namespace settings
