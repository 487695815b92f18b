#include "EncoderChain.h"

#include "Control/AudioFrame.h"
#include "Control/CommandCatalogue.h"
#include "h264vsofts/MP3EncoderCommander.h"
#include "h264vsofts/NellymoserBlockCoder.h"
#include "h264vsofts/SwfAdpcmBlockCoder.h"
#include "settings/SettingsLevelType.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Mp3AudioCommander : MP3EncoderCommander {
    using MP3EncoderCommander::MP3EncoderCommander;
    static const char* staticName() { return "MP3EncoderCommander"; }
};

AudioFrame* stereo(int64_t position, int frames) {
    auto* frame = new AudioFrame;
    frame->allocate(unsigned(frames * 4), nullptr);
    auto* samples = reinterpret_cast<int16_t*>(frame->data);
    for (int i = 0; i < 2 * frames; ++i)
        samples[i] = int16_t((position * 2 + i) * 37 % 4000);
    frame->channels = 2;
    frame->sampleRate = 44100;
    frame->sampleFormat = SampleFormat::Int16Le;
    frame->samplePosition = position;
    frame->time = double(position) * 1000.0 / 44100;
    return frame;
}

} // namespace

// What leaves the audio encoder for a given input, skip count, correction and stop point: the
// positions of the AAC frames sent, stop flush included.
TEST(MP3EncoderCommander, FramesSentForSkipCorrectionStopPointAndFlush) {
    struct Case {
        const char* name;
        int skip;
        int correction;
        double stopPoint;        // 0: none
        std::vector<int> inputs; // sample frames per input frame
        std::vector<int64_t> positions;
        unsigned flushBytes; // the silence that completes the last block at the stop; 0: none
    } cases[] = {
        {"441-frame inputs: one AAC frame per 1024",
         0,
         0,
         0,
         std::vector<int>(7, 441),
         {0, 1024, 2048, 3072},
         4036},
        {"skip 2 drops the first two", 2, 0, 0, {1024, 1024, 1024, 1024, 1024}, {2048, 3072, 4096}, 0},
        {"1000 bytes held at the stop: completed with silence", 0, 0, 0, {1024, 250}, {0, 1024}, 3096},
        {"correction 100: 50 silent frames in front", 0, 100, 0, {1024}, {0, 1024}, 3896},
        {"stop point cuts inputs at and after it", 0, 0, 1024 * 1000.0 / 44100, {1024, 1024, 1024}, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderTestRoot root;
        root.setLevel(settings::LEVEL_HIGH);
        root.setGlobal("file_writer_skip_audio", std::to_string(c.skip));
        root.setGlobal("file_writer_skip_audio_correction", std::to_string(c.correction));
        EncoderChain<Mp3AudioCommander> chain(root, ThreadWrapperCommander::AudioEncoderWrapperId, 1);
        chain.start(settings::LEVEL_HIGH);
        if (c.stopPoint > 0) {
            SetStopTimePointFromSourceCmd cut;
            cut.stopTimePoint = c.stopPoint;
            chain.encoder.execCommand(&cut);
        }
        int64_t position = 0;
        for (int frames : c.inputs) {
            chain.send(stereo(position, frames));
            position += frames;
        }
        chain.stop();
        ASSERT_TRUE(chain.sink.waitForStops(1));
        std::vector<int64_t> positions;
        for (const auto& frame : chain.sink.frames()) {
            positions.push_back(frame.samplePosition);
            EXPECT_FALSE(frame.bytes.empty());
            EXPECT_TRUE(frame.pooled) << "AAC frame at " << frame.samplePosition;
        }
        EXPECT_EQ(positions, c.positions);
        const std::vector<unsigned> asked = root.memory().sizes();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), c.flushBytes), c.flushBytes > 0 ? 1 : 0)
            << "the flush frame from the packet memory";
    }
}

// A 48,000 Hz mono float mix for a 44,100 Hz stereo profile: converted to 16-bit stereo at 44,100 Hz
// in buffers of the packet memory, then encoded as usual.
TEST(MP3EncoderCommander, OtherFormatsAreConvertedInThePacketMemory) {
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_HIGH);
    EncoderChain<Mp3AudioCommander> chain(root, ThreadWrapperCommander::AudioEncoderWrapperId, 1);
    chain.start(settings::LEVEL_HIGH);
    for (int i = 0; i < 20; ++i) {
        auto* frame = new AudioFrame;
        frame->allocate(480 * 4, nullptr);
        auto* samples = reinterpret_cast<float*>(frame->data);
        for (int s = 0; s < 480; ++s)
            samples[s] = 0.25f * float(std::sin((i * 480 + s) * 0.05));
        frame->channels = 1;
        frame->sampleRate = 48000;
        frame->sampleFormat = SampleFormat::Float32Le;
        frame->samplePosition = i * 480;
        frame->time = i * 10.0;
        chain.send(frame);
    }
    chain.stop();
    ASSERT_TRUE(chain.sink.waitForStops(1));
    const auto frames = chain.sink.frames();
    ASSERT_GE(frames.size(), 8u); // 200 ms at 44,100 Hz: 8 blocks and the flushed rest
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.width, 44100);
        EXPECT_EQ(frame.height, 2);
    }
    // 480 frames at 48,000 Hz are about 441 at 44,100 Hz: 16-bit stereo buffers of about 1764 bytes.
    const std::vector<unsigned> asked = root.memory().sizes();
    const auto converted = std::count_if(asked.begin(), asked.end(), [](unsigned size) {
        return size % 4 == 0 && size > 1700 && size < 1830;
    });
    EXPECT_GE(converted, 18);
}

// The raw dump: every frame's bytes as received, in a file only its owner can read.
TEST(MP3EncoderCommander, RawDumpIsOwnerOnlyAndStartsEmptyEachBroadcast) {
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_HIGH);
    const std::string path = root.folder() + "raw.pcm";
    root.setGlobal("SaveRawAAc", path);
    EncoderChain<Mp3AudioCommander> chain(root, ThreadWrapperCommander::AudioEncoderWrapperId, 1);
    for (int broadcast = 1; broadcast <= 2; ++broadcast) {
        chain.start(settings::LEVEL_HIGH);
        chain.send(stereo(0, 441));
        chain.send(stereo(441, 441));
        chain.stop();
        ASSERT_TRUE(chain.sink.waitForStops(broadcast));
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The two frames, then the silence that completed the last block at the stop.
        EXPECT_EQ(info.st_size, 2048 * 2);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// The block coders behind the codec selector: ADPCM at 44,100 Hz stereo codes blocks of 2048
// sample frames and keeps the last whole one; with three held, two leave.
TEST(MP3EncoderCommander, SwfAdpcmBlocksLeaveTaggedAndKeepTheLastBlock) {
    EncoderTestRoot root;
    root.setLevel(settings::LEVEL_HIGH);
    EncoderChain<Mp3AudioCommander> chain(root, ThreadWrapperCommander::AudioEncoderWrapperId, 1);
    chain.encoder.setCodec(MP3EncoderCommander::SwfAdpcm);
    chain.encoder.setBlockCoder(std::make_unique<SwfAdpcmBlockCoder>());
    chain.start(settings::LEVEL_HIGH);
    for (int i = 0; i < 3; ++i)
        chain.send(stereo(i * 2048, 2048));
    chain.stop();
    ASSERT_TRUE(chain.sink.waitForStops(1));
    std::vector<int64_t> positions;
    for (const auto& frame : chain.sink.frames()) {
        positions.push_back(frame.samplePosition);
        EXPECT_EQ(frame.format, int(AudioFrame::Format::SwfAdpcm));
        // 46 header bits and 2047 code pairs of 8 bits, the last byte partly filled.
        EXPECT_EQ(frame.bytes.size(), size_t((46 + 2047 * 8 + 8 + 7) / 8));
    }
    EXPECT_EQ(positions, (std::vector<int64_t>{0, 2048}));
}

TEST(MP3EncoderCommander, NellymoserBlocksWaitForTheirLookAhead) {
    struct Sent {
        int length;
        int64_t position;
    };
    NellymoserBlockCoder coder;
    coder.Start(22050, 1, 0);
    std::vector<Sent> sent;
    const std::vector<uint8_t> pcm(3 * NellymoserBlockCoder::kBlockBytes + 100, 0);
    const int consumed =
        coder.Encode(pcm.data(), int(pcm.size()), 1000, [&](const uint8_t*, int length, int64_t at) {
            sent.push_back({length, at});
        });
    EXPECT_EQ(consumed, 2 * NellymoserBlockCoder::kBlockBytes);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].length, 64);
    EXPECT_EQ(sent[0].position, 1000);
    EXPECT_EQ(sent[1].position, 1256);
    EXPECT_EQ(coder.Encode(pcm.data(), NellymoserBlockCoder::kBlockBytes + 10, 0, [&](auto...) { FAIL(); }),
              0);
}
