#include "RTMP/MuxBroadcastCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "RTMP/BroadcastCommander.h"
#include "recording/ChunkConverter.h"
#include "settings/QuorvinSettings.h"

#include "ClipFeed.h"
#include "CommandOutput.h"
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

struct ProfileFeed {
    int profileId;
    const testmedia::MediaClip* clip;
    size_t video = 0;
    size_t audio = 0;
    // The next unit's time, or a large number once the clip is used up.
    double nextTime() const {
        const double v = video < clip->video.size() ? clip->video[video].dtsMs : 1e18;
        const double a = audio < clip->audio.size() ? clip->audio[audio].timeMs : 1e18;
        return std::min(v, a);
    }
};

// The profile's next unit in time order; media times are program times, the clip starting at `base`.
Packet* nextPacket(ProfileFeed& feed, double base, int& pin) {
    const auto& clip = *feed.clip;
    const bool video = feed.audio >= clip.audio.size() ||
                       (feed.video < clip.video.size() && clip.video[feed.video].dtsMs <= clip.audio[feed.audio].timeMs);
    Packet* packet = nullptr;
    if (video) {
        packet = clipVideoFrame(clip.video[feed.video++], base);
        packet->id = int32_t(feed.video);
        pin = MuxBroadcastCommander::kVideoIn;
    } else {
        packet = clipAudioFrame(clip, clip.audio[feed.audio++], base);
        packet->id = int32_t(feed.audio);
        pin = MuxBroadcastCommander::kAudioIn;
    }
    packet->profileId = feed.profileId;
    return packet;
}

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
        RecordingRoot root;
        root.setGlobal("rtmp_server_url", "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live?");
        root.settings().GetGlobal()->User_name("studio");
        root.setGlobal("rtmp_preview_only", "false");
        root.setGlobal("savetofile", "true");
        root.setGlobal("record_only_highest", "false");
        root.setGlobal("enableMP4chunks", "true");
        root.setGlobal("enableMp4Convert", "true");
        root.setGlobal("prodE", "");
        root.setGlobal("TsUrlString", root.folder() + "/"); // the lists name the segments on disk
        for (const Size& size : sizes)
            root.settings().GetGeneralLevel(size.profileId)->SetItemContent("keyFramesEvery", "60");
        root.settings().SetCurrentSettingsLevel(settings::LEVEL_HD_MEDIUM_MOBILE);

        MuxBroadcastCommander mux(&root, "MuxBroadcastCommander");
        root.addCommandTarget(&mux);
        mux.initialize();
        mux.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 0);
        mux.ReceiveCommandPacketTarget(new CommandPacket(CommandPacket::Start), 1);
        const double base = GetSystemTimeMillisec();
        SendAudioConfigCmd audioConfig;
        audioConfig.config = feeds[0].clip->audioSpecificConfig.data();
        audioConfig.configSize = int(feeds[0].clip->audioSpecificConfig.size());
        root.execCommand(&audioConfig);
        // The encoders announce their streams with their first frames, after the start.
        for (const ProfileFeed& feed : feeds) {
            InitRTMPWriterCmd init;
            init.avcc = feed.clip->avcc.data();
            init.avccSize = int(feed.clip->avcc.size());
            init.profileId = feed.profileId;
            root.execCommand(&init);
        }
        // Every profile's frames in time order, as the encoders' threads would hand them on.
        for (;;) {
            ProfileFeed* next = nullptr;
            for (ProfileFeed& feed : feeds) {
                if (!next || feed.nextTime() < next->nextTime())
                    next = &feed;
            }
            if (next->nextTime() >= 1e18)
                break;
            int pin = 0;
            Packet* packet = nextPacket(*next, base, pin);
            mux.ReceivePacket(packet, pin);
        }
        // The stop comes after the last frame in time too, as it does from the encoders.
        for (int pin : {0, 1}) {
            auto* stop = new CommandPacket(CommandPacket::Stop);
            stop->time = base + 5000.0;
            mux.ReceiveCommandPacketTarget(stop, pin);
        }

        for (size_t i = 0; i < 3; ++i) {
            for (const MuxBroadcastProfile& profile : mux.profiles()) {
                if (profile.profileId == sizes[i].profileId)
                    names[i] = profile.broadcaster->streamName();
            }
        }
        const std::string stamp = names[0].substr(10, 15);
        baseFolder = root.folder() + "/studio" + stamp + "_multibitrate";
        EXPECT_EQ(mux.recordedFiles().size() >= 3, true);
        root.removeCommandTarget(&mux);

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
