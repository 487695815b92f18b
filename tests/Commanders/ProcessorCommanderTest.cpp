/*
 * Checks the processing chain as a whole: the wiring and registration of its ten stages, the
 * separate roads of start and stop for video and audio, and whether picture and sound still agree
 * in time after passing through. The tests that send packets feed the chain from a plain
 * CommandTarget on its input pins and collect what leaves the output pins in a CodeRecorder. Media
 * changes threads on the way, so both recorders here lock their lists and hand out copies. Those
 * tests connect everything before initialize() and end the chain's threads while the recorder
 * still exists.
 */
#include "Commanders/ProcessorCommander.h"
#include "Commanders/ColorCorrectionCommander.h"
#include "Commanders/ColorspaceConverterCommander.h"
#include "Commanders/ConstantFrameRate.h"
#include "Commanders/EffectsCommander.h"
#include "Commanders/MultiQualityCommander.h"
#include "Commanders/PreviewCommander.h"
#include "Commanders/RescalerCommander.h"
#include "Control/AudioFrame.h"
#include "Control/ThreadWrapperCommander.h"
#include "StageRig.h"
#include "audio/MixerCommander.h"
#include "audio/UvMeterCommander.h"
#include "support/QueuesTaken.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

// The end of the chain on the wrapper's thread: the command codes by the pin they came on.
class CodeRecorder : public CommandTarget {
public:
    CodeRecorder() : CommandTarget(nullptr, "EncoderCommander") {}
    // Takes ownership of the packet: whatever its kind, it is deleted here. Only command packets
    // leave an entry, so video and audio frames pass through without changing the expected lists.
    void ReceivePacket(Packet* packet, int inputPin) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (packet->kind == Packet::CommandPacketKind)
            m_codes.emplace_back(inputPin, static_cast<CommandPacket*>(packet)->code);
        delete packet;
    }
    // Codes that arrive by the command route land in the same list, so the order between the two
    // routes is kept.
    void ReceiveCommandPacket(Packet* packet, int inputPin) override { ReceivePacket(packet, inputPin); }
    // Returns a copy made under the lock, because a packet may be appended on another thread while
    // the test compares.
    std::vector<std::pair<int, int>> codes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_codes;
};

// A root with the sync test on and the mixer's dither off that keeps the text lines that come down
// the tree.
class TextRoot : public StageRoot {
public:
    // Only two keys are answered here and all others get the caller's default. With noise added to
    // the mix, the silence around the click would no longer be exact zeros.
    bool globalBoolSetting(const std::string& key, bool defaultValue) override {
        if (key == "async_test_detect")
            return true;
        if (key == "AudioAddNoise")
            return false;
        return defaultValue;
    }
    // Notes the text before passing the command on, so the tree below still receives every
    // command. The lock is needed because the texts are read by the test while stages may still be
    // sending them.
    void execCommand(Command* command) override {
        if (auto* text = dynamic_cast<DisplayTextCmd*>(command)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_texts.push_back(text->text.toStdString());
        }
        CommandTarget::execCommand(command);
    }
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// The members are built in the order they stand: root comes first because the other two take its
// address, and it is destroyed last for the same reason. The encoder double is registered ahead of
// the processor.
class ProcessorCommanderTest : public ::testing::Test {
protected:
    ProcessorCommanderTest() {
        root.addCommandTarget(&encoder);
        root.addCommandTarget(&processor);
    }
    StageRoot root;
    EncoderOfferDouble encoder{&root};
    ProcessorCommander processor{&root, "ProcessorCommander"};
};

TEST_F(ProcessorCommanderTest, FifteenConnectionsJoinTheStagesInChainOrder) {
    ProcessorCommander& p = processor;
    struct Connection {
        const char* name;
        CommandTarget* from;
        int output;
        CommandTarget* to;
        int input;
    };
    // Each row names one output pin and the input it must lead to. The converter appears on two
    // separate roads: input 1 to output 1 turns source video into RGB early on, and input 0 to
    // output 0 makes YUV12 at the end. Swapping the two would send the frames round the wrong way.
    const Connection table[] = {
        {"sources' video into the wrapper", &p, 0, &p.threadWrapper(), 0},
        {"sources' audio into the wrapper", &p, 3, &p.threadWrapper(), 1},
        {"video to RGB", &p.threadWrapper(), 0, &p.colorspaceConverter(), 1},
        {"RGB to crop and scale", &p.colorspaceConverter(), 1, &p.rescaler(), 0},
        {"scaled to the effects", &p.rescaler(), 0, &p.effects(), 1},
        {"composed to the mixer", &p.effects(), 0, &p.mixer(), 0},
        {"mixer to colour correction", &p.mixer(), 0, &p.colorCorrection(), 0},
        {"corrected to the preview", &p.colorCorrection(), 0, &p.preview(), 0},
        {"preview to the constant rate", &p.preview(), 0, &p.constantFrameRate(), 0},
        {"constant rate to the profile copies", &p.constantFrameRate(), 0, &p.multiQuality(), 0},
        {"profile copies to YUV12", &p.multiQuality(), 0, &p.colorspaceConverter(), 0},
        {"YUV12 out", &p.colorspaceConverter(), 0, &p, 1},
        {"audio to the mixer", &p.threadWrapper(), 1, &p.mixer(), 1},
        {"mix to the preview", &p.mixer(), 1, &p.preview(), 1},
        {"mix out", &p.preview(), 1, &p, 4},
    };
    for (const Connection& c : table) {
        SCOPED_TRACE(c.name);
        const PinConnection* connection = c.from->findConnectionById(c.output);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->target, c.to);
        EXPECT_EQ(connection->inputPin, c.input);
    }
    // Nothing else is wired inside the chain: the outputs to the encoders are the root's to make.
    int connections = 0;
    // Index -1 stands for the processor itself, so its own pins are counted along with those of
    // its children. The table's 15 rows all use different output pins, so a total of 15 leaves no
    // room for an extra connection on pins 0 to 7.
    for (int i = -1; i < processor.childCount(); ++i) {
        CommandTarget* stage = i < 0 ? &processor : processor.child(i);
        for (int pin = 0; pin < 8; ++pin)
            connections += stage->findConnectionById(pin) != nullptr;
    }
    EXPECT_EQ(connections, 15);
    for (int pin = 0; pin < 8; ++pin)
        EXPECT_EQ(p.uvMeter().findConnectionById(pin), nullptr);
}

TEST_F(ProcessorCommanderTest, StagesAreRegisteredInCommandOrderWithTheirKinds) {
    struct Stage {
        const char* name;
        int kind;
    };
    const Stage expected[] = {
        {"ProcessorThreadWrapperCommander", 28},
        {"ColorspaceConverterCommander", 6},
        {"ColorCorrectionCommander", 5},
        {"RescalerCommander", 19},
        {"ConstantFrameRateCommander", 0},
        {"EffectsCommander", 29},
        {"MixerCommander", 44},
        {"PreviewCommander", 11},
        {"UvMeter", 18},
        {"MultiQualityCommander", 50},
    };
    // Fatal on purpose: the loop below indexes ten children and must not run past a shorter list.
    ASSERT_EQ(processor.childCount(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(processor.child(i)->name(), expected[i].name);
        EXPECT_EQ(processor.child(i)->m_commander_id, expected[i].kind);
    }
    EXPECT_EQ(processor.m_commander_id, 13);
    EXPECT_TRUE(processor.preview().isThreaded());
    EXPECT_TRUE(processor.preview().takesPacketsOnSendersThread());
}

TEST_F(ProcessorCommanderTest, StartAndStopTakeTheVideoAndTheAudioRoad) {
    // The recorder's input pin tells the roads apart: 0 is video and 2 is audio, which gives pairs
    // such as {2, Stop}.
    CodeRecorder out;
    processor.ConnectTo(out, ProcessorCommander::kVideoOut, 0);
    processor.ConnectTo(out, ProcessorCommander::kAudioOut, 2);
    CommandTarget sources(&root, "SourceCommander");
    sources.ConnectTo(processor, 3, ProcessorCommander::kVideoIn);
    sources.ConnectTo(processor, 5, ProcessorCommander::kAudioIn);
    processor.initialize();

    // The wrapper hands start and stop on before the sender returns.
    sources.SendPacket(new CommandPacket(CommandPacket::Start), 3);
    EXPECT_EQ(out.codes(), (std::vector<std::pair<int, int>>{{0, CommandPacket::Start}}));
    sources.SendPacket(new CommandPacket(CommandPacket::Start), 5);
    EXPECT_EQ(out.codes().back(), std::make_pair(2, int(CommandPacket::Start)));
    EXPECT_TRUE(processor.preview().isPreviewRunning());

    // A packet on a pin the chain does not use leaves on that pin, which is not connected.
    processor.ReceivePacket(makeFrame(VideoFrame::RGB24, 4, 4), 2);

    // Audio stops first here, the reverse of the start order. The expected list therefore ends
    // with pin 2 before pin 0, which shows that each stop leaves by its own road.
    sources.SendPacket(new CommandPacket(CommandPacket::Stop), 5);
    sources.SendPacket(new CommandPacket(CommandPacket::Stop), 3);
    const std::vector<std::pair<int, int>> expected = {{0, CommandPacket::Start},
                                                       {2, CommandPacket::Start},
                                                       {2, CommandPacket::Stop},
                                                       {0, CommandPacket::Stop}};
    EXPECT_EQ(out.codes(), expected);
    EXPECT_FALSE(processor.preview().isPreviewRunning());
    // out and sources are locals and go before the fixture's processor does, so the threads have
    // to end here, while their targets still exist.
    processor.TerminateThread(true);
}

// A flash in the desktop picture and a click in the sound at the same media time, sent through the
// whole chain (the mixer restamps the sound from its sample count): the preview's sync test finds
// them within one frame of each other.
TEST(ProcessorSync, FlashAndClickMeetWithinAFrame) {
    TextRoot root;
    root.setGlobal("effect_render_mothod", "2");
    EncoderOfferDouble encoder(&root);
    ProcessorCommander processor(&root, "ProcessorCommander");
    root.addCommandTarget(&encoder);
    root.addCommandTarget(&processor);
    CodeRecorder out;
    processor.ConnectTo(out, ProcessorCommander::kVideoOut, 0);
    processor.ConnectTo(out, ProcessorCommander::kAudioOut, 2);
    CommandTarget sources(&root, "SourceCommander");
    sources.ConnectTo(processor, 3, ProcessorCommander::kVideoIn);
    sources.ConnectTo(processor, 5, ProcessorCommander::kAudioIn);
    processor.initialize();
    auto general = root.all().GetGeneralLevel();
    const int width = general->Widget_width();
    const int height = general->Widget_height();
    // The sound is generated at the level's own rate, with 44100 standing in when the setting is
    // not positive, since the rate is a divisor further down.
    const int rate = general->Audio_samples_per_seconds() > 0 ? general->Audio_samples_per_seconds() : 44100;

    sources.SendPacket(new CommandPacket(CommandPacket::Start), 3);
    sources.SendPacket(new CommandPacket(CommandPacket::Start), 5);
    // The mixer is told to take source 0, the same id that the audio packets below carry.
    EnableAudioDeviceMixerCmd enable;
    enable.sourceId = 0;
    root.execCommand(&enable);
    BroadcastingModeCmd screen;
    screen.BroadcastingMode = 0;
    root.execCommand(&screen);

    constexpr double kPeriod = 1000.0 / 30.0;
    constexpr int kFlashTick = 30; // a second in
    // Whole samples per tick: 1470 at 44100. A rate that 30 does not divide is cut down, for
    // example 16000 gives 533.
    const int samplesPerTick = rate / 30;
    for (int tick = 0; tick < 60; ++tick) {
        const double t = tick * kPeriod;
        // The picture is stamped 1 ms before the sync packet of its tick, so it is already due
        // when that sync arrives. Tick 30 is filled with 0xFF and the others with 0x10, which puts
        // the flash at 999 ms.
        VideoFrame* frame =
            makeFrame(VideoFrame::RGB32, width, height, t - 1, tick == kFlashTick ? 0xFF : 0x10);
        frame->sourceKind = VideoFrame::DesktopSource;
        frame->sourceId = VideoFrame::kDesktopSourceId;
        sources.SendPacket(frame, 3);
        Packet* sync = Packet::createSyncPacket(tick, nullptr);
        sync->time = t;
        sources.SendPacket(sync, 3);

        auto* audio = new AudioFrame();
        // Two channels of two bytes each: 1470 samples take 5880 bytes.
        audio->allocate(unsigned(samplesPerTick * 2 * 2), nullptr);
        std::memset(audio->data, 0, audio->length);
        // The click is a single sample, the very first of the packet and in the first channel
        // only, so its media time is the packet's own time.
        if (tick == kFlashTick)
            reinterpret_cast<int16_t*>(audio->data)[0] = 32000;
        // Stamped from the samples sent so far and not from the tick, so consecutive packets join
        // without gaps even when samplesPerTick was cut down. At 44100, tick 30 gives 30 * 1470 *
        // 1000 / 44100 = 1000 ms; at 16000 it gives 999.375 ms.
        audio->time = double(tick) * samplesPerTick * 1000.0 / rate;
        audio->sourceId = 0;
        audio->sampleRate = rate;
        audio->channels = 2;
        audio->sampleCount = samplesPerTick;
        audio->sampleFormat = SampleFormat::Int16Le;
        audio->format = AudioPayloadFormat::Pcm;
        audio->sourceType = AudioSourceKind::CaptureInput;
        sources.SendPacket(audio, 5);
        // A live source delivers no faster than the stream runs: a burst of seconds of media would
        // have the chain drop the pictures that lie too far behind, the flash among them.
        ASSERT_TRUE(queuesTaken(processor)) << "tick " << tick;
    }
    // Picks out the texts that begin with the sync test's prefix; rfind with position 0 matches at
    // the start only. It takes a fresh copy on each call, so it can be polled while the chain
    // runs.
    const auto syncReports = [&root] {
        std::vector<std::string> reports;
        for (const std::string& text : root.texts())
            if (text.rfind("TestAsync ", 0) == 0)
                reports.push_back(text);
        return reports;
    };
    // The stops go once the flash and the click have met in the preview: a stop overtakes the media
    // still on their way, and the queues can all look empty while a stage hands a packet on.
    ASSERT_TRUE(queuesTaken(processor));
    // Not fatal, so that after a timeout the stops and TerminateThread below still run before the
    // locals are destroyed.
    EXPECT_TRUE(becomes([&] { return !syncReports().empty(); }, 60000)) << "the preview never met both";
    sources.SendPacket(new CommandPacket(CommandPacket::Stop), 5);
    sources.SendPacket(new CommandPacket(CommandPacket::Stop), 3);
    // The recorder was declared after the processor and is destroyed before it, so the chain's
    // threads must be finished by the end of the body.
    processor.TerminateThread(true);

    const std::vector<std::string> reports = syncReports();
    // One flash and one click must give exactly one report; a second would mean that something
    // else was taken for a pair.
    ASSERT_EQ(reports.size(), 1u);
    // The prefix "TestAsync " is 10 characters long, so the number starts at index 10. Its sign
    // tells which of the two came first, and the bound of about 33.3 ms holds for either
    // direction.
    const double offset = std::stod(reports[0].substr(10));
    EXPECT_LE(std::fabs(offset), kPeriod) << reports[0];
}

} // namespace
