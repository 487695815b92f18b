#include "Control/AudioFrame.h"
#include "SoxRun.h"
#include "WavFile.h"
#include "audio/AudioFormat.h"
#include "audio/AudioFrameConvertor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

// sox makes the sources and reads back what the convertor wrote: 48 kHz float and 5.1 WAVs in,
// 44.1 kHz stereo 16-bit WAVs out, fed through one convertor in 10 ms frames as a device would.
namespace {

std::string run(const std::string& command) {
    return runCommand(command);
}

// The frequency of the strongest bin of stat's spectrum of one channel.
double spectrumPeak(const std::string& file, int channel) {
    const std::string spectrum = run("sox " + file + " -n remix " + std::to_string(channel) + " stat -freq");
    std::istringstream lines(spectrum);
    double best = 0, peak = -1;
    for (std::string line; std::getline(lines, line);) {
        double frequency = 0, magnitude = 0;
        if (std::sscanf(line.c_str(), "%lf %lf", &frequency, &magnitude) == 2 && magnitude > best) {
            best = magnitude;
            peak = frequency;
        }
    }
    return peak;
}

class SoxTools : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v sox >/dev/null 2>&1"), 0)
            << "sox is missing: install the Debian package sox";
        char pattern[] = "/tmp/ostrivane-sox-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        if (std::getenv("OSTRIVANE_KEEP_OUTPUT")) // to listen to the files
            std::printf("sox files kept in %s\n", folder.c_str());
        else if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // Converts a WAV file to 44.1 kHz stereo 16-bit through one convertor, 10 ms per frame.
    void convertFile(const std::string& in, const std::string& out) {
        WavFile source;
        std::string error;
        ASSERT_TRUE(source.read(in, error)) << error;
        AudioFrameConvertor convertor(SampleFormat::Int16Le, 44100, 2, MonoMode::Sum, nullptr, true, -90,
                                      0.14, 18);
        const size_t frameBytes = size_t(source.channels) * AudioFormatBytes(source.format);
        const size_t chunk = size_t(source.rate / 100) * frameBytes;
        WavFile result;
        result.format = SampleFormat::Int16Le;
        result.rate = 44100;
        result.channels = 2;
        for (size_t at = 0; at < source.data.size(); at += chunk) {
            const size_t bytes = std::min(chunk, source.data.size() - at);
            auto frame = std::make_unique<AudioFrame>();
            frame->allocate(unsigned(bytes), nullptr);
            std::memcpy(frame->data, source.data.data() + at, bytes);
            frame->channels = source.channels;
            frame->sampleRate = source.rate;
            frame->sampleFormat = source.format;
            auto converted = convertor.Convert(std::move(frame));
            ASSERT_NE(converted, nullptr);
            result.data.insert(result.data.end(), converted->data, converted->data + converted->length);
        }
        ASSERT_TRUE(result.writeInt16(out));
    }

    std::string folder;
};

TEST_F(SoxTools, A48kFloatToneBecomes44kStereo16Bit) {
    const std::string tone = folder + "/tone.wav", out = folder + "/out.wav";
    ASSERT_EQ(
        std::system(
            ("sox -n -r 48000 -c 2 -b 32 -e floating-point " + tone + " synth 10 sine 1000 vol 0.5").c_str()),
        0);
    convertFile(tone, out);
    const std::string info = run("sox --i " + out);
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    EXPECT_NE(info.find("Duration       : 00:00:10.00"), std::string::npos) << info;

    const std::string stat = run("sox " + out + " -n stat");
    EXPECT_NEAR(statValue(stat, "Maximum amplitude"), 0.5, 1.0 / 32768 + 1e-6) << stat;
    // stat's rough frequency comes from the sample-to-sample deltas, which the nearest-sample
    // stepping raises at every frame boundary; the spectrum shows the tone itself.
    EXPECT_NEAR(spectrumPeak(out, 1), 1000.0, 10.0);
    EXPECT_NEAR(spectrumPeak(out, 2), 1000.0, 10.0);
}

TEST_F(SoxTools, A51FileFoldsToStereoByItsSides) {
    const std::string six = folder + "/six.wav", out = folder + "/folded.wav";
    // Front left, front right, centre, low frequency, back left, back right: one tone each.
    const int tones[6] = {400, 800, 1200, 1600, 2000, 2400};
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 6 -b 16 " + six +
                           " synth 10 sine 400 sine 800 sine 1200 sine 1600 sine 2000 sine 2400 vol 0.2")
                              .c_str()),
              0);
    convertFile(six, out);
    const bool onLeft[6] = {true, false, true, true, true, false};
    const bool onRight[6] = {false, true, true, true, false, true};
    for (int t = 0; t < 6; ++t) {
        for (int side = 1; side <= 2; ++side) {
            SCOPED_TRACE(std::to_string(tones[t]) + " Hz on channel " + std::to_string(side));
            const std::string band = std::to_string(tones[t] - 150) + "-" + std::to_string(tones[t] + 150);
            const std::string stat =
                run("sox " + out + " -n remix " + std::to_string(side) + " sinc -t 50 " + band + " stat");
            const double rms = statValue(stat, "RMS     amplitude");
            const bool expected = side == 1 ? onLeft[t] : onRight[t];
            if (expected)
                EXPECT_NEAR(rms, 0.2 / std::sqrt(2.0), 0.02) << stat;
            else // what remains are the sidebands of the neighbouring tones from the nearest-sample steps
                EXPECT_LT(rms, 0.03) << stat;
        }
    }
}

} // namespace
