/*
 * Checks the source for system inputs against a fake backend that records each open and hands in
 * buffers on demand. Start splits the device id, opens the device and, if the format is refused,
 * opens it again with the device's own. Buffers then take one of two paths: through the callback
 * handler after a normal open, or straight through the source after a reopen, and the two stamp
 * time differently. Frames from either path end up at the parent, where the tests take them.
 */
#include "audio/AudioRecorderQuickTime.h"
#include "SourceFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The handler's clock in milliseconds. It sits outside the fixture because the time source is a
// plain function with no object to read from, so SetUp resets it for each test.
double s_now = 0;
double fixedNow() {
    return s_now;
}

class QuickTimeSource : public ::testing::Test {
protected:
    void SetUp() override {
        s_now = 0;
        source.Setparent(&parent);
        source.SetSourceId(3);
        source.callbackHandler().SetTimeSource(&fixedNow);
        ASSERT_TRUE(source.Init());
    }

    bool startWith(const std::string& id) {
        source.SetDevice(id);
        return source.Start();
    }

    RecordingRoot root;
    RecordingParent parent{&root};
    // Declared before the source, so it outlives it and can still take the close of a device left
    // running.
    FakeDeviceBackend backend;
    AudioRecorderQuickTime source;
};

// "A|B|C" gives the id "A" and the name "B|C"; an empty part before the bar is accepted too.
TEST_F(QuickTimeSource, SplitsTheDeviceIdAtTheFirstBarOnly) {
    struct Case {
        const char* id;
        const char* uniqueId;
        const char* name;
    } cases[] = {{"A|B|C", "A", "B|C"}, {"|B", "", "B"}, {"sine|Sine source", "sine", "Sine source"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(startWith(c.id));
        const DeviceNameInfo::DevInputInfo& input = backend.requests.back().info.inputs.at(0);
        EXPECT_EQ(input.deviceClass, c.uniqueId);
        EXPECT_EQ(input.displayName, c.name);
        EXPECT_EQ(backend.requests.back().type, kAudioDeviceType);
        EXPECT_TRUE(source.Stop());
    }
}

TEST_F(QuickTimeSource, AFailedStartLeavesNothingStartedSoARetryWorks) {
    EXPECT_FALSE(startWith("no bar"));
    EXPECT_EQ(root.logCount("AudioRecorderQuickTime: Start incorrect audio device ID."), 1);
    EXPECT_FALSE(source.isStarted());

    // Any error but a refused format closes the handle and fails the start.
    backend.openCodes = {-50};
    EXPECT_FALSE(startWith("mic|Mic"));
    // The handle is closed although the device never started. The count of 1 also shows that the
    // id without a bar closed none.
    EXPECT_EQ(backend.closed, 1);
    EXPECT_EQ(backend.started, 0);
    EXPECT_FALSE(source.isStarted());

    // The one error code is used up, so this open succeeds.
    EXPECT_TRUE(startWith("mic|Mic"));
    EXPECT_EQ(backend.started, 1);
}

TEST_F(QuickTimeSource, ARefusedFormatReopensWithTheDevicesOwnFormat) {
    backend.openCodes = {kDeviceErrorFormatRefused, 0};
    ASSERT_TRUE(startWith("mic|Mic"));
    // The refused open and the reopen are separate requests.
    ASSERT_EQ(backend.requests.size(), 2u);
    EXPECT_EQ(root.logCount("with default parameters..."), 1);
    // The reopen builds its own frames at the device's format.
    source.setCallback(&parent, &RecordingParent::onFrame);
    int16_t mono[2] = {};
    // The arguments are data, bytes, bits, rate, samples, channels, device time, time scale, then
    // optionally host time and format flags. Here 2 mono samples of 2 bytes make the 4 bytes.
    backend.deliver(mono, sizeof(mono), 16, 32000, 2, 1, 0, 32000);
    auto frames = parent.take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->sampleRate, 32000);
    EXPECT_EQ(frames[0]->channels, 1);

    ASSERT_TRUE(source.Stop());
    backend.openCodes = {kDeviceErrorFormatRefused, kDeviceErrorFormatRefused};
    EXPECT_FALSE(startWith("mic|Mic"));
    // The first start closed its refused handle (1) and its Stop the reopened one (2); the failed
    // start closed both of its own (3 and 4).
    EXPECT_EQ(backend.closed, 4); // the first reopen was closed by its Stop
}

TEST_F(QuickTimeSource, TheRedirectorKeepsTheSettingsTimestampMethodAndMarksItsFrames) {
    // Written before the start so that it can take effect there: the redirector keeps this 1,
    // while the microphone below ends at 2 under the same setting.
    root.setGlobal("device_timestamp_method", "1");
    ASSERT_TRUE(startWith("@DEFAULT_MONITOR@|OstrivaneAudioredirector"));
    EXPECT_EQ(source.callbackHandler().timestampMethod(), 1);
    EXPECT_EQ(source.callbackHandler().audioSource(), AudioSourceKind::SystemSound);
    ASSERT_TRUE(source.Stop());

    AudioRecorderQuickTime microphone;
    microphone.Setparent(&parent);
    microphone.Init();
    microphone.SetDevice("mic|Mic");
    ASSERT_TRUE(microphone.Start());
    EXPECT_EQ(microphone.callbackHandler().timestampMethod(), 2);
}

TEST_F(QuickTimeSource, BuildsFramesFromWholeBuffersAndDropsBadOnes) {
    root.setGlobal("device_timestamp_method", "1");
    ASSERT_TRUE(startWith("mic|Mic"));
    // Volume and mute are set after the start and still reach the next frame.
    source.SetVolume(0.5);
    source.SetMute(true);
    // 1024 values of 2 bytes are 2048 bytes, enough for the longest case.
    std::vector<int16_t> samples(1024, 7);
    struct Case {
        const char* name;
        uint32_t length;
        int bits, samples, channels;
        int64_t timeScale;
        bool kept;
    } cases[] = {
        {"2048 bytes for 512 stereo samples", 2048, 16, 512, 2, 44100, true},
        {"one byte short", 2047, 16, 512, 2, 44100, false},
        {"time scale 0", 2048, 16, 512, 2, 0, false},
        {"12 bits", 2048, 12, 512, 2, 44100, false},
        {"no channels", 2048, 16, 512, 0, 44100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.take();
        backend.deliver(samples.data(), c.length, c.bits, 44100, c.samples, c.channels, 0, c.timeScale);
        auto frames = parent.take();
        // A buffer is kept only if its length fits its description: 512 samples * 2 channels * 2
        // bytes = 2048, so 2047 is dropped whole instead of being cut to fewer samples.
        ASSERT_EQ(frames.size(), c.kept ? 1u : 0u);
        if (!c.kept)
            continue;
        EXPECT_EQ(frames[0]->sampleCount, 512);
        EXPECT_EQ(frames[0]->length, 2048u);
        EXPECT_EQ(frames[0]->sourceId, 3);
        EXPECT_EQ(frames[0]->sampleFormat, SampleFormat::Int16Le);
        EXPECT_DOUBLE_EQ(frames[0]->gain, 0.5);
        EXPECT_TRUE(frames[0]->mute);
    }
    // Four buffers were dropped, but only one of them logs this line.
    EXPECT_EQ(root.logCount("SOURCE:[a] Error user data size!!!!"), 1);
}

TEST_F(QuickTimeSource, TheTwoPathsRoundTheDeviceTimeDifferently) {
    root.setGlobal("device_timestamp_method", "1");
    int16_t samples[4] = {};
    // Through the handler: integer milliseconds, 1/3 s is 333.
    ASSERT_TRUE(startWith("mic|Mic"));
    s_now = 5000;
    // Device time 0 arrives at 5000, which fixes the offset. The next buffer, at 1/3 s, becomes
    // 5000 + 333 = 5333 although the clock says 5333.4.
    backend.deliver(samples, 4, 16, 44100, 1, 2, 0, 3);
    s_now = 5333.4;
    backend.deliver(samples, 4, 16, 44100, 1, 2, 1, 3);
    auto frames = parent.take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_DOUBLE_EQ(frames[1]->time, 5333.0);
    s_now = 15000.2;
    backend.deliver(samples, 4, 16, 44100, 1, 2, 10 * 44100, 44100);
    // 10 s of device time on the same offset: 5000 + 10000, again not the clock's 15000.2.
    EXPECT_DOUBLE_EQ(parent.take().at(0)->time, 15000.0);
    ASSERT_TRUE(source.Stop());

    // Direct path after a reopen: 333.33..., offset fixed by this source's first buffer of each start.
    source.setCallback(&parent, &RecordingParent::onFrame);
    // The second start has to take a fresh offset: with the old one its frame would be stamped
    // 1333.33 and not 9333.33.
    for (int64_t host : {1000, 9000}) {
        SCOPED_TRACE(host);
        backend.openCodes = {kDeviceErrorFormatRefused, 0};
        ASSERT_TRUE(startWith("mic|Mic"));
        backend.deliver(samples, 4, 16, 32000, 1, 2, 0, 3, host);
        // The host time 50 ms on must not move the stamp, since only the first buffer sets the
        // offset.
        backend.deliver(samples, 4, 16, 32000, 1, 2, 1, 3, host + 50);
        frames = parent.take();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_DOUBLE_EQ(frames[1]->time, double(host) + 1000.0 / 3.0);
        // An ordinary input is device input, not made-up silence.
        EXPECT_EQ(frames[1]->sourceType, AudioSourceKind::CaptureInput);
        ASSERT_TRUE(source.Stop());
    }
}

TEST_F(QuickTimeSource, InterleavesPlanarBuffersIntoExactlyTheBytesTheSamplesNeed) {
    ASSERT_TRUE(startWith("mic|Mic"));
    // Two planes of three samples, delivered in a buffer longer than they need.
    const int16_t planes[8] = {1, 2, 3, -1, -2, -3, 99, 99};
    // 2 planes * 3 samples * 2 bytes need 12 of the 16 bytes. The second plane starts right after
    // the first one's three samples, at index 3 and not at half the buffer, and the 99s are left
    // out.
    backend.deliver(planes, sizeof(planes), 16, 48000, 3, 2, 0, 48000, 0,
                    kAudioFormatFlagSignedInteger | kAudioFormatFlagNonInterleaved);
    auto frames = parent.take();
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0]->length, 12u);
    const auto* out = reinterpret_cast<const int16_t*>(frames[0]->data);
    EXPECT_EQ(std::vector<int16_t>(out, out + 6), (std::vector<int16_t>{1, -1, 2, -2, 3, -3}));
}

TEST(QuickTimeRules, MapsCoreAudioDescriptionsToSampleFormats) {
    struct Case {
        unsigned long id, flags;
        int bits;
        SampleFormat expected;
    } cases[] = {
        {0, kAudioFormatFlagSignedInteger, 16, SampleFormat::Invalid},
        {kAudioFormatLinearPcm, kAudioFormatFlagFloat, 32, SampleFormat::Float32Le},
        {kAudioFormatLinearPcm, kAudioFormatFlagFloat | kAudioFormatFlagBigEndian, 32,
         SampleFormat::Float32Be},
        {kAudioFormatLinearPcm, kAudioFormatFlagFloat, 64, SampleFormat::Invalid},
        {kAudioFormatLinearPcm, kAudioFormatFlagSignedInteger, 8, SampleFormat::Signed8},
        {kAudioFormatLinearPcm, kAudioFormatFlagSignedInteger, 24, SampleFormat::Int24Le},
        {kAudioFormatLinearPcm, kAudioFormatFlagSignedInteger | kAudioFormatFlagBigEndian, 32,
         SampleFormat::Int32Be},
        {kAudioFormatLinearPcm, kAudioFormatFlagSignedInteger, 20, SampleFormat::Invalid},
        {kAudioFormatLinearPcm, 0, 8, SampleFormat::Unsigned8},
        {kAudioFormatLinearPcm, 0, 16, SampleFormat::Invalid},
    };
    // Float is mapped at 32 bits only, and samples neither float nor signed at 8 bits only. An
    // unknown id or an odd width such as 20 bits gives Invalid, not the nearest format.
    for (const Case& c : cases)
        EXPECT_EQ(SampleFormatFromAudioDescription(c.id, c.flags, c.bits), c.expected)
            << c.flags << " " << c.bits;

    AudioRecorderQuickTime source;
    EXPECT_EQ(source.AddDtToAverage(100), 100);
    // The first value is taken as it is; after that the average moves by a twentieth of the
    // difference: 100 + (200 - 100) / 20 = 105.
    EXPECT_EQ(source.AddDtToAverage(200), 105);
}

TEST_F(QuickTimeSource, StopWithoutStartLogsTheStopLinesOnly) {
    EXPECT_TRUE(source.Stop());
    for (const char* line : {"AudioRecorderQuickTime: Stop device(0)",
                             "AudioRecorderQuickTime: Device Stoped", "AudioRecorderQuickTime: leave"})
        EXPECT_EQ(root.logCount(line), 1) << line;
    // Stop succeeds and logs, but never asks the backend for a device.
    EXPECT_TRUE(backend.requests.empty());
}

} // namespace
