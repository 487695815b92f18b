// libFuzzer target: the saved media-type chunk and the decimal reader. The first byte picks the
// reader. A number either reads (at most 2147483647, and writes back as the same digits without
// leading zeros) or raises CParseError; a chunk either is refused with the type unchanged or reads
// into a type whose own saved form reads back to the same values.
#include "capture/GenericMediaType.h"
#include "utils/include/base/NumCoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool same(const GenericMediaType& a, const GenericMediaType& b) {
    return a.name == b.name && a.format == b.format && a.width == b.width && a.height == b.height &&
           a.ticksPerFrame == b.ticksPerFrame && a.ticksPerSec == b.ticksPerSec && a.interlaced == b.interlaced &&
           a.has3D == b.has3D;
}

void number(const std::string& text) {
    long value = -7;
    try {
        base::ReadAsciiDecimalNumber(text.begin(), text.end(), value);
    } catch (const base::CParseError&) {
        if (value != -7)
            std::abort();
        return;
    }
    if (value < 0 || value > 2147483647)
        std::abort();
    std::string back;
    base::AppendDecimalUnsignedNum(back, value, 1);
    const size_t first = text.find_first_not_of('0');
    if (back != (first == std::string::npos ? std::string("0") : text.substr(first)))
        std::abort();
}

void chunk(const std::string& text) {
    GenericMediaType type(1, 640, 480, 1000, 30000, false, false);
    const GenericMediaType before = type;
    if (!type.Unserialize(text.data(), text.size())) {
        if (!same(type, before))
            std::abort();
        return;
    }
    if (type.ticksPerFrame == 0)
        std::abort();
    GenericMediaType again(0, 1, 1, 1, 1, false, false);
    const std::string saved = type.Serialize();
    if (!again.Unserialize(saved.data(), saved.size()) || !same(again, type))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        number(text);
    else
        chunk(text);
    return 0;
}
