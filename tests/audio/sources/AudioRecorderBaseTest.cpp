/*
 * Checks what the base audio recorder does without a device behind it: reading settings in Init,
 * counting and handing on frames, settling a format and setting gains. The fixture hangs the
 * recorder under a parent whose root holds the settings and the log, so a test writes a setting,
 * calls the recorder, then reads back its state, the frames the parent took or the logged lines.
 * Init has to come first, since an uninitialised source refuses a format and a start, and drops
 * its frames uncounted.
 */
#include "audio/AudioRecorderBase.h"
#include "SourceFixtures.h"

#include <gtest/gtest.h>

namespace {

class BaseSource : public ::testing::Test {
protected:
    void SetUp() override { source.Setparent(&parent); }

    // The order matters: members go in reverse, so the source is destroyed while its parent and
    // root still exist.
    RecordingRoot root;
    RecordingParent parent{&root};
    AudioRecorderBase source;
};

TEST_F(BaseSource, InitReadsTheSettingsOnceAndWritesOnlyTheAutoMixDefault) {
    root.settings().GetGlobal()->SetItemContent("AudioVolCam", "");
    ASSERT_TRUE(source.Init());
    EXPECT_TRUE(source.autoMix());
    std::string text;
    ASSERT_TRUE(root.settings().GetGlobal()->GetItemContent(text, "AudioAutoMix"));
    EXPECT_EQ(text, "true");
    EXPECT_DOUBLE_EQ(source.cameraVolume(), 0.0);

    // On the scale of thousandths used here 500 would read as 0.5, so a volume still at 0.0 proves
    // that the second Init skipped the settings.
    root.setGlobal("AudioVolCam", "500");
    EXPECT_TRUE(source.Init()); // already initialised: not read again
    EXPECT_DOUBLE_EQ(source.cameraVolume(), 0.0);
}

TEST_F(BaseSource, FormatAndCountersFollowTheLifecycle) {
    EXPECT_FALSE(source.SetFormat(48000, SampleFormat::Int16Le, 2)); // before Init
    EXPECT_FALSE(source.Start());
    ASSERT_TRUE(source.Init());
    // Even after Init the base settles on no format; a class gets one through by overriding
    // TestFormat and GetFormat, as OwnFormatSource does. Just one of the two refusals logs the
    // line.
    EXPECT_FALSE(source.SetFormat(48000, SampleFormat::Int16Le, 2));
    EXPECT_EQ(root.logCount("AudioRecorderBase: Error setting Format"), 1);

    auto* frame = new AudioFrame();
    frame->allocate(100, nullptr);
    source.on_data(frame); // no callback: counted and deleted
    EXPECT_EQ(source.recordedBytes(), 100u);
    source.SetSourceId(5);
    source.setCallback(&parent, &RecordingParent::onFrame);
    frame = new AudioFrame();
    frame->allocate(50, nullptr);
    source.on_data(frame);
    auto frames = parent.take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->sourceId, 5);
    EXPECT_TRUE(source.Destroy());
    // Both counters read 100 + 50 = 150, although only the second frame had a callback to go to.
    EXPECT_EQ(root.logCount("AudioRecorderBase: Destroy (recorded (150)bytes; sended (150)bytes)"), 1);
    frame = new AudioFrame();
    source.on_data(frame); // not initialised: deleted, not counted
    EXPECT_EQ(parent.count(), 0u);
}

// A device that takes only its own format: 44100 Hz float mono, or the asked format when that is it.
class OwnFormatSource : public AudioRecorderBase {
public:
    bool TestFormat(int rate, SampleFormat format, int channels) override {
        return rate == 44100 && format == SampleFormat::Float32Le && channels == 1;
    }
    bool GetFormat(int& rate, SampleFormat& format, int& channels) override {
        rate = 44100;
        format = SampleFormat::Float32Le;
        channels = 1;
        return true;
    }
};

TEST_F(BaseSource, DestinationFormatIsTheOneSetFormatSettledOn) {
    struct Case {
        const char* name;
        int rate;
        SampleFormat format;
        int channels;
    } cases[] = {{"refused: the device's own", 48000, SampleFormat::Int16Le, 2},
                 {"accepted as asked", 44100, SampleFormat::Float32Le, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnFormatSource own;
        own.Setparent(&parent);
        ASSERT_TRUE(own.Init());
        // The first case fails TestFormat, so the format comes from GetFormat and the call still
        // succeeds. Both cases end at one 4-byte float channel, 4 bytes a frame.
        ASSERT_TRUE(own.SetFormat(c.rate, c.format, c.channels));
        int rate = 0, channels = 0;
        SampleFormat format = SampleFormat::Invalid;
        EXPECT_TRUE(own.GetDestFormat(rate, format, channels));
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(format, SampleFormat::Float32Le);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(own.bytesPerFrame(), 4);
    }
}

TEST_F(BaseSource, BroadcastingModeSetsTheGainOfCameraAndScreenAudio) {
    struct Case {
        const char* name;
        const char* autoMix;
        const char* cameraMute;
        int mode;
        double camera, screen;
    } cases[] = {
        {"auto mix, camera only", "true", "false", 1, 1.0, 0.0},
        {"auto mix, 3D mix", "true", "false", 4, 1.0, 1.0},
        {"own levels, camera muted", "false", "true", 2, 0.0, 0.25},
        {"own levels", "false", "false", 2, 0.8, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.setGlobal("AudioAutoMix", c.autoMix);
        root.setGlobal("AudioMuteCam", c.cameraMute);
        // Levels are stored in thousandths: 0.8 and 0.25. Auto mix ignores them and gives 0 or 1
        // by mode.
        root.setGlobal("AudioVolCam", "800");
        root.setGlobal("AudioVolScreen", "250");
        AudioRecorderBase local;
        local.Setparent(&parent);
        local.Init();
        local.SetBroadcatingMode(c.mode);
        AudioFrame camera, screen;
        // The camera's frame keeps its default id; the id decides which level a frame gets.
        screen.sourceId = 1;
        local.ApplyBroadcatingMode(&camera);
        local.ApplyBroadcatingMode(&screen);
        EXPECT_DOUBLE_EQ(camera.gain, c.camera);
        EXPECT_DOUBLE_EQ(screen.gain, c.screen);
    }
    EXPECT_DOUBLE_EQ(source.GetVolumeMaster(), -1.0);
}

} // namespace
