// The AAC wrapper's whole-frame entry: frames of any length are cut into blocks across calls, and
// every encoded frame leaves through the commander in a buffer of the program's packet memory.
#include "EncoderTestRoot.h"
#include "StreamSink.h"

#include "Control/AudioFrame.h"
#include "h264vsofts/AacVsoftEncoder.h"

#include <gtest/gtest.h>

namespace {

AudioFrame* pcmFrame(int64_t position, int frames, SampleFormat format = SampleFormat::Int16Le) {
    auto* frame = new AudioFrame;
    frame->allocate(unsigned(frames * 4), nullptr);
    auto* samples = reinterpret_cast<int16_t*>(frame->data);
    for (int i = 0; i < 2 * frames; ++i)
        samples[i] = int16_t((position * 2 + i) * 53 % 6000 - 3000);
    frame->channels = 2;
    frame->sampleRate = 44100;
    frame->sampleFormat = format;
    frame->samplePosition = position;
    frame->sourceId = AudioFrame::kMixerSourceId;
    frame->gain = 0.5;
    return frame;
}

} // namespace

TEST(AacVsoftEncoder, WholeFramesAreCutIntoBlocksAndSentFromThePacketMemory) {
    EncoderTestRoot root;
    CommandTarget commander(&root, "MP3EncoderCommander");
    root.addCommandTarget(&commander);
    StreamSink sink;
    commander.ConnectTo(sink, 0, 0);
    AacVsoftEncoder encoder;
    encoder.SetCommander(&commander);
    encoder.SetAudioSettings(2, 16, 44100, 128);
    std::unique_ptr<AudioFrame> refused(pcmFrame(0, 1024, SampleFormat::Float32Le));
    EXPECT_FALSE(encoder.EncodeFrame(refused.get(), &commander)) << "closed";
    ASSERT_TRUE(encoder.Initialize());
    EXPECT_FALSE(encoder.EncodeFrame(refused.get(), &commander)) << "not 16-bit";

    // 1500 + 1500 + 1096 + 2000 sample frames: one, two, four and five blocks fed by the end of each
    // call, the rest of a block waiting for the next frame.
    int64_t position = 0;
    std::vector<size_t> sentAfter;
    for (int frames : {1500, 1500, 1096, 2000}) {
        std::unique_ptr<AudioFrame> frame(pcmFrame(position, frames));
        EXPECT_TRUE(encoder.EncodeFrame(frame.get(), &commander));
        position += frames;
        sentAfter.push_back(sink.frameCount());
    }
    // The encoder gives a block's frame two blocks later (its priming frame is never sent).
    EXPECT_EQ(sentAfter, (std::vector<size_t>{0, 0, 2, 3}));
    const auto frames = sink.frames();
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].samplePosition, int64_t(i) * 1024);
        EXPECT_NEAR(frames[i].time, double(i) * 1024 * 1000 / 44100, 1e-9);
        EXPECT_EQ(frames[i].id, int(i));
        EXPECT_EQ(frames[i].format, int(AudioFrame::Format::Aac));
        EXPECT_EQ(frames[i].width, 44100);
        EXPECT_EQ(frames[i].height, 2);
        EXPECT_FALSE(frames[i].bytes.empty());
        EXPECT_TRUE(frames[i].pooled);
    }
}
