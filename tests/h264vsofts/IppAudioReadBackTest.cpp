// The IPP audio encoders on a tone: the streams they write decode silently with ffmpeg and keep
// the tone; their parameters, the short-buffer answer and bad input.
#include "EncoderChain.h"
#include "MediaTools.h"

#include "Control/AudioFrame.h"
#include "Control/ThreadWrapperCommander.h"
#include "h264vsofts/MP3EncoderCommander.h"
#include "h264vsofts/ippAudioEncoder.h"
#include "settings/SettingsLevelType.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <memory>

namespace {

constexpr int kIppRate = 44100;

// The strength of one frequency in one channel of interleaved samples, relative to the signal.
double toneShare(const std::vector<int16_t>& samples, int channels, int channel, double frequency) {
    const double w = 2.0 * M_PI * frequency / kIppRate;
    double s1 = 0, s2 = 0, energy = 0;
    size_t n = 0;
    for (size_t i = size_t(channel); i < samples.size(); i += size_t(channels), ++n) {
        const double s = samples[i] + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += double(samples[i]) * samples[i];
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return energy > 0 ? power / (energy * double(n) / 2.0) : 0.0;
}

struct Case {
    const char* name;
    std::unique_ptr<ippAudioEncoder> (*make)();
    int blockFrames;
    const char* codec; // as ffprobe names it
};

const Case kCases[] = {
    {"mp3", [] { return std::unique_ptr<ippAudioEncoder>(new mp3ippEncoder); }, 1152, "mp3"},
    {"aac", [] { return std::unique_ptr<ippAudioEncoder>(new aacippEncoder); }, 1024, "aac"},
};

} // namespace

// Three seconds of 440 Hz on the left and 1000 Hz on the right, block by block, then the flush.
TEST(IppAudioReadBack, ToneStreamsDecodeWithTheirTones) {
    ASSERT_EQ(mediatools::missingTools(), "");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ippAudioEncoder> encoder = c.make();
        ASSERT_EQ(encoder->Create(2, 16, kIppRate, 128000), 0);
        int p[6] = {};
        ASSERT_EQ(encoder->GetParams(p[0], p[1], p[2], p[3], p[4], p[5]), 0);
        EXPECT_EQ(p[0], 2);
        EXPECT_EQ(p[2], kIppRate);
        EXPECT_EQ(p[3], 128000);
        ASSERT_EQ(p[4], c.blockFrames * 2 * 2);
        EXPECT_EQ(p[5], -1);

        std::vector<int16_t> block(size_t(c.blockFrames) * 2);
        std::vector<unsigned char> out(16384);
        std::vector<std::vector<uint8_t>> frames; // AAC: one raw frame per call at most
        std::vector<uint8_t> stream;
        int64_t n = 0;
        const bool aac = std::string(c.name) == "aac";
        // The bytes one call wrote.
        auto take = [&](const int16_t* input, int length) {
            int written = int(out.size());
            int count = 0;
            EXPECT_EQ(encoder->Encode(reinterpret_cast<const unsigned char*>(input), length, out.data(),
                                      written, count),
                      0);
            if (aac) {
                EXPECT_LE(count, 1);
                if (count == 1)
                    frames.emplace_back(out.begin(), out.begin() + written);
            }
            stream.insert(stream.end(), out.begin(), out.begin() + written);
            return written;
        };
        for (int k = 0; k < 3 * kIppRate / c.blockFrames; ++k) {
            for (int i = 0; i < c.blockFrames; ++i, ++n) {
                block[size_t(2 * i)] = int16_t(9000.0 * std::sin(2.0 * M_PI * 440.0 * double(n) / kIppRate));
                block[size_t(2 * i + 1)] =
                    int16_t(9000.0 * std::sin(2.0 * M_PI * 1000.0 * double(n) / kIppRate));
            }
            take(block.data(), p[4]);
        }
        // The flush, then what it left, until a call gives nothing.
        for (int k = 0; k < 64 && take(nullptr, 0) > 0; ++k) {
        }

        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/tone." + c.name;
        if (aac) {
            ASSERT_TRUE(mediatools::writeAdts(path, frames, kIppRate, 2));
        } else {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        }
        EXPECT_EQ(mediatools::run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", true), "");
        const std::string info =
            mediatools::run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                            "-of default=nw=1 '" +
                            path + "'");
        EXPECT_NE(info.find(std::string("codec_name=") + c.codec), std::string::npos) << info;
        EXPECT_NE(info.find("sample_rate=44100"), std::string::npos) << info;
        EXPECT_NE(info.find("channels=2"), std::string::npos) << info;
        const std::vector<int16_t> decoded = mediatools::decodeAudio(path, 2);
        EXPECT_GT(decoded.size(), size_t(2 * 2.9 * kIppRate));
        EXPECT_GT(toneShare(decoded, 2, 0, 440), 0.9);
        EXPECT_GT(toneShare(decoded, 2, 1, 1000), 0.9);
        EXPECT_LT(toneShare(decoded, 2, 0, 1000), 0.01);
    }
}

// A short output buffer keeps the coded bytes for the next call; a wrong block size, a bad format
// and a released encoder answer errors; a second release does nothing.
TEST(IppAudioReadBack, ShortBuffersAndBadCallsAnswerErrors) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ippAudioEncoder> encoder = c.make();
        EXPECT_NE(encoder->Create(6, 16, kIppRate, 128000), 0) << "six channels";
        EXPECT_NE(encoder->Create(2, 24, kIppRate, 128000), 0) << "24-bit samples";
        ASSERT_EQ(encoder->Create(1, 16, kIppRate, 64000), 0);
        std::vector<int16_t> block(size_t(c.blockFrames), 3000);
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
        unsigned char out[8192];
        int length = sizeof out;
        int count = 0;
        EXPECT_NE(encoder->Encode(bytes, int(block.size() * 2) - 2, out, length, count), 0)
            << "a short block";

        // Blocks until something is coded, each into a buffer of one byte.
        int needed = 0;
        for (int k = 0; k < 8 && needed == 0; ++k) {
            length = 1;
            const int answer = encoder->Encode(bytes, int(block.size() * 2), out, length, count);
            if (answer != 0) {
                EXPECT_GT(length, 1);
                needed = length;
            }
        }
        ASSERT_GT(needed, 1) << "nothing was ever coded";
        length = sizeof out;
        ASSERT_EQ(encoder->Encode(nullptr, 0, out, length, count), 0);
        EXPECT_EQ(length, needed) << "the kept bytes come out whole";

        EXPECT_EQ(encoder->Refresh(), 0);
        EXPECT_EQ(encoder->Release(), 0);
        length = sizeof out;
        EXPECT_NE(encoder->Encode(bytes, int(block.size() * 2), out, length, count), 0) << "released";
        EXPECT_EQ(encoder->Release(), 0);
    }
}

namespace {

struct IppRoutedAudioCommander : MP3EncoderCommander {
    using MP3EncoderCommander::MP3EncoderCommander;
    static const char* staticName() { return "MP3EncoderCommander"; }
};

} // namespace

// The audio encoder with its selector on MP3, and on AAC with the codec kit switched off: two
// seconds of the two tones through the encoder's own thread wrapper come out as frames of the
// codec's tag, one per library block and stamped at its position, whose stream decodes silently
// with ffmpeg and keeps both tones.
TEST(IppAudioReadBack, TheAudioEncoderReachesTheLibraryThroughItsSelector) {
    ASSERT_EQ(mediatools::missingTools(), "");
    struct Way {
        const char* name;
        int codec;
        int blockFrames;
        AudioFrame::Format format;
    };
    for (const Way& way : {Way{"mp3", MP3EncoderCommander::IppMp3, 1152, AudioFrame::Format::Mp3},
                           Way{"aac", MP3EncoderCommander::Aac, 1024, AudioFrame::Format::Aac}}) {
        SCOPED_TRACE(way.name);
        EncoderTestRoot root;
        root.setLevel(settings::LEVEL_HIGH);
        EncoderChain<IppRoutedAudioCommander> chain(root, ThreadWrapperCommander::AudioEncoderWrapperId, 1);
        chain.encoder.setCodec(way.codec);
        chain.encoder.setCodecKit(false);
        chain.start(settings::LEVEL_HIGH);
        constexpr int kInput = 441; // 10 ms
        for (int k = 0; k < 200; ++k) {
            auto* frame = new AudioFrame;
            frame->allocate(unsigned(kInput * 4), nullptr);
            auto* samples = reinterpret_cast<int16_t*>(frame->data);
            for (int i = 0; i < kInput; ++i) {
                const double n = double(k * kInput + i);
                samples[2 * i] = int16_t(9000.0 * std::sin(2.0 * M_PI * 440.0 * n / kIppRate));
                samples[2 * i + 1] = int16_t(9000.0 * std::sin(2.0 * M_PI * 1000.0 * n / kIppRate));
            }
            frame->channels = 2;
            frame->sampleRate = kIppRate;
            frame->sampleFormat = SampleFormat::Int16Le;
            frame->samplePosition = k * kInput;
            frame->time = double(k * kInput) * 1000.0 / kIppRate;
            chain.send(frame);
        }
        chain.stop();
        ASSERT_TRUE(chain.sink.waitForStops(1));

        std::vector<std::vector<uint8_t>> frames;
        std::vector<uint8_t> stream;
        int64_t previous = -1;
        for (const StreamSink::Frame& frame : chain.sink.frames()) {
            EXPECT_EQ(frame.format, int(way.format));
            EXPECT_EQ(frame.samplePosition % way.blockFrames, 0) << frame.samplePosition;
            EXPECT_GT(frame.samplePosition, previous);
            previous = frame.samplePosition;
            frames.push_back(frame.bytes);
            stream.insert(stream.end(), frame.bytes.begin(), frame.bytes.end());
        }
        ASSERT_GT(frames.size(), size_t(1.5 * kIppRate / way.blockFrames));
        EXPECT_TRUE(root.audioConfigs().empty()) << "the codec kit's encoder announced a stream";

        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/encoder." + way.name;
        if (way.format == AudioFrame::Format::Aac) {
            ASSERT_TRUE(mediatools::writeAdts(path, frames, kIppRate, 2));
        } else {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        }
        EXPECT_EQ(mediatools::run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", true), "");
        const std::vector<int16_t> decoded = mediatools::decodeAudio(path, 2);
        EXPECT_GT(toneShare(decoded, 2, 0, 440), 0.9);
        EXPECT_GT(toneShare(decoded, 2, 1, 1000), 0.9);
    }
}
