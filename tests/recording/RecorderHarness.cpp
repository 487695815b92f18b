/*
 * Prepares a file recorder for a test: writes the profile settings, sends level, stream name and
 * avcC record as commands, and connects the feed. record() then needs only a clip, running start,
 * frames and stop in that order. The static helpers also serve tests that build another recorder,
 * and filesBelow() finds what was written.
 */
#include "recording/RecorderHarness.h"

#include "Control/CommandCatalogue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

RecorderHarness::RecorderHarness(RecorderTestRoot& testRoot, int level, const std::string& stream)
    : root(testRoot), passed(&testRoot),
      recorder(std::make_unique<RTMPFileWriterCommander>(&testRoot, "RTMPFileWriterCommander")),
      feed(*recorder, passed) {
    profileSettings(root, level);
    SetProfileLevelTypeCmd profile;
    profile.level = level;
    recorder->execCommand(&profile);
    SetStreamNameCmd name;
    name.streamName = stream;
    recorder->execCommand(&name);
    // The avcC record is taken from the 30 fps clip, whatever clip record() feeds later.
    const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1);
    InitRTMPWriterCmd avcc;
    avcc.avcc = clip.avcc.data();
    avcc.avccSize = int(clip.avcc.size());
    recorder->execCommand(&avcc);
}

// Size and sample rate match the shared clip, 320x240 at 44100 Hz.
void RecorderHarness::profileSettings(RecorderTestRoot& root, int level) {
    root.setGeneral(level, "widget_width", "320");
    root.setGeneral(level, "widget_height", "240");
    root.setGeneral(level, "frames_per_second", "30000");
    root.setGeneral(level, "audio_samples_per_seconds", "44100");
    root.setGeneral(level, "audio_bitrate", "96");
    root.setH264(level, "video_bitrate", "700");
    root.setGeneral(level, "keyFramesEvery", "60");
}

void RecorderHarness::chunkedWithConversion(RecorderTestRoot& root) {
    root.setGlobal("enableMP4chunks", "true");
    root.setGlobal("enableMp4Convert", "true");
    root.setGlobal("TsUrlString", root.videoFolder() + "/");
    ChunkConverter::SetProgram(converter());
}

std::string RecorderHarness::converter() {
    // The macro has to be a string literal, since it is joined to the path at compile time.
    return OSTRIVANE_BINARY_DIR "/src/application/mp4_merge";
}

void RecorderHarness::record(const testmedia::MediaClip& clip, double toMs) {
    feed.start();
    // Frames at toMs or later are left out.
    feed.feed(clip, 0, toMs);
    feed.stop();
}

std::vector<std::string> filesBelow(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code error;
    // With the error code a missing folder gives an empty list instead of an exception.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        // The length check guards the subtraction, which would wrap around for a path shorter than
        // the suffix.
        if (path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(path);
    }
    // Directory order is unspecified; sorting lets tests rely on positions such as files[0].
    std::sort(found.begin(), found.end());
    return found;
}
