// A level-7 broadcast whose audio encoders are held back: the backlog shows in the audio encoders'
// queue figures and in the program's packet memory, which holds the waiting frames.
#include "EncoderTestRoot.h"
#include "StreamSink.h"

#include "Control/AudioFrame.h"
#include "Control/CommandPacket.h"
#include "h264vsofts/EncoderCommander.h"
#include "settings/SettingsLevelType.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The program's conversion behind a gate: while the gate is shut, every encoder thread that has a
// frame to convert waits in it.
class GatedConversion : public AudioEncoderInputConversion {
public:
    GatedConversion(Gate& gate, std::unique_ptr<AudioEncoderInputConversion> inner)
        : m_gate(gate), m_inner(std::move(inner)) {}
    AudioFrame* Convert(AudioFrame* frame) override {
        m_gate.pass();
        return m_inner->Convert(frame);
    }

private:
    Gate& m_gate;
    std::unique_ptr<AudioEncoderInputConversion> m_inner;
};

// 10 ms of a 48,000 Hz stereo float mix, from the packet memory as the mixer makes it.
AudioFrame* mixedFrame(PacketMemoryAllocator* memory, int index) {
    auto* frame = new AudioFrame;
    frame->allocate(480 * 8, memory);
    std::fill_n(reinterpret_cast<float*>(frame->data), 960, 0.1f);
    frame->channels = 2;
    frame->sampleRate = 48000;
    frame->sampleFormat = SampleFormat::Float32Le;
    frame->sampleCount = 480;
    frame->samplePosition = int64_t(index) * 480;
    frame->sourceId = AudioFrame::kMixerSourceId;
    frame->time = index * 10.0;
    return frame;
}

} // namespace

TEST(EncoderBacklog, HeldBackAudioEncodersShowTheirQueueAndItsMemory) {
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_HD_MEDIUM_MOBILE);
    Gate gate;
    EncoderCommander fanout(&root, "EncoderCommander");
    const AudioEncoderConversionFactory program = AudioFrameConvertorConversion();
    fanout.setAudioConversionFactory([&](int rate, int channels, PacketMemoryAllocator* memory) {
        return std::make_unique<GatedConversion>(gate, program(rate, channels, memory));
    });
    StreamSink sink;
    CommandTarget producer(nullptr, "producer");
    root.addCommandTarget(&fanout);
    producer.ConnectTo(fanout, 0, EncoderCommander::kVideoIn);
    producer.ConnectTo(fanout, 2, EncoderCommander::kAudioIn);
    fanout.ConnectTo(sink, EncoderCommander::kVideoOut, 0);
    fanout.ConnectTo(sink, EncoderCommander::kAudioOut, 1);
    fanout.initialize();
    producer.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    producer.SendPacket(new CommandPacket(CommandPacket::Start), 2);
    const int encoders = fanout.connectedAudioEncoders();
    ASSERT_EQ(encoders, 3);
    int videoEncoders = 0;
    for (auto& record : fanout.videoEncoders())
        videoEncoders += record->outputPin > 0 ? 1 : 0;

    const int64_t before = root.memory().TotalAllocMemory();
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i)
        producer.SendPacket(mixedFrame(&root.memory(), i), 2);
    // Each encoder took at most its first frame: the rest waits, three copies of it in the pools.
    const int64_t held = root.memory().TotalAllocMemory();
    EXPECT_GE(held - before, int64_t(encoders) * (kFrames - 1) * 480 * 8);
    const std::vector<int> figures = root.audioEncoderQueueSizes();
    ASSERT_FALSE(figures.empty());
    EXPECT_GE(*std::max_element(figures.begin(), figures.end()), kFrames - 5);

    gate.open();
    producer.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    producer.SendPacket(new CommandPacket(CommandPacket::Stop), 2);
    ASSERT_TRUE(sink.waitForStops(videoEncoders + encoders));
    EXPECT_GT(sink.framesOn(1).size(), 0u);
    for (auto& record : fanout.videoEncoders())
        record->wrapper->TerminateThread(false);
    for (auto& record : fanout.audioEncoders())
        record->wrapper->TerminateThread(false);
}
