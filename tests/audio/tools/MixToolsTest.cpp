/*
 * Plays sox-made WAV files through a mixer rig and measures timing, level, clipping and mono
 * folding in what comes out. A test synthesises its tones into a temporary folder, loads each as a
 * Feed, which is a read position over the file's bytes, and hands the feeds to mix(), which writes
 * one output file. The rig must be started before mix() and is stopped by it, so each case builds
 * a rig of its own. Levels are read from sox's stat report, onset times from goertzel over the
 * decoded samples.
 */
#include "SoxRun.h"
#include "WavFile.h"
#include "audio/AudioFormat.h"
#include "audio/mixer/MixerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

// sox makes the sources and reads back what the mixer made of them: WAV files cut into 10 ms frames
// stamped from their sample counts as a device would, mixed at the level's format, written as 16-bit
// WAV files.
namespace {

std::string runMixTool(const std::string& command) {
    return runCommand(command);
}

// One source of the mix: a WAV file and where its frames are stamped.
struct Feed {
    WavFile wav;
    int sourceId = 0;
    double offsetMs = 0;
    double gain = 1.0;
    bool jitter = false;
    size_t at = 0; // bytes handed over so far

    size_t frameBytes() const { return size_t(wav.channels) * AudioFormatBytes(wav.format); }
    bool done() const { return at >= wav.data.size(); }
    // Derived from the byte position, so no rounding builds up from frame to frame: with 1764
    // bytes of a 44100 Hz stereo 16-bit file handed over, 441 sample frames are gone and the stamp
    // is offsetMs + 10.
    double nextStamp() const { return offsetMs + double(at / frameBytes()) * 1000.0 / wav.rate; }
};

class MixTools : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v sox >/dev/null 2>&1"), 0)
            << "sox is missing: install the Debian package sox";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/ostrivane-mix-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, when there may be no folder to
        // remove.
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // The null input -n leaves the signal to the synth effect, so the format options describe the
    // file written. A failed ASSERT returns from this helper only, not from the test.
    void synth(const std::string& name, const std::string& format, const std::string& effects) {
        ASSERT_EQ(std::system(("sox -n " + format + " " + folder + "/" + name + " " + effects).c_str()), 0);
    }
    // Uses EXPECT because ASSERT returns without a value, which a function returning a Feed can't
    // do.
    Feed load(const std::string& name, int sourceId) {
        Feed feed;
        std::string error;
        EXPECT_TRUE(feed.wav.read(folder + "/" + name, error)) << error;
        feed.sourceId = sourceId;
        return feed;
    }

    // Feeds every source in 10 ms frames, earliest stamp first, through the rig's started mixer and
    // writes what it mixed to `out`; then stops it (the rest frame, which leaves without gain, mute
    // and dither applied, is not written).
    void mix(MixerRig& rig, std::vector<Feed>& feeds, const std::string& out) {
        // A fixed seed repeats the same jitter on every run.
        unsigned jitterSeed = 7;
        for (;;) {
            Feed* next = nullptr;
            for (Feed& feed : feeds) {
                // The choice goes by the unjittered stamps, so jitter changes what a frame claims,
                // not the order of delivery. On equal stamps the earlier feed in the vector goes
                // first.
                if (!feed.done() && (!next || feed.nextStamp() < next->nextStamp()))
                    next = &feed;
            }
            if (!next)
                break;
            // A full frame at 44100 Hz stereo 16-bit is 441 * 4 = 1764 bytes; the last one of a
            // file takes whatever is left.
            const size_t bytes = std::min(size_t(next->wav.rate / 100) * next->frameBytes(), next->wav.data.size() - next->at);
            auto* frame = new AudioFrame;
            frame->allocate(unsigned(bytes), nullptr);
            std::memcpy(frame->data, next->wav.data.data() + next->at, bytes);
            frame->channels = next->wav.channels;
            frame->sampleRate = next->wav.rate;
            frame->sampleFormat = next->wav.format;
            frame->sampleCount = int64_t(bytes / next->frameBytes());
            frame->sourceId = next->sourceId;
            frame->gain = next->gain;
            // Has to be read before the position advances below, or the frame would carry the
            // stamp of the one after it.
            frame->time = next->nextStamp();
            if (next->jitter && next->at > 0) {
                // Unsigned arithmetic wraps by definition. From seed 7 the first draw is 52332
                // after the shift, and 52332 % 11 - 5 = 0 ms. A feed's first frame is left exact,
                // so its start is not moved.
                jitterSeed = jitterSeed * 1103515245u + 12345u;
                frame->time += double(int(jitterSeed >> 16) % 11 - 5); // ±5 ms
            }
            next->at += bytes;
            rig.source.SendPacket(frame, 1);
        }
        WavFile result;
        result.format = SampleFormat::Int16Le;
        result.rate = rig.mixer.outputSampleRate();
        result.channels = rig.mixer.outputChannelCount();
        for (const AudioFrame* frame : rig.out.mixed())
            result.data.insert(result.data.end(), frame->data, frame->data + frame->length);
        rig.stop();
        ASSERT_TRUE(result.writeInt16(out));
    }

    double rms(const std::string& file, const std::string& effects = "") {
        const std::string stat = runMixTool("sox " + file + " -n " + effects + " stat");
        return statValue(stat, "RMS     amplitude");
    }

    std::string folder;
};

// Power of one frequency over a window, by Goertzel.
double goertzel(const std::vector<double>& x, size_t from, size_t length, double frequency, double rate) {
    // The result is not scaled by the window length, so two powers compare only when taken over
    // equally long windows. The caller keeps from + length within x.
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double s1 = 0, s2 = 0;
    for (size_t k = from; k < from + length; ++k) {
        const double s = x[k] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// Where a tone first reaches half the amplitude it has at `referenceMs`, by a window slid one sample at
// a time: the window's middle, where it half covers the tone. The same window for every tone.
double onsetMs(const std::vector<double>& x, double frequency, double rate, double referenceMs) {
    const size_t window = size_t(rate / 20); // 50 ms: 22 cycles of 440 Hz, 50 of 1 kHz
    // The reference window must lie wholly inside the tone, since its power stands for full
    // amplitude.
    const double full = goertzel(x, size_t(referenceMs * rate / 1000.0), window, frequency, rate);
    for (size_t at = 0; at + window < x.size(); ++at) {
        // Power goes with the square of the amplitude, so half the amplitude is a quarter of the
        // power.
        if (goertzel(x, at, window, frequency, rate) >= full / 4) // half the amplitude
            return double(at + window / 2) * 1000.0 / rate;
    }
    return -1;
}

TEST_F(MixTools, TwoTonesHalfASecondApartMixOnTime) {
    synth("a440.wav", "-r 48000 -c 2 -b 32 -e floating-point", "synth 3 sine 440 vol 0.3");
    synth("b1k.wav", "-r 44100 -c 1 -b 16", "synth 2 sine 1000 vol 0.3");
    MixerRig rig;
    rig.enable(0);
    rig.enable(1);
    rig.start();
    std::vector<Feed> feeds{load("a440.wav", 0), load("b1k.wav", 1)};
    // The jitter of up to 5 ms is wider than the 1 ms allowed at the end, so the test fails if
    // single stamps shift the audio.
    feeds[0].jitter = feeds[1].jitter = true;
    feeds[0].offsetMs = 200.0; // silence in front of both onsets
    feeds[1].offsetMs = 700.0;
    const std::string out = folder + "/mix.wav";
    mix(rig, feeds, out);

    const std::string info = runMixTool("sox --i " + out);
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;

    WavFile mixed;
    std::string error;
    ASSERT_TRUE(mixed.read(out, error)) << error;
    // A stereo 16-bit sample frame is 4 bytes; every second sample is the left channel.
    std::vector<double> left(mixed.data.size() / 4);
    for (size_t k = 0; k < left.size(); ++k)
        left[k] = reinterpret_cast<const int16_t*>(mixed.data.data())[k * 2];
    // More than two seconds guarantees that the reference window at 1500 ms lies inside the
    // samples.
    ASSERT_GT(left.size(), size_t(44100 * 2));
    const double first = onsetMs(left, 440.0, 44100.0, 1500.0);
    const double second = onsetMs(left, 1000.0, 44100.0, 1500.0);
    ASSERT_GE(first, 0);
    // Taking the difference cancels any delay common to both tones. A second onset of -1 fails
    // here too.
    EXPECT_NEAR(second - first, 500.0, 1.0) << "440 Hz at " << first << " ms, 1 kHz at " << second << " ms";
}

TEST_F(MixTools, VolumeMuteAndClipping) {
    synth("tone.wav", "-r 44100 -c 2 -b 16", "synth 2 sine 440 vol 0.5");
    synth("loud.wav", "-r 44100 -c 2 -b 16", "synth 2 sine 440 vol -3dB");
    struct Case {
        const char* name;
        const char* file;
        double sourceGain;
        double masterGain;
        bool mute;
        bool dither;
    };
    const Case cases[] = {
        {"unity", "tone.wav", 1.0, 1.0, false, false},     {"half", "tone.wav", 0.5, 1.0, false, false},
        {"muted", "tone.wav", 1.0, 1.0, true, true},       {"muted plain", "tone.wav", 1.0, 1.0, true, false},
        {"gain 2 clips", "loud.wav", 1.0, 2.0, false, false},
    };
    std::map<std::string, std::string> outs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixerRig rig;
        rig.root.setGlobal("AudioAddNoise", c.dither ? "true" : "false");
        rig.enable(0);
        rig.start();
        SetVolAudioMixerCmd master;
        master.gain = c.masterGain;
        master.mute = c.mute ? 1 : 0;
        rig.mixer.execCommand(&master);
        std::vector<Feed> feeds{load(c.file, 0)};
        feeds[0].gain = c.sourceGain;
        // Files are numbered because a name like "muted plain" holds a space, which would split
        // the path in the shell command.
        outs[c.name] = folder + "/" + std::to_string(outs.size()) + ".wav";
        mix(rig, feeds, outs[c.name]);
    }
    // Halving the gain is 20 * log10(2) = 6.02 dB.
    EXPECT_NEAR(20.0 * std::log10(rms(outs["unity"]) / rms(outs["half"])), 6.02, 0.1);
    // The bound lies between one and two 16-bit steps, so dither may reach one step but not two.
    // The next check demands that it is there at all, and the plain mute must be exactly zero.
    EXPECT_LE(statValue(runMixTool("sox " + outs["muted"] + " -n stat"), "Maximum amplitude"), 1.5 / 32768); // stat prints 3 digits
    EXPECT_GT(rms(outs["muted"]), 0.0);
    EXPECT_EQ(statValue(runMixTool("sox " + outs["muted plain"] + " -n stat"), "Maximum amplitude"), 0.0);
    const std::string clipped = runMixTool("sox " + outs["gain 2 clips"] + " -n stat");
    EXPECT_NEAR(statValue(clipped, "Maximum amplitude"), 1.0, 1.5 / 32768) << clipped;
    // An unclipped full-scale sine has an RMS of only 0.707, so a value above 0.75 needs flattened
    // peaks.
    EXPECT_GT(statValue(clipped, "RMS     amplitude"), 0.75); // a sine at 1.41 is mostly flat tops
}

TEST_F(MixTools, AOneChannelMixFoldsAStereoSourceByItsMonoMode) {
    synth("split.wav", "-r 44100 -c 2 -b 16", "synth 2 sine 440 sine 1000 vol 0.25");
    struct Case {
        int mode;
        bool low; // 440 Hz (left) present
        bool high; // 1 kHz (right) present
    };
    // Modes 0 and 1 must keep both tones, mode 2 only the left and mode 3 only the right. Mode 0
    // has to stay first, because mode 1 is compared with its levels.
    const Case cases[] = {{0, true, true}, {1, true, true}, {2, true, false}, {3, false, true}};
    double sumLow = 0, sumHigh = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        MixerRig rig;
        rig.root.settings().GetGeneralLevel()->SetItemContent("audio_num_channels", "1");
        rig.start();
        SetMonoModeCmd mono;
        mono.monoMode = c.mode;
        rig.mixer.execCommand(&mono);
        rig.enable(0);
        std::vector<Feed> feeds{load("split.wav", 0)};
        const std::string out = folder + "/mono" + std::to_string(c.mode) + ".wav";
        mix(rig, feeds, out);
        EXPECT_NE(runMixTool("sox --i " + out).find("Channels       : 1"), std::string::npos);
        // Each band-pass isolates one tone. At amplitude 0.25 its RMS is 0.177, and 0.088 when
        // halved, so both levels clear the 0.05 threshold.
        const double low = rms(out, "sinc -t 50 340-540");
        const double high = rms(out, "sinc -t 50 800-1200");
        EXPECT_EQ(low > 0.05, c.low) << low;
        EXPECT_EQ(high > 0.05, c.high) << high;
        if (c.mode == 0) {
            sumLow = low;
            sumHigh = high;
        }
        if (c.mode == 1) {
            // Each tone in mode 1 must come out at half its level in mode 0.
            EXPECT_NEAR(20.0 * std::log10(sumLow / low), 6.02, 0.2);
            EXPECT_NEAR(20.0 * std::log10(sumHigh / high), 6.02, 0.2);
        }
    }
}

} // namespace
