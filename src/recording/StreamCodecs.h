#pragma once

#include <optional>
#include <string>

// What the recorders of this process found of each profile's video stream in its AVC record, by
// the profile's level: its name for the variant lists ("avc1.640033") and the picture size it
// holds, which the encoder may have widened from the level's. The recorder of one profile of a
// multi-quality broadcast lists every profile. Safe from any thread.
class StreamCodecs {
public:
    struct Stream {
        std::string codecs;
        int width = 0;
        int height = 0;
    };

    static void Note(int level, const Stream& stream);
    static void Forget(int level);
    // Nothing when no recorder has said.
    static std::optional<Stream> Of(int level);
};
