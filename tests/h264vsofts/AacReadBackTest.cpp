/*
 * Sends a synthetic tone with one loud click through the audio encoder and checks the result from
 * both ends. The frames caught by the sink are checked for count, position and time, then written
 * to a file that ffprobe describes and ffmpeg decodes. The click's place in the decoded sound
 * shows whether the encoder's delay was removed. The chain has to be stopped and its stop seen at
 * the sink before the frames are read, since the last block is only completed then.
 */
#include "EncoderChain.h"
#include "MediaTools.h"

#include "Control/AudioFrame.h"
#include "h264vsofts/MP3EncoderCommander.h"
#include "settings/SettingsLevelType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct AudioCommander : MP3EncoderCommander {
    using MP3EncoderCommander::MP3EncoderCommander;
    static const char* staticName() { return "MP3EncoderCommander"; }
};

constexpr int kRate = 44100;
constexpr int kClickAt = 44100; // 1.000 s

// 10 ms of a 440 Hz tone at a third of full scale, with a 2 ms full-scale click at 1.000 s.
AudioFrame* toneFrame(int64_t position, int frames) {
    auto* frame = new AudioFrame;
    // Two channels of two bytes make 4 bytes a sample frame, so 441 frames take 1764.
    frame->allocate(unsigned(frames * 4), nullptr);
    auto* samples = reinterpret_cast<int16_t*>(frame->data);
    for (int i = 0; i < frames; ++i) {
        // Counting from the start of the stream keeps the sine's phase running across frames, so
        // their joints add no clicks.
        const int64_t n = position + i;
        int16_t value = int16_t(10000.0 * std::sin(2.0 * M_PI * 440.0 * double(n) / kRate));
        if (n >= kClickAt && n < kClickAt + 88)
            value = 30000;
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    frame->channels = 2;
    frame->sampleRate = kRate;
    frame->sampleFormat = SampleFormat::Int16Le;
    frame->sampleCount = frames;
    frame->samplePosition = position;
    frame->sourceId = AudioFrame::kMixerSourceId;
    frame->time = double(position) * 1000.0 / kRate;
    return frame;
}

} // namespace

// Ten seconds of tone through the audio encoder behind its thread wrapper, written as ADTS and
// decoded by ffmpeg: the stream is what the announcement says, and the encoder's delay is gone.
TEST(AacReadBack, TenSecondsOfToneKeepTheClickInPlace) {
    ASSERT_EQ(mediatools::missingTools(), "");
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_HIGH);
    EncoderChain<AudioCommander> chain(root, ThreadWrapperCommander::AudioEncoderWrapperId, 1);
    chain.start(settings::LEVEL_HIGH);
    // 441 sample frames are 10 ms, which makes 1000 frames in all.
    for (int64_t position = 0; position < 10 * kRate; position += 441)
        chain.send(toneFrame(position, 441));
    chain.stop();
    ASSERT_TRUE(chain.sink.waitForStops(1));

    ASSERT_EQ(root.audioConfigs().size(), 1u);
    EXPECT_EQ(root.audioConfigs()[0], (std::vector<uint8_t>{0x12, 0x10}));
    const std::vector<StreamSink::Frame> frames = chain.sink.frames();
    // 441000 samples make 430 whole blocks and one block completed with silence at the stop.
    ASSERT_EQ(frames.size(), 431u);
    std::vector<std::vector<uint8_t>> payloads;
    for (size_t k = 0; k < frames.size(); ++k) {
        // Positions must run on without a gap: frame 430 starts at 440,320, leaving 680 real
        // samples and 344 of silence in its block.
        ASSERT_EQ(frames[k].samplePosition, int64_t(k) * 1024) << "frame " << k;
        EXPECT_NEAR(frames[k].time, double(k) * 1024 * 1000.0 / kRate, 1e-6);
        EXPECT_EQ(frames[k].format, int(AudioFrame::Format::Aac));
        ASSERT_FALSE(frames[k].bytes.empty());
        payloads.push_back(frames[k].bytes);
    }

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/tone.aac";
    ASSERT_TRUE(mediatools::writeAdts(path, payloads, kRate, 2));
    const std::string info = mediatools::run("ffprobe -v error -count_frames -show_entries "
                                             "stream=codec_name,profile,sample_rate,channels,nb_read_frames "
                                             "-of default=nw=1 '" +
                                             path + "'");
    EXPECT_NE(info.find("codec_name=aac"), std::string::npos) << info;
    EXPECT_NE(info.find("profile=LC"), std::string::npos) << info;
    EXPECT_NE(info.find("sample_rate=44100"), std::string::npos) << info;
    EXPECT_NE(info.find("channels=2"), std::string::npos) << info;
    EXPECT_NE(info.find("nb_read_frames=431"), std::string::npos) << info;

    const std::vector<int16_t> decoded = mediatools::decodeAudio(path, 2);
    // More than nine seconds of interleaved stereo must come back, so the search runs over real
    // sound.
    ASSERT_GT(decoded.size(), size_t(2 * kRate * 9));
    size_t onset = 0;
    for (size_t i = 0; i < decoded.size() / 2; ++i) {
        // 20,000 lies between the tone's peak of 10,000 and the click's 30,000. If nothing exceeds
        // it, onset stays 0 and the last check fails.
        if (std::abs(int(decoded[2 * i])) > 20000) {
            onset = i;
            break;
        }
    }
    // One millisecond is about 44 samples, while a single block of 1024 left in front would shift
    // the click by 23 ms.
    EXPECT_NEAR(double(onset) * 1000.0 / kRate, 1000.0, 1.0) << "click found at sample " << onset;
}
