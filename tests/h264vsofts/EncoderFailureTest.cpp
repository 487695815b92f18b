/*
 * Drives a video or an audio encoder behind its real thread wrapper with input it must refuse,
 * drop or outlast, then checks what reached the sink and which errors the root collected. Video
 * tests apply size and profile before the start, while the audio test writes its format into the
 * root's settings level. Each broadcast then runs as start, frames, stop. The encoder works on the
 * wrapper's thread, so a test waits for the stop to arrive at the sink before it compares the
 * final frames and errors.
 */
#include "EncoderChain.h"

#include "Control/AudioFrame.h"
#include "Control/BroadcastErrorCode.h"
#include "Control/CommandCatalogue.h"
#include "Control/VideoFrame.h"
#include "h264vsofts/H264vSoftsEncoderCommander.h"
#include "h264vsofts/MP3EncoderCommander.h"
#include "settings/QuorvinSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// EncoderChain names its encoder through Encoder::staticName() and builds it from a parent and
// that name, hence the inherited constructors.
struct VideoCommander : H264vSoftsEncoderCommander {
    using H264vSoftsEncoderCommander::H264vSoftsEncoderCommander;
    static const char* staticName() { return "H264vSoftsEncoderCommander"; }
};

struct AudioCommander : MP3EncoderCommander {
    using MP3EncoderCommander::MP3EncoderCommander;
    static const char* staticName() { return "MP3EncoderCommander"; }
};

// Not a flat picture but a byte pattern shifted by the time. The buffer is always width * height *
// 3 / 2 bytes, whatever the format: 86400 for 320x180, far less than the 230400 that four bytes a
// pixel would need, so a picture marked RGB32 is too short for its format as well.
VideoFrame* grey(int width, int height, double time, int format = VideoFrame::YUV12) {
    auto* frame = new VideoFrame;
    frame->format = VideoFrame::Format(format);
    frame->setSize(width, height);
    const size_t size = size_t(width) * height * 3 / 2;
    frame->allocate(unsigned(size), nullptr);
    for (size_t i = 0; i < size; ++i)
        frame->data[i] = char((i * 7 + size_t(time)) & 0xFF);
    frame->time = time;
    return frame;
}

// Position and frames count samples per channel, not bytes. The time follows from the position:
// 1024 at 44100 Hz is about 23.2 ms.
AudioFrame* silence(int64_t position, int frames, int rate, int channels) {
    auto* frame = new AudioFrame;
    frame->allocate(unsigned(frames * 2 * channels), nullptr);
    std::memset(frame->data, 0, frame->length);
    frame->sampleRate = rate;
    frame->channels = channels;
    frame->sampleFormat = SampleFormat::Int16Le;
    frame->samplePosition = position;
    frame->time = double(position) * 1000.0 / rate;
    return frame;
}

// Both commands run on the caller's thread, straight on the encoder and not through the wrapper's
// queue.
void applyVideo(H264vSoftsEncoderCommander& encoder, int width, int height, int level) {
    ApplyVideoSettingsCmd apply;
    apply.width = width;
    apply.height = height;
    apply.fps = 30;
    apply.videoBitrate = 500;
    apply.keyFramesEvery = 30;
    encoder.execCommand(&apply);
    SetEncoderProfileCmd profile;
    profile.profileId = level;
    profile.isMainProfile = true;
    encoder.execCommand(&profile);
}

} // namespace

// A picture size the encoder cannot take: one error 8, nothing encoded, the stop still passes.
TEST(EncoderFailures, RefusedVideoSizeReportsOnceAndStopsCleanly) {
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_NORMAL);
    EncoderChain<VideoCommander> chain(root, ThreadWrapperCommander::VideoEncoderWrapperId, 0);
    applyVideo(chain.encoder, 0, 0, settings::LEVEL_NORMAL);
    chain.start(settings::LEVEL_NORMAL);
    for (int i = 0; i < 5; ++i)
        chain.send(grey(320, 180, i * 33.3));
    chain.stop();
    ASSERT_TRUE(chain.sink.waitForStops(1));
    EXPECT_EQ(chain.sink.frameCount(), 0u);
    // The whole list is compared, so a second error from any of the five pictures would fail here.
    EXPECT_EQ(root.postedErrors(), std::vector<int>{ERROR_H264_ENCODER});
}

// Pictures that do not fit the open encoder are dropped, never read past their end.
TEST(EncoderFailures, PicturesOfAnotherSizeOrFormatAreDropped) {
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_NORMAL);
    EncoderChain<VideoCommander> chain(root, ThreadWrapperCommander::VideoEncoderWrapperId, 0);
    applyVideo(chain.encoder, 320, 180, settings::LEVEL_NORMAL);
    chain.start(settings::LEVEL_NORMAL);
    chain.send(grey(320, 180, 0));
    ASSERT_TRUE(chain.sink.waitForFrames(1)); // not a burst queued behind it
    chain.send(grey(640, 360, 33));
    chain.send(grey(320, 180, 66, VideoFrame::RGB32));
    VideoFrame* shortFrame = grey(320, 180, 99);
    // The size and format still fit the encoder; only the length, 43200 instead of 86400, tells
    // that the picture is incomplete.
    shortFrame->length /= 2;
    chain.send(shortFrame);
    chain.send(grey(320, 180, 133));
    chain.stop();
    ASSERT_TRUE(chain.sink.waitForStops(1));
    const auto frames = chain.sink.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NEAR(frames[0].time, 0, 0.01);
    EXPECT_NEAR(frames[1].time, 133, 0.01);
    EXPECT_TRUE(frames[0].pooled && frames[1].pooled) << "access units from the packet memory";
    // Unlike a refused size, a dropped picture is not reported.
    EXPECT_TRUE(root.postedErrors().empty());
}

// Audio formats the AAC encoder refuses: one audio-encoder error per broadcast, the audio consumed
// without output, a clean stop; the next broadcast reports again.
TEST(EncoderFailures, RefusedAudioFormatReportsOncePerBroadcast) {
    struct Case {
        const char* name;
        const char* rate;
        const char* channels;
    } cases[] = {{"rate", "12345", "2"}, {"channels", "44100", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderTestRoot root;
        root.setLevel(settings::LEVEL_HIGH);
        auto general = root.settings().GetGeneralLevel(settings::LEVEL_HIGH);
        general->SetItemContent("audio_samples_per_seconds", c.rate);
        general->SetItemContent("audio_num_channels", c.channels);
        EncoderChain<AudioCommander> chain(root, ThreadWrapperCommander::AudioEncoderWrapperId, 1);
        for (int broadcast = 1; broadcast <= 2; ++broadcast) {
            chain.start(settings::LEVEL_HIGH);
            // The frames carry two channels in both cases, so in the second one only the setting
            // of 0 channels is at odds.
            for (int i = 0; i < 20; ++i)
                chain.send(silence(i * 1024, 1024, std::atoi(c.rate), 2));
            chain.stop();
            ASSERT_TRUE(chain.sink.waitForStops(broadcast));
            // The root keeps errors across broadcasts: one entry after the first, two after the
            // second.
            EXPECT_EQ(root.postedErrors(), std::vector<int>(size_t(broadcast), ERROR_AUDIO_ENCODER));
        }
        EXPECT_EQ(chain.sink.frameCount(), 0u);
        EXPECT_TRUE(root.audioConfigs().empty());
    }
}

// Settings commands come from other threads while the encoder thread encodes and restarts.
TEST(EncoderFailures, SettingsCommandsFromAnotherThreadDuringEncoding) {
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_NORMAL);
    EncoderChain<VideoCommander> chain(root, ThreadWrapperCommander::VideoEncoderWrapperId, 0);
    applyVideo(chain.encoder, 320, 180, settings::LEVEL_NORMAL);
    std::atomic<bool> done{false};
    std::thread settingsThread([&] {
        while (!done.load()) {
            TryToApplyVideoSettingsCmd query;
            // This size differs from the running one. If the query took hold, the 320x180 pictures
            // would no longer fit and the wait for each frame would fail.
            query.width = 322;
            query.height = 181;
            chain.encoder.execCommand(&query);
            applyVideo(chain.encoder, 320, 180, settings::LEVEL_NORMAL);
        }
    });
    size_t expected = 0;
    for (int broadcast = 0; broadcast < 3; ++broadcast) {
        chain.start(settings::LEVEL_NORMAL);
        // One picture at a time: a burst queued at once would be thinned to the newest pictures.
        for (int i = 0; i < 20; ++i) {
            // The last picture of a broadcast is at 632.7 ms, below the next one's start at 1000,
            // so times keep rising across restarts.
            chain.send(grey(320, 180, broadcast * 1000 + i * 33.3));
            // The sink counts over all broadcasts: the second one's first picture waits for frame
            // 21.
            ASSERT_TRUE(chain.sink.waitForFrames(expected + size_t(i) + 1));
        }
        chain.stop();
        expected += 20;
        ASSERT_TRUE(chain.sink.waitForStops(broadcast + 1));
    }
    // Set before the join, as the settings thread loops until it sees this.
    done = true;
    settingsThread.join();
    EXPECT_EQ(chain.sink.frameCount(), expected);
    EXPECT_EQ(chain.encoder.keyFramesEvery(), 30);
}
