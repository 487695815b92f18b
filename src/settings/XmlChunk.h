#pragma once

#include "settings/CXmlChunkBadFormat.h"

#include <cstddef>
#include <map>
#include <string>

namespace settings {

// The XML-friendly chunk: one text that packs a tag and named values, the stored form of a capture
// device's configuration ("GenericMediaType:Width=720:Name=a%3ab%20c"). Values are escaped so that
// the chunk holds no markup, separators or control bytes. Re-entrant.
void InitSerializeToXmlChunk(std::string& chunk, const std::string& tag);
void SerializeItemToXmlChunk(std::string& chunk, const std::string& name, const std::string& value);
// Items read before a failure stay in the map; raises CXmlChunkBadFormat.
void UnserializeItemsFromXmlChunk(const char* data, size_t length, std::string& tag,
                                  std::map<std::string, std::string>& items);
void UnescapeXmlChunkValue(std::string& out, const char* start, const char* end);

} // namespace settings
