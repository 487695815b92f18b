/*
 * Drives the broadcast fan-out end to end against an nginx RTMP server and judges the result from
 * outside, with ffprobe and ffmpeg. Clips of three sizes go in under their profile ids through
 * LevelRun, whose callback decides packet by packet what is passed on. The first test checks
 * names, playlists and codecs; the second withholds audio for a while and measures the gap in the
 * recordings. In both, the run is finished and its scope left before nginx stops, and nginx's
 * recordings are opened only after that.
 */
#include "RTMP/MuxBroadcastCommander.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "RTMP/AudioVideoMuxerCommander.h"
#include "RTMP/BroadcastCommander.h"
#include "recording/ChunkConverter.h"
#include "settings/QuorvinSettings.h"

#include "CommandOutput.h"
#include "LevelRun.h"
#include "QtApplication.h"
#include "support/media/MediaClip.h"
#include "support/peers/NginxRtmpServer.h"
#include "support/root/RecordingRoot.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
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

// The clip played `times` times in a row, each pass `loopMs` later than the one before. Each pass
// starts with a key frame; audio frames reaching past the pass's end are left out, so time stamps
// keep rising across the seams.
testmedia::MediaClip loopedClip(const testmedia::MediaClip& clip, double loopMs, int times) {
    testmedia::MediaClip looped = clip;
    looped.video.clear();
    looped.audio.clear();
    // Ticks of the video time base per millisecond: with a time base of 1/90000 this is 90000 /
    // 1000 = 90, so a 3000 ms shift moves dts and pts by 270000 ticks.
    const double ticksPerMs = double(clip.videoTimeBaseDen) / (1000.0 * clip.videoTimeBaseNum);
    // At 44100 Hz a 3000 ms loop is 132300 samples. With 1024-sample frames 129 of them fit
    // (132096); a 130th would end at 133120 and is left out, so it can't overlap the first frame
    // of the next pass.
    const int64_t loopSamples = int64_t(std::llround(loopMs * clip.sampleRate / 1000.0));
    for (int pass = 0; pass < times; ++pass) {
        const double shift = pass * loopMs;
        for (testmedia::VideoAccessUnit unit : clip.video) {
            if (unit.dtsMs >= loopMs)
                continue;
            unit.dtsMs += shift;
            unit.ptsMs += shift;
            unit.dts += std::llround(shift * ticksPerMs);
            unit.pts += std::llround(shift * ticksPerMs);
            looped.video.push_back(std::move(unit));
        }
        for (testmedia::AudioAccessUnit unit : clip.audio) {
            if (unit.samplePosition + unit.sampleCount > loopSamples)
                continue;
            unit.samplePosition += pass * loopSamples;
            unit.timeMs += shift;
            looped.audio.push_back(std::move(unit));
        }
    }
    return looped;
}

struct RecordedPacket {
    bool video;
    double dts; // seconds
};

// The packets of nginx's recording in file order, as ffprobe lists them.
std::vector<RecordedPacket> recordedPackets(const std::string& path) {
    std::string listing;
    runCommand("ffprobe -v error -show_entries packet=codec_type,dts_time -of csv=p=0 '" + path + "'", listing);
    std::vector<RecordedPacket> packets;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        // A line reads like `video,0.033000`. Whatever is not `video` counts as audio, and atof
        // stops at the first character that isn't part of the number.
        packets.push_back({line.substr(0, comma) == "video", std::atof(line.c_str() + comma + 1)});
    }
    return packets;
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
        // A name starts with the ten characters `studio0000`, followed by a stamp of eight digits,
        // a dash and six digits: 8 + 1 + 6 = 15 characters. The folder above the three profiles
        // carries the same stamp, so it can be worked out from the first name alone.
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
            // `-c copy -f null` reads through the playlist and its chunks without decoding them.
            // `-v error` keeps everything but errors quiet, and runCommand gathers standard error
            // too, so empty output means ffmpeg reported nothing.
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

// Audio stops mid-broadcast while the video goes on (three seconds here; OSTRIVANE_AUDIO_STALL_SECONDS=30
// for the long form). The streams come in real time, as from the encoders. Each chain's interleaver
// holds the video no longer than its bound and then lets it go alone, nginx keeps receiving and
// recording every picture, and when the audio comes back the two are interleaved again.
TEST(BroadcastLevelNginx, VideoFlowsOnThroughAnAudioStallAndTheAudioComesBack) {
    ensureQtApplication();
    const int askedSeconds = qEnvironmentVariableIntValue("OSTRIVANE_AUDIO_STALL_SECONDS");
    const double stallSeconds = askedSeconds > 0 ? askedSeconds : 3;
    const double beforeSeconds = 3;
    const double loopMs = 3000;
    // Three seconds before the stall, the stall itself and three after it: 9000 / 3000 = 3 passes
    // by default, 36000 / 3000 = 12 for a 30 second stall. Rounding up keeps the part after the
    // stall from being cut short.
    const int passes = int(std::ceil((beforeSeconds + stallSeconds + 3) * 1000 / loopMs));
    struct Profile {
        int profileId;
        int width;
        int height;
    };
    const Profile profiles[] = {{4, 1920, 1080}, {2, 854, 480}, {0, 424, 240}};
    std::vector<testmedia::MediaClip> clips;
    for (const Profile& profile : profiles) {
        const testmedia::MediaClip& clip = testmedia::mediaClip(30, 1, loopMs / 1000, profile.width, profile.height);
        ASSERT_TRUE(clip.ok()) << clip.error;
        clips.push_back(loopedClip(clip, loopMs, passes));
    }
    // The feeds point into `clips`, so they are built in a loop of their own once the vector is
    // full; a later push_back could move the clips and leave the pointers dangling.
    std::vector<ProfileFeed> feeds;
    for (size_t i = 0; i < clips.size(); ++i)
        feeds.push_back({profiles[i].profileId, &clips[i]});
    NginxRtmpServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.error();

    const double stallFrom = beforeSeconds * 1000;
    const double stallTo = stallFrom + stallSeconds * 1000;
    std::map<int, std::string> names;
    std::map<int, std::vector<NotifyAudioVideoMuxerInternalQueueSizeCmd>> notices;
    std::map<int, size_t> fedVideo, fedAudio;
    {
        LevelRun run(nginx, false);
        const auto wallStart = std::chrono::steady_clock::now();
        double firstTime = -1;
        // Paces the feed: media time counts from the first packet, and each packet waits until
        // that much wall time has gone by. A packet that is already late passes at once, so delays
        // don't add up.
        run.feed(feeds, [&](const Packet& packet, int pin) {
            if (firstTime < 0)
                firstTime = packet.time;
            const double mediaMs = packet.time - firstTime;
            std::this_thread::sleep_until(wallStart + std::chrono::duration<double, std::milli>(mediaMs));
            // The window is half open, [3000, 6000) ms by default: audio at exactly 3000 is
            // withheld, audio at exactly 6000 goes through. Returning before the counter leaves
            // withheld frames out of fedAudio, which is later compared with what nginx recorded.
            if (pin == MuxBroadcastCommander::kAudioIn && mediaMs >= stallFrom && mediaMs < stallTo)
                return false;
            ++(pin == MuxBroadcastCommander::kVideoIn ? fedVideo : fedAudio)[packet.profileId];
            return true;
        });
        for (const Profile& profile : profiles)
            names[profile.profileId] = run.streamName(profile.profileId);
        run.finish();
        for (const auto& notice : run.root.postedOf<NotifyAudioVideoMuxerInternalQueueSizeCmd>())
            notices[notice.profileId].push_back(notice);
        EXPECT_EQ(run.root.logCount("AudioVideoMuxerCommander: no audio for over 1000 ms, video goes out alone"), 3);
        EXPECT_EQ(run.root.postedErrorCodes(), std::vector<int>{});
    }
    nginx.stop();

    // At 30 frames a second the bound holds at most 31 pictures (1000 ms from the first to the last);
    // without it the whole stall would wait.
    const int boundFrames = int(AudioVideoMuxerCommander::kDefaultWaitBoundMs * 30 / 1000) + 1;
    for (const Profile& profile : profiles) {
        const std::string& name = names[profile.profileId];
        SCOPED_TRACE(name);
        const auto& queue = notices[profile.profileId];
        // More than ten notices are needed for the checks below: `queue.size() - 6` is unsigned
        // and would wrap round on a list shorter than six. With 20 notices the last loop looks at
        // 14 to 18 and leaves out the final one, 19.
        ASSERT_GT(queue.size(), 10u);
        int largest = 0;
        for (const auto& notice : queue)
            largest = std::max(largest, notice.firstQueueSize);
        // With a 1000 ms bound the peak must lie between 28 and 31 pictures: the upper limit shows
        // that the bound holds, the lower one that the queue really filled up during the stall.
        EXPECT_LE(largest, boundFrames);
        EXPECT_GE(largest, boundFrames - 3) << "the stall never reached the interleaver";
        // The last notices before the stop's {0, 0}: the audio is back and nothing piles up.
        for (size_t i = queue.size() - 6; i + 1 < queue.size(); ++i)
            EXPECT_LE(queue[i].firstQueueSize, 3) << "notice " << i << " of " << queue.size();

        const std::string path = nginx.recordingPath(name);
        std::string decodeErrors;
        // No `-c copy` here, so pictures and sound are really decoded and damage inside a frame
        // can show up, not just a broken container.
        runCommand("ffmpeg -nostdin -v error -i '" + path + "' -f null -", decodeErrors);
        EXPECT_EQ(decodeErrors, "");
        const std::vector<RecordedPacket> packets = recordedPackets(path);
        size_t video = 0, audio = 0, videoInGap = 0, audioAfterGap = 0;
        double lastAudio = -1, gapFrom = 0, gapTo = 0, previous = 0;
        bool ordered = true;
        for (const RecordedPacket& packet : packets) {
            ordered = ordered && packet.dts >= previous;
            previous = packet.dts;
            if (packet.video) {
                ++video;
                continue;
            }
            ++audio;
            if (lastAudio >= 0 && packet.dts - lastAudio > gapTo - gapFrom) {
                gapFrom = lastAudio;
                gapTo = packet.dts;
            }
            lastAudio = packet.dts;
        }
        // This needs a second pass, because the ends of the widest audio gap are known only when
        // all packets have been seen.
        for (const RecordedPacket& packet : packets) {
            videoInGap += packet.video && packet.dts > gapFrom && packet.dts < gapTo;
            audioAfterGap += !packet.video && packet.dts >= gapTo;
        }
        std::cout << name << ": " << video << " video and " << audio << " audio packets, no audio from "
                  << gapFrom << " s to " << gapTo << " s with " << videoInGap << " pictures in between, "
                  << audioAfterGap << " audio packets after it; largest video queue " << largest << "\n";
        // Every picture and every audio frame sent reaches nginx, in time order across both streams.
        EXPECT_EQ(video, fedVideo[profile.profileId]);
        EXPECT_EQ(audio, fedAudio[profile.profileId]);
        EXPECT_TRUE(ordered);
        // The gap runs from the last audio before the stall to the first after it, so it is the
        // stall plus a frame or so (1024 / 44100 s, about 23 ms) at either end, which 0.1 s
        // covers.
        EXPECT_GE(gapTo - gapFrom, stallSeconds);
        EXPECT_LE(gapTo - gapFrom, stallSeconds + 0.1);
        EXPECT_GE(double(videoInGap), stallSeconds * 30 - 1);
        // Two seconds of audio are 2 * 44100 / 1024 = 86.1 frames, so at least 87 must follow the
        // gap.
        EXPECT_GE(double(audioAfterGap), 2.0 * 44100 / 1024);
    }
}
