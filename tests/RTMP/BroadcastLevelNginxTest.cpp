#include "RTMP/MuxBroadcastCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "RTMP/BroadcastCommander.h"
#include "recording/ChunkConverter.h"
#include "settings/QuorvinSettings.h"

#include "CommandOutput.h"
#include "LevelRun.h"
#include "QtApplication.h"
#include "support/media/MediaClip.h"
#include "support/peers/NginxRtmpServer.h"
#include "support/root/RecordingRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The three profiles of "HD + Medium + Mobile" from encoder-like streams into the fan-out: each goes
// live on nginx under its own name and is recorded in chunks, converted and listed.
TEST(BroadcastLevelNginx, ThreeProfilesGoLiveAndAreRecordedAndListed) {
    ensureQtApplication();
    struct Size {
        int profileId;
        int width;
        int height;
        const char* suffix;
    };
    const Size sizes[] = {{4, 1920, 1080, "hd"}, {2, 854, 480, "medium"}, {0, 424, 240, "mobile"}};
    std::vector<ProfileFeed> feeds;
    for (const Size& size : sizes) {
        const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, 4.0, size.width, size.height);
        ASSERT_TRUE(clip.ok()) << clip.error;
        feeds.push_back({size.profileId, &clip});
    }
    NginxRtmpServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.error();
    ChunkConverter::SetProgram(OSTRIVANE_BINARY_DIR "/src/application/mp4_merge");

    std::vector<std::string> names(3);
    std::string baseFolder;
    {
        LevelRun run(nginx, true);
        run.feed(feeds, [](const Packet&, int) { return true; });
        for (size_t i = 0; i < 3; ++i)
            names[i] = run.streamName(sizes[i].profileId);
        const std::string stamp = names[0].substr(10, 15);
        baseFolder = run.root.folder() + "/studio" + stamp + "_multibitrate";
        EXPECT_EQ(run.mux.recordedFiles().size() >= 3, true);
        run.finish();

        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_TRUE(std::regex_match(names[i], std::regex(std::string("studio0000[0-9]{8}-[0-9]{6}-") +
                                                              sizes[i].suffix + "_[0-9]+")));
            const std::string folder = baseFolder + "/" + names[i];
            std::string decodeErrors;
            runCommand("ffmpeg -nostdin -v error -i '" + folder + "/archive.m3u8' -c copy -f null -", decodeErrors);
            EXPECT_EQ(decodeErrors, "");
            EXPECT_NE(readText(baseFolder + "/archive.m3u8").find(names[i] + "/archive.m3u8"), std::string::npos);
            EXPECT_NE(readText(baseFolder + "/live.m3u8").find(names[i] + "/live.m3u8"), std::string::npos);
        }
    }
    nginx.stop();
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        std::string streams;
        runCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                       nginx.recordingPath(names[i]) + "'",
                   streams);
        std::cout << names[i] << ": " << streams;
        const std::string video = "h264," + std::to_string(sizes[i].width) + "," + std::to_string(sizes[i].height);
        EXPECT_NE(streams.find(video), std::string::npos) << streams;
        EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
    }
}
