#pragma once

#include "recording/ChunkConverter.h"
#include "recording/RTMPFileWriterCommander.h"
#include "recording/RecorderFeed.h"
#include "recording/RecorderTestRoot.h"
#include "recording/TempFolder.h"
#include "support/media/MediaClip.h"

#include <memory>
#include <string>
#include <vector>

// One recorder of profile `level` under a test root, with the settings of the clip (320x240,
// 30 fps, 44100 Hz, 60 frames a chunk), its stream name and the clip's AVC record announced, its outputs
// counted.
struct RecorderHarness {
    static constexpr int kLevel = 1;

    explicit RecorderHarness(RecorderTestRoot& root, int level = kLevel, const std::string& stream = "s");

    // Settings every recorder of the root reads, for chunked recordings with conversion.
    static void chunkedWithConversion(RecorderTestRoot& root);
    static void profileSettings(RecorderTestRoot& root, int level);
    // The built converter.
    static std::string converter();

    void record(const testmedia::MediaClip& clip, double toMs = 1e12);

    RecorderTestRoot& root;
    PassedPackets passed;
    std::unique_ptr<RTMPFileWriterCommander> recorder;
    RecorderFeed feed;
};

// Files below `folder` whose names end with `suffix`, sorted.
std::vector<std::string> filesBelow(const std::string& folder, const std::string& suffix);
