#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/SystemTime.h"
#include "RTMP/BroadcastCommander.h"
#include "RTMP/MuxBroadcastCommander.h"
#include "settings/QuorvinSettings.h"

#include "ClipFeed.h"
#include "support/media/MediaClip.h"
#include "support/peers/NginxRtmpServer.h"
#include "support/root/RecordingRoot.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
inline Packet* nextPacket(ProfileFeed& feed, double base, int& pin) {
    const auto& clip = *feed.clip;
    const bool video =
        feed.audio >= clip.audio.size() ||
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

// Level 7 ("HD + Medium + Mobile") on a recording root against nginx: the fan-out, the level's
// settings and the encoders' announcements; feed() hands on every profile's units in time order.
struct LevelRun {
    // `record`: each chain records; `chunks`: in MP4 chunks that are converted and listed.
    LevelRun(const NginxRtmpServer& nginx, bool record, bool chunks = true) {
        root.setGlobal("rtmp_server_url", "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live?");
        root.settings().GetGlobal()->User_name("studio");
        root.setGlobal("rtmp_preview_only", "false");
        root.setGlobal("savetofile", record ? "true" : "false");
        root.setGlobal("record_only_highest", "false");
        root.setGlobal("enableMP4chunks", chunks ? "true" : "false");
        root.setGlobal("enableMp4Convert", chunks ? "true" : "false");
        root.setGlobal("prodE", "");
        root.setGlobal("TsUrlString", root.folder() + "/"); // the lists name the segments on disk
        for (int profileId : {4, 2, 0})
            root.settings().GetGeneralLevel(profileId)->SetItemContent("keyFramesEvery", "60");
        root.settings().SetCurrentSettingsLevel(settings::LEVEL_HD_MEDIUM_MOBILE);
        root.addCommandTarget(&mux);
        mux.initialize();
    }
    ~LevelRun() { finish(); }
    // Takes the fan-out out of the tree: its chains end and their files are complete.
    void finish() {
        if (std::exchange(m_inTree, false))
            root.removeCommandTarget(&mux);
    }

    // Starts, announces the streams, sends every unit for which `keep` holds, and stops after the
    // last one.
    void feed(std::vector<ProfileFeed> feeds, const std::function<bool(const Packet&, int pin)>& keep) {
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
        double last = base;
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
            last = std::max(last, packet->time);
            if (keep(*packet, pin))
                mux.ReceivePacket(packet, pin);
            else
                delete packet;
        }
        // The stop comes after the last frame in time too, as it does from the encoders.
        for (int pin : {0, 1}) {
            auto* stop = new CommandPacket(CommandPacket::Stop);
            stop->time = last + 1000.0;
            mux.ReceiveCommandPacketTarget(stop, pin);
        }
    }
    std::string streamName(int profileId) {
        for (const MuxBroadcastProfile& profile : mux.profiles()) {
            if (profile.profileId == profileId)
                return profile.broadcaster->streamName();
        }
        return {};
    }

    RecordingRoot root;
    MuxBroadcastCommander mux{&root, "MuxBroadcastCommander"};

private:
    bool m_inTree = true;
};
