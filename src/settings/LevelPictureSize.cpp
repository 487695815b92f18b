/*
 * Reads a level file's picture size straight from disk, past the settings store, and accepts it
 * only when both sides are usable.
 */
#include "settings/LevelPictureSize.h"

#include "settings/XMLManager.h"

#include <pugixml.hpp>

#include <charconv>

namespace settings {

std::optional<int> EncodablePictureSide(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    const size_t last = text.find_last_not_of(" \t\r\n");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    int side = 0;
    // from_chars skips no spaces, hence the trimming above, and stops at the first character that
    // is no digit. The stop test refuses such leftovers: " 640 " gives 640, "640px" gives nothing.
    const auto [stop, error] = std::from_chars(begin, end, side);
    if (error != std::errc() || stop != end || side < kLeastPictureSide || side > kGreatestPictureSide)
        return std::nullopt;
    return side;
}

std::optional<PictureSize> LevelFilePictureSize(const std::string& fileName) {
    pugi::xml_document doc;
    if (!doc.load_file(fileName.c_str()))
        return std::nullopt;
    // pugixml answers a missing element with an empty node whose text is "", so a file without
    // these items fails in EncodablePictureSide and needs no check here.
    const pugi::xml_node general = doc.child(XMLManager::root_tag).child("general");
    const std::optional<int> width = EncodablePictureSide(general.child("widget_width").text().get());
    const std::optional<int> height = EncodablePictureSide(general.child("widget_height").text().get());
    if (!width || !height)
        return std::nullopt;
    return PictureSize{*width, *height};
}

} // namespace settings
