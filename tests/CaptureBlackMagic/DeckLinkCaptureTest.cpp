/*
 * Runs a simulated card through the whole capture path and checks what reaches the log: frame
 * times, formats, 3D pictures, audio samples and diagnostic counts. CardCapture builds the chain
 * from scenario text; a test starts the device, waits for the frames it expects and reads the
 * copies, after a stop where totals or [STOP] lines matter. The audio test also writes a WAV file
 * and has ffprobe read it, so that tool must be installed.
 */
#include "CaptureBlackMagic/BlackMagicDevice.h"
#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "CaptureBlackMagic/CardTestRig.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// One card of the scenario text, started at the given media type, delivering into the log.
struct CardCapture {
    // `card` continues the card block begun in the initializer, so its lines need the same indent
    // and a line break at the end. The driver is installed in the initializer list and thus before
    // the body creates the iterator.
    explicit CardCapture(const std::string& card, uint32_t mode = FourCC("Hp25"), uint32_t flags = 0,
                         bool grabAudio = false)
        : driver("card Sim Card\n  video SDI\n  speed 0\n" + card), log(&root) {
        // The card delivers as fast as it can, so its clock runs away from the wall clock by an
        // amount that depends on the machine's load; thresholds this wide keep the handler on the
        // card's own clock, which is what these tests read.
        root.setGlobal("device_async_treshold_level_1", "100000000");
        root.setGlobal("device_async_treshold_level_2", "100000000");
        root.addCommandTarget(&log);
        AppendBlackMagicDevices(devices, CComPtr<IDeckLinkIterator>(CreateDeckLinkIteratorInstance()));
        device = std::dynamic_pointer_cast<BlackMagicDevice>(devices.at(0));
        connectDevice(*device, log, grabAudio);
        device->SetMediaType(std::make_shared<BlackMagicMediaType>(mode, bmdFormat8BitYUV, flags));
    }
    ~CardCapture() {
        // Delivery ends first; then both references to the device, in `devices` and in `device`,
        // are dropped, and only then is the log unhooked. In another order a late frame could
        // reach a log that is already gone.
        device->Stop();
        devices.clear();
        device.reset();
        root.removeCommandTarget(&log);
    }

    // The order of these members matters: the log takes the root as its parent, so the root must
    // be built before it and destroyed after it.
    RecordingRoot root;
    ScopedSimulatedDriver driver;
    CardFrameLog log;
    std::vector<std::shared_ptr<CaptureDevBase>> devices;
    std::shared_ptr<BlackMagicDevice> device;
};

TEST(DeckLinkCapture, FiveSecondsAtHp25GiveFramesFortyMsApartUnderEveryClockAnomaly) {
    struct Case {
        const char* name;
        const char* anomalies;
    };
    // An anomaly line names a position and, where needed, an amount: `backstep 5 30` sets the
    // stream clock back by 30 ms at frame 5. The two combined cases disturb both clocks at once,
    // so neither can serve as the reference for correcting the other.
    const Case cases[] = {
        {"steady", ""},
        {"first stream time 10 s", "  anomaly firststreamtime 0 10000\n"},
        {"stream clock 30 ms back", "  anomaly backstep 5 30\n"},
        {"hardware clock stalls", "  anomaly stallhardware 5 3\n"},
        {"hardware clock runs back", "  anomaly backhardware 5\n"},
        {"step back while the hardware clock stalls",
         "  anomaly stallhardware 5 3\n  anomaly backstep 6 30\n"},
        {"step back as the hardware clock runs back", "  anomaly backhardware 6\n  anomaly backstep 6 30\n"},
        {"durations unset, negative and too long",
         "  anomaly duration 3 -1\n  anomaly duration 4 -5\n  anomaly duration 7 100001\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardCapture capture(std::string("  modes Hp25\n  frames 125\n") + c.anomalies);
        ASSERT_TRUE(capture.device->Start());
        // 125 frames at 25 a second are the five seconds of the test's name.
        ASSERT_TRUE(capture.log.waitForVideo(125));
        capture.device->Stop();
        const std::vector<CardFrameLog::Video> frames = capture.log.video();
        ASSERT_EQ(frames.size(), 125u);
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].format, VideoFrame::HDYC);
            EXPECT_EQ(frames[i].width, 1920);
            EXPECT_EQ(frames[i].height, 1080);
            if (i > 0) {
                // 1000 / 25 is 40 ms. The tolerance is so narrow that even a small part of a 30 ms
                // clock step would fail. ASSERT ends the test at the first bad gap, where EXPECT
                // could report up to 124 of them.
                ASSERT_NEAR(frames[i].time - frames[i - 1].time, 40.0, 1e-6) << "frame " << i;
            }
        }
        EXPECT_EQ(capture.root.logCount("DeckLink diagnostic [STOP]: VideoFrameCount=125"), 1);
    }
}

TEST(DeckLinkCapture, StandardDefinitionFramesKeepTheirFormat) {
    CardCapture capture("  modes ntsc\n  frames 3\n", FourCC("ntsc"));
    ASSERT_TRUE(capture.device->Start());
    ASSERT_TRUE(capture.log.waitForVideo(3));
    EXPECT_EQ(capture.log.video()[0].format, VideoFrame::UYVY);
    // One frame lasts 1001 / 30000 s, about 33.367 ms; the fraction is spelled out because a
    // rounded value would miss the tolerance.
    EXPECT_NEAR(capture.log.video()[2].time - capture.log.video()[1].time, 1001.0 / 30.0, 1e-6);
}

TEST(DeckLinkCapture, NullCallbacksAreReportedOnceAndTenBitFramesDropped) {
    CardCapture capture("  modes Hp25\n  frames 10\n  anomaly nullframes 3 3\n  anomaly v210 4 5\n");
    ASSERT_TRUE(capture.device->Start());
    // Ten frames less the five in v210 leave five. The v210 run ends before the last frame, so the
    // fifth recorded frame is also the card's last and the stop below cuts nothing off.
    ASSERT_TRUE(capture.log.waitForVideo(5));
    capture.device->Stop();
    EXPECT_EQ(capture.log.video().size(), 5u) << "frames 4 to 8 carried v210";
    // The null callbacks come on top of the ten frames: they are summed up in one line for video
    // and one for audio, and VideoFrameCount stays at 10.
    EXPECT_EQ(capture.root.logCount("DeckLink: 3 NULL video frames reported in callback"), 1);
    EXPECT_EQ(capture.root.logCount("DeckLink: 3 NULL audio packets reported in callback"), 1);
    EXPECT_EQ(capture.root.logCount("DeckLink diagnostic [STOP]: VideoFrameCount=10"), 1);
}

TEST(DeckLinkCapture, ThreeDFramesCarryTheRightEyeBelowTheLeft) {
    CardCapture capture("  modes Hp25\n  modes3d Hp25\n  frames 3\n", FourCC("Hp25"), 2);
    ASSERT_TRUE(capture.device->Start());
    ASSERT_TRUE(capture.log.waitForVideo(3));
    const CardFrameLog::Video frame = capture.log.video()[0];
    // Both eyes arrive in one picture of 2 x 1080 rows. The lower half starts at row 1080, so its
    // first byte belongs to the right eye.
    EXPECT_EQ(frame.height, 2160);
    EXPECT_EQ(frame.packing, VideoFrame::ChannelsPacking::StackedPair);
    EXPECT_EQ(frame.firstByte, 192) << "the simulated left eye's U";
    EXPECT_EQ(frame.lowerFirstByte, 64) << "the simulated right eye's U";
}

// The strength of one frequency in the samples of one channel (Goertzel), relative to the signal.
double toneLevel(const std::vector<int16_t>& interleaved, int channels, int channel, double frequency,
                 double rate) {
    // The angle that the wanted frequency advances per sample, in radians.
    const double w = 2.0 * M_PI * frequency / rate;
    double s1 = 0, s2 = 0, energy = 0;
    size_t n = 0;
    // Starts at the wanted channel and steps over the others; `n` counts the samples of this
    // channel alone.
    for (size_t i = size_t(channel); i < interleaved.size(); i += size_t(channels), ++n) {
        const double x = interleaved[i];
        const double s = x + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    // A pure sine of amplitude A over n samples has a power near (A n / 2)^2 and an energy near
    // A^2 n / 2. Dividing by energy * n / 2 therefore gives about 1 for a pure tone and about 0
    // for a different one. Silence has no energy and answers 0 instead of dividing by zero.
    return energy > 0 ? power / (energy * double(n) / 2.0) : 0.0;
}

// What a command prints. Through popen, not QProcess: QProcess starts its child with a clone that
// shares the address space and runs intercepted calls there, which corrupts ThreadSanitizer's
// records of this process (later captures then report races under locks they hold).
std::string commandOutput(const std::string& command) {
    std::string output;
    // If the pipe cannot be opened the result is empty, which the caller has to check. Only
    // standard output is collected.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// Writes a plain 44-byte WAV header and then the samples. The numbers go out in the machine's own
// byte order, while WAV wants little-endian, so this relies on a little-endian machine. The file
// is closed on return and can be read at once.
void writeWav(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the sample data.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    // The format block is 16 bytes long and its type 1 means uncompressed PCM. For two channels at
    // 48000 Hz the byte rate below is 48000 * 2 * 2 = 192000 and the size of one sample group is
    // 4.
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(uint16_t(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
}

TEST(DeckLinkCapture, SixteenChannelsArriveAsTheTwoChosenAt48kHz) {
    CardCapture capture("  modes Hp25\n  frames 50\n  channels 16\n", FourCC("Hp25"), 0, true);
    {
        std::lock_guard<Mutex> lock(capture.device->m_AudioLock);
        // Channels are counted from 1 here: the third becomes the first channel of the output and
        // the seventh the second. They are set under the audio lock and before the start, so the
        // very first packet already has them.
        capture.device->m_AudioHandler.SetRequiredChannels(3, 7);
    }
    ASSERT_TRUE(capture.device->Start());
    ASSERT_TRUE(capture.log.waitForVideo(50));
    capture.device->Stop();
    EXPECT_EQ(capture.root.logCount("AudioChannelCount=16"), 1);
    std::vector<int16_t> samples;
    for (const CardFrameLog::Audio& a : capture.log.audio()) {
        ASSERT_EQ(a.channels, 2);
        ASSERT_EQ(a.rate, 48000);
        ASSERT_EQ(a.format, SampleFormat::Int16Le);
        samples.insert(samples.end(), a.samples.begin(), a.samples.end());
    }
    // 50 frames at 25 a second last two seconds; times 48000 samples and two channels, that is
    // 192000 values with no gap or surplus.
    ASSERT_EQ(samples.size(), size_t(2 * 48000 * 2)) << "two seconds of two channels";

    // The folder and the file in it are removed when the test ends.
    QTemporaryDir folder;
    const std::string wav = folder.filePath("card.wav").toStdString();
    writeWav(wav, samples, 2, 48000);
    const std::string shown =
        commandOutput("ffprobe -v error -show_entries stream=channels,sample_fmt,sample_rate "
                      "-of default=noprint_wrappers=1 '" +
                      wav + "'");
    ASSERT_FALSE(shown.empty()) << "ffprobe is needed (apt-get install ffmpeg)";
    EXPECT_NE(shown.find("sample_fmt=s16"), std::string::npos) << shown;
    EXPECT_NE(shown.find("sample_rate=48000"), std::string::npos) << shown;
    EXPECT_NE(shown.find("channels=2"), std::string::npos) << shown;

    // Channel c of the card carries 200 + 100 c Hz (c from 0): the third and the seventh are 400 and 800 Hz.
    EXPECT_GT(toneLevel(samples, 2, 0, 400, 48000), 0.9);
    EXPECT_GT(toneLevel(samples, 2, 1, 800, 48000), 0.9);
    // The other channel's tone must be almost absent, which would catch swapped or mixed channels.
    EXPECT_LT(toneLevel(samples, 2, 0, 800, 48000), 0.01);
}

TEST(DeckLinkCapture, AudioStampsStayContiguousThroughOverlapsAndJumpsAhead) {
    struct Case {
        const char* name;
        const char* anomalies;
    };
    // Both anomalies move the card's own audio times at packet 5, by an overlap or a jump. The
    // delivered stamps must not follow them: packets stay 40 ms apart, one to each of the 12
    // frames.
    const Case cases[] = {
        {"steady", ""},
        {"overlap", "  anomaly audiooverlap 5 10\n"},
        {"five seconds ahead", "  anomaly audioahead 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardCapture capture(std::string("  modes Hp25\n  frames 12\n  channels 2\n") + c.anomalies,
                            FourCC("Hp25"), 0, true);
        ASSERT_TRUE(capture.device->Start());
        ASSERT_TRUE(capture.log.waitForVideo(12));
        capture.device->Stop();
        const std::vector<CardFrameLog::Audio> audio = capture.log.audio();
        ASSERT_EQ(audio.size(), 12u);
        for (size_t i = 1; i < audio.size(); ++i)
            EXPECT_NEAR(audio[i].time - audio[i - 1].time, 40.0, 1e-6) << "packet " << i;
    }
}

TEST(DeckLinkCapture, WithoutAudioGrabbingPacketsAreTimedButNotDelivered) {
    // Audio grabbing is off by default in CardCapture, so the card still sends sound but none may
    // reach the log.
    CardCapture capture("  modes Hp25\n  frames 5\n  channels 2\n");
    ASSERT_TRUE(capture.device->Start());
    ASSERT_TRUE(capture.log.waitForVideo(5));
    capture.device->Stop();
    EXPECT_TRUE(capture.log.audio().empty());
    // The packets are counted all the same: five frames of 40 ms hold 5 * 1920 = 9600 samples.
    // Both channels together count as one sample here.
    EXPECT_EQ(capture.root.logCount("AudioSampleCount=9600"), 1);
}

} // namespace
