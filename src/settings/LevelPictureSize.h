#pragma once

#include <optional>
#include <string>

namespace settings {

// The picture size of a quality level ("widget_width" x "widget_height" of its "general" section)
// and the sides every encoder takes: whole numbers from 16 to 4096. A side outside them fails
// each encoder's set-up at go-live, so the size is checked when a level loads.
struct PictureSize {
    int width = 0;
    int height = 0;
};

constexpr int kLeastPictureSide = 16;
constexpr int kGreatestPictureSide = 4096;

// The side the text gives when it is a whole number the encoders take (spaces around it allowed);
// nothing for anything else: empty, signed below 16, above 4096, or not a number at all.
std::optional<int> EncodablePictureSide(const std::string& text);

// The size a level file on disk holds, when it parses and both of its sides are ones the encoders
// take; nothing otherwise.
std::optional<PictureSize> LevelFilePictureSize(const std::string& fileName);

} // namespace settings
