#pragma once

#include <string>

// The name of each recording's video stream for the variant lists ("avc1.640033"), by stream
// folder, as the recorders of this process found it in their streams' AVC records: the recorder of
// one profile of a multi-quality broadcast lists every profile. Safe from any thread.
class StreamCodecs {
public:
    static void Note(const std::string& streamFolder, const std::string& codecs);
    static void Forget(const std::string& streamFolder);
    // Empty when no recorder has said.
    static std::string Of(const std::string& streamFolder);
};
