/*
 * Drives the audio grabber by hand through a GrabberRig and checks which packets reach the
 * recording output. Frames go in through AddPacket and wait in the grabber's queue until a tick or
 * the stop sends them on; ticks after a long quiet spell make silence instead. A tick takes its
 * time in milliseconds, so the cases pick exact moments rather than wait for them. Taking packets
 * from the output also empties it, so a check sees just what was sent since the last one.
 */
#include "GrabberRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class AudioGrabberDelivery : public ::testing::Test {
protected:
    // The 3000 ms bound is the one the absence case has to cross. Index 0 picks "mic" as the
    // camera audio; the screen audio needs no such call, as the grabber picks the 103 input
    // itself.
    void SetUp() override {
        AudioGrabberCommander::Timing timing;
        timing.absenceBoundMs = 3000;
        rig.grabber->setTiming(timing);
        rig.inputs = {GrabberRig::input("mic"), GrabberRig::input("speakers", 103)};
        rig.grabber->initialize();
        rig.grabber->setCameraIndex(0);
    }
    // Starts capture with the camera audio as source 0 and the screen audio as source 1.
    void startCapture() {
        rig.start();
        // Throws away what the start itself sent, so that later checks count only packets the case
        // caused.
        rig.output.take();
    }

    GrabberRig rig;
};

TEST_F(AudioGrabberDelivery, ATickSendsAtMost150FramesAndDropsEmptyOnesTheStopSendsTheRest) {
    startCapture();
    // The frame without samples goes in first and yet 150 frames come out, so it uses up no place
    // in the tick's limit.
    auto* empty = new AudioFrame();
    empty->time = 1000;
    rig.grabber->AddPacket(empty);
    for (int i = 0; i < 200; ++i)
        rig.grabber->AddPacket(GrabberRig::frame(1000 + i, 48));
    rig.tick(1033);
    EXPECT_EQ(rig.output.takeFrames().size(), 150u);
    // The tick left 200 - 150 = 50 frames; these 100 bring the queue to 150, and the stop has to
    // send them all before its own packet.
    for (int i = 0; i < 100; ++i)
        rig.grabber->AddPacket(GrabberRig::frame(1200 + i, 48));
    rig.stop();
    const auto packets = rig.output.take();
    EXPECT_EQ(RecordingOutput::frames(packets).size(), 150u);
    ASSERT_FALSE(packets.empty());
    // The stop packet follows every frame, on the same pin.
    EXPECT_EQ(packets.back()->kind, Packet::CommandPacketKind);
    EXPECT_EQ(static_cast<CommandPacket*>(packets.back().get())->code, CommandPacket::Stop);
    EXPECT_FALSE(rig.grabber->hasMix());
    EXPECT_FALSE(rig.grabber->captureRunning());
}

TEST_F(AudioGrabberDelivery, SilenceContinuesTheLastAudioWithoutGapOrOverlap) {
    startCapture();
    rig.grabber->AddPacket(GrabberRig::frame(1000, 480)); // 10 ms, ends at 1010
    rig.tick(1000);
    ASSERT_EQ(rig.output.takeFrames().size(), 1u);
    rig.tick(1500);
    rig.tick(2000); // exactly 1000 ms since the delivery: nothing yet
    EXPECT_TRUE(rig.output.take().empty());

    // `end` is where the audio sent so far stops, and the next silent frame must begin exactly
    // there. The first silent tick fills 1010 to 2001, which is 991 ms or 47568 samples at 48 kHz;
    // the next two add 1584 and 1608.
    double end = 1010;
    int64_t total = 0;
    for (double at : {2001.0, 2034.0, 2067.5}) {
        rig.tick(at);
        const auto packets = rig.output.take();
        const auto frames = RecordingOutput::frames(packets);
        ASSERT_EQ(frames.size(), 1u) << at;
        const AudioFrame& silence = *frames[0];
        EXPECT_DOUBLE_EQ(silence.time, end);
        EXPECT_EQ(silence.sampleRate, 48000);
        EXPECT_EQ(silence.channels, 2);
        EXPECT_EQ(silence.sampleFormat, SampleFormat::Int16Le);
        EXPECT_EQ(silence.sourceType, AudioSourceKind::Silence);
        EXPECT_EQ(silence.sourceId, 0);
        // Two channels of 16-bit samples take 4 bytes per sample count.
        ASSERT_EQ(silence.length, uint32_t(silence.sampleCount * 4));
        for (uint32_t i = 0; i < silence.length; ++i)
            ASSERT_EQ(silence.data[i], 0);
        end += double(silence.sampleCount) * 1000.0 / 48000.0;
        total += silence.sampleCount;
        // Only whole samples can be sent, so the silence may end up to one sample short of the
        // tick, but no more.
        EXPECT_LE(at - end, 1000.0 / 48000.0);
    }
    // Rounding must not add up from tick to tick: 1057.5 ms at 48 samples per ms is 50760, the sum
    // of the three frames.
    EXPECT_EQ(total, int64_t(std::floor((2067.5 - 1010) * 48)));
}

TEST_F(AudioGrabberDelivery, SilenceBeforeAnyAudioIsMono44100FromTheStartAndEveryTenthIsLogged) {
    startCapture();
    // The ticks run from 2034 to 2661, each more than 1000 ms after the start at 1000, so each one
    // gives a silent frame although no audio has come yet to copy a format from.
    for (int i = 1; i <= 20; ++i)
        rig.tick(2001 + 33 * i);
    const auto frames = rig.output.takeFrames();
    ASSERT_EQ(frames.size(), 20u);
    EXPECT_DOUBLE_EQ(frames[0]->time, 1000.0);
    EXPECT_EQ(frames[0]->sampleRate, 44100);
    EXPECT_EQ(frames[0]->channels, 1);
    EXPECT_EQ(rig.root.logCount("Created null sample !!!! ID:0"), 2);
}

TEST_F(AudioGrabberDelivery, WithoutSourcesTheSilentTicksOnlyLog) {
    // The fixture has already loaded two inputs, so the list must be read again before the empty
    // one counts.
    rig.inputs.clear();
    rig.grabber->loadSourceList();
    startCapture();
    rig.tick(2001);
    rig.tick(2034);
    EXPECT_TRUE(rig.output.takeFrames().empty());
    // Unlike the line about created silence, this one is written on both ticks.
    EXPECT_EQ(rig.root.logCount("Device id 0 DONT EXISTS"), 2);
}

TEST_F(AudioGrabberDelivery, ALastingAbsenceIsReportedOncePerBroadcast) {
    startCapture();
    rig.grabber->AddPacket(GrabberRig::frame(1000, 480));
    rig.tick(1000);
    // The audio ends at 1010 and the ticks go on for almost 8 seconds, well past the bound, yet
    // code 6 is posted once.
    for (double at = 1033; at < 9000; at += 33)
        rig.tick(at);
    auto codes = rig.root.postedErrorCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 6), 1);
    rig.stop();
    rig.start();
    // The new start arms the report again. These 4 seconds cross the bound a second time, and as
    // the records were not cleared, the total becomes 2.
    for (double at = 9000; at < 13000; at += 33)
        rig.tick(at);
    codes = rig.root.postedErrorCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 6), 2);
}

TEST_F(AudioGrabberDelivery, FramesAfterTheCutOffAreRefusedUntilTheNextStart) {
    startCapture();
    rig.grabber->setTiming({});
    rig.root.execCommand(std::make_unique<StopBroadcastBreakSourceCmd>().get()); // at 1000
    // With the break at 1000, the frame at 2500 is still queued and the one at 2501 refused: the
    // default cut-off lies 1500 ms after the break.
    rig.grabber->AddPacket(GrabberRig::frame(2500, 48));
    rig.grabber->AddPacket(GrabberRig::frame(2501, 48));
    EXPECT_EQ(rig.grabber->queueSize(), 1);
    rig.stop();
    rig.start();
    // Far past the old cut-off, but queued again after the new start. The stop had emptied the
    // queue, so the size is 1 and not 2.
    rig.grabber->AddPacket(GrabberRig::frame(5000, 48));
    EXPECT_EQ(rig.grabber->queueSize(), 1);
}

TEST_F(AudioGrabberDelivery, TheAutomaticMixMutesOnlyTheComputersSoundInCameraOnlyMode) {
    struct Case {
        const char* effectMode;
        const char* autoMix;
        bool systemSoundMuted;
    };
    const Case cases[] = {{"2", "true", true}, {"2", "false", false},
                          {"1", "true", false}, {"3", "true", false}, {"4", "true", false}};
    // The three kinds go out in one tick, so each row also shows that the other two stay audible.
    // Muting needs both mode "2" and the automatic mix: the second row takes away the mix, the
    // last three change the mode.
    for (const Case& c : cases) {
        rig.root.setGlobal("effect_mode", c.effectMode);
        rig.root.setGlobal("AudioAutoMix", c.autoMix);
        startCapture();
        for (AudioSourceKind kind : {AudioSourceKind::SystemSound, AudioSourceKind::CaptureInput, AudioSourceKind::Silence})
            rig.grabber->AddPacket(GrabberRig::frame(1000, 48, 48000, 2, kind));
        rig.tick(1000);
        const auto packets = rig.output.take();
        const auto frames = RecordingOutput::frames(packets);
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0]->mute, c.systemSoundMuted) << c.effectMode << " " << c.autoMix;
        EXPECT_FALSE(frames[1]->mute);
        EXPECT_FALSE(frames[2]->mute);
        rig.stop();
    }
}

TEST_F(AudioGrabberDelivery, StartAndStopPacketsLeaveOnOutputOneAndWithoutAudioNoRecorderStarts) {
    rig.root.setAudioRecordEnabled(false);
    // Not startCapture, which would throw away the start packet checked below.
    rig.start();
    EXPECT_FALSE(rig.grabber->captureRunning());
    EXPECT_FALSE(rig.grabber->hasMix() && !rig.grabber->sources().empty() && rig.backend.started > 0);
    rig.stop();
    const auto packets = rig.output.take();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(static_cast<CommandPacket*>(packets[0].get())->code, CommandPacket::Start);
    EXPECT_EQ(static_cast<CommandPacket*>(packets[1].get())->code, CommandPacket::Stop);
    EXPECT_EQ(rig.backend.started, 0);
}

TEST_F(AudioGrabberDelivery, AStartWithoutStoredSourcesCreatesCameraAndScreenAudioWithTheirSettings) {
    // Volumes are stored in thousandths, so "500" becomes 0.5 and "250" becomes 0.25.
    rig.root.setGlobal("AudioVolCam", "500");
    rig.root.setGlobal("AudioMuteCam", "true");
    rig.root.setGlobal("AudioVolScreen", "250");
    startCapture();
    const auto sources = rig.grabber->sources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].secondText, "mic|mic");
    EXPECT_EQ(sources[0].sourceId, 0);
    EXPECT_DOUBLE_EQ(sources[0].volume, 0.5);
    EXPECT_TRUE(sources[0].mute);
    EXPECT_EQ(sources[1].secondText, "@DEFAULT_MONITOR@|speakers");
    EXPECT_EQ(sources[1].sourceId, 1);
    EXPECT_DOUBLE_EQ(sources[1].volume, 0.25);
    EXPECT_EQ(rig.backend.started, 2);
    rig.stop();

    // With a stored source neither is added; a camera index past the list adds no camera audio.
    rig.storeSources({{false, false, 7, 0.8, "speakers|speakers"}});
    // The stored key needs an input with the same text. The 103 input does not match it, because
    // its text is "@DEFAULT_MONITOR@|speakers".
    rig.inputs.push_back(GrabberRig::input("speakers"));
    rig.grabber->loadSourceList();
    startCapture();
    ASSERT_EQ(rig.grabber->sources().size(), 1u);
    EXPECT_EQ(rig.grabber->sources()[0].secondText, "speakers|speakers");
    rig.stop();
    rig.storeSources({});
    rig.grabber->setCameraIndex(5);
    startCapture();
    ASSERT_EQ(rig.grabber->sources().size(), 1u);
    EXPECT_EQ(rig.grabber->sources()[0].type, 103);
}

TEST_F(AudioGrabberDelivery, AStartTheGuiDoesNotFinishInTimeReportsCode3) {
    rig.root.setGlobal("source_time_out", "1");
    AudioGrabberCommander late(&rig.root, "Late");
    AudioGrabberCommander::Environment environment;
    environment.now = [] { return GrabberRig::clock.load(); };
    environment.systemInputs = [](std::vector<AudioDeviceEntry>&) {};
    environment.defaultInputName = [] { return std::string(); };
    late.setEnvironment(std::move(environment));
    late.initialize();
    auto* start = new CommandPacket(CommandPacket::Start);
    // The start waits for a request that the GUI thread has to run. Called directly here with
    // nothing delivering it, the wait of 1 ms runs out.
    late.ReceiveCommandPacketTarget(start, 0); // nobody serves the GUI queue meanwhile
    const auto codes = rig.root.postedErrorCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 3), codes.end());
    EXPECT_EQ(rig.root.logCount("error while waiting for audio started event (1ms)"), 1);
}

TEST_F(AudioGrabberDelivery, TheQueueKeepsAtMostItsBoundOfAudio) {
    AudioGrabberCommander::Timing timing;
    timing.queueBoundMs = 100;
    rig.grabber->setTiming(timing);
    startCapture();
    for (int i = 0; i < 30; ++i)
        rig.grabber->AddPacket(GrabberRig::frame(1000 + 10 * i, 480)); // 10 ms each
    // The 30 frames make 300 ms and the bound holds 10 of them. The oldest 20 go, so the first one
    // left begins at 1000 + 20 * 10 = 1200, and all the drops share one log line.
    EXPECT_EQ(rig.grabber->queueSize(), 10);
    EXPECT_EQ(rig.root.logCount("audio queue above 100 ms, oldest frames dropped"), 1);
    rig.tick(1300);
    const auto frames = rig.output.takeFrames();
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_DOUBLE_EQ(frames[0]->time, 1200.0);
}

TEST_F(AudioGrabberDelivery, FramesWithoutChannelsOrRateAreRefusedAndLoggedOnce) {
    startCapture();
    // Zero channels and a zero rate are tried one at a time, as either alone must keep a frame
    // out.
    rig.grabber->AddPacket(GrabberRig::frame(1000, 48, 48000, 0));
    rig.grabber->AddPacket(GrabberRig::frame(1000, 48, 0, 2));
    EXPECT_EQ(rig.grabber->queueSize(), 0);
    EXPECT_EQ(rig.root.logCount("AudioGrabberCommander: frame refused"), 1);
}

TEST_F(AudioGrabberDelivery, TheQueueSizeIsShownOnlyWhenItChanged) {
    rig.root.keepExecuted<DisplayTextCmd>();
    rig.root.setGlobal("display_debug_info", "true");
    AudioGrabberCommander::Timing timing;
    timing.queueBoundMs = 10; // one 10 ms frame: the size stays 1
    rig.grabber->setTiming(timing);
    startCapture();
    // The first frame makes the size 1; the next two each push out the one before, so no new text
    // is shown.
    for (int i = 0; i < 3; ++i)
        rig.grabber->AddPacket(GrabberRig::frame(1000 + 10 * i, 480));
    // The wider bound applies while capture runs: the fourth frame now stays beside the third, and
    // the size really changes to 2.
    timing.queueBoundMs = 100;
    rig.grabber->setTiming(timing);
    rig.grabber->AddPacket(GrabberRig::frame(1030, 480));
    const auto shown = rig.root.executed<DisplayTextCmd>();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Audio queue: 1"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Audio queue: 2"));
    EXPECT_EQ(shown[0].line, 3);
    EXPECT_EQ(shown[0].textColour, 0xff000000u);
}

} // namespace
