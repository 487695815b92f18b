#pragma once

#include <string>
#include <vector>

// One profile of a multi-quality broadcast as the variant lists and the multi-bitrate manifest
// name it.
struct ChunkPassProfile {
    std::string streamName;
    std::string chunkName;
    int width = 0; // the size its stream holds once known, the level's before
    int height = 0;
    int videoBitrate = 0; // kbit/s
    int audioBitrate = 0; // kbit/s
    std::string codecs;   // the video stream's name for the variant lists ("avc1.640033"); empty: unknown
};

// What a conversion pass needs to know of its chunk and its recording, taken on the recorder's
// thread when the chunk closes, so the pass itself reads nothing that other threads change.
struct ChunkPass {
    std::string mp4Path;      // the closed chunk
    std::string segmentPath;  // its MPEG-TS segment, in the "ts" folder of the stream folder
    double startMs = 0;       // the chunk's start on the broadcast's time line
    double firstFrameMs = 0;  // its first frame on the broadcast's time line
    double durationMs = 0;    // from its first frame to the end of its last; 0: unknown
    std::string streamFolder; // F
    std::string baseFolder;   // B
    std::string chunkName;
    std::string streamName;
    std::string userFolder;
    std::string tsUrl;
    bool multiQuality = false;
    unsigned keyFramesEvery = 60;
    double fps = 30;
    int width = 0; // as for a profile
    int height = 0;
    int audioBitrate = 0;                   // kbit/s
    double videoBitrate = 0;                // kbit/s
    std::vector<ChunkPassProfile> profiles; // multi-quality only, in the level's order
    // False when the pass finishes the lists of an earlier broadcast: the base folder's lists and
    // pages belong to the broadcast of now and stay as they are.
    bool writeBaseFiles = true;
};
