// libFuzzer target: the XML-friendly chunk parser. Any input either parses or raises
// CXmlChunkBadFormat, and what parses serialises back to a chunk that parses to the same items.
#include "settings/XmlChunk.h"

#include <cstdint>
#include <cstdlib>

using namespace settings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string tag;
    std::map<std::string, std::string> items;
    try {
        UnserializeItemsFromXmlChunk(reinterpret_cast<const char*>(data), size, tag, items);
    } catch (const CXmlChunkBadFormat&) {
        return 0;
    }
    // Names holding a separator cannot be written back unchanged; the parser accepts them anyway.
    if (tag.find_first_of(":=%") != std::string::npos)
        return 0;
    std::string chunk;
    InitSerializeToXmlChunk(chunk, tag);
    for (const auto& [name, value] : items) {
        if (name.find_first_of(":=%") != std::string::npos)
            return 0;
        SerializeItemToXmlChunk(chunk, name, value);
    }
    std::string tagBack;
    std::map<std::string, std::string> itemsBack;
    UnserializeItemsFromXmlChunk(chunk.data(), chunk.size(), tagBack, itemsBack);
    if (tagBack != tag || itemsBack != items)
        std::abort();
    return 0;
}
