// The Nellymoser and SWF ADPCM coders give the same bytes as their plain forms, whose streams a
// decoder reads back: a digest of what they code from fixed inputs, one row per input. A change of a single
// bit (a vector form that rounds differently, a reordered sum) fails here even when a decoder would
// still accept the stream.
#include "h264vsofts/NellyMoserEncoder.h"
#include "h264vsofts/SwfAdpcmCoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace golden {

// Inputs made with integers only, so that they are the same on every machine.
enum class Input { Tone, Noise, FullScaleSquare, Silence, Ramp };

int16_t sampleOf(Input input, int i) {
    // One period of a sine in 32 steps, amplitude 20000.
    static const int16_t sine[32] = {0,      3902,   7654,   11111,  14142,  16629,  18478,  19616,
                                     20000,  19616,  18478,  16629,  14142,  11111,  7654,   3902,
                                     0,      -3902,  -7654,  -11111, -14142, -16629, -18478, -19616,
                                     -20000, -19616, -18478, -16629, -14142, -11111, -7654,  -3902};
    switch (input) {
    case Input::Tone:
        return sine[(i * 3 + i / 97) % 32];
    case Input::Noise: {
        uint32_t x = uint32_t(i) * 1103515245u + 12345u;
        x ^= x >> 13;
        x *= 2654435761u;
        return int16_t(x >> 16);
    }
    case Input::FullScaleSquare:
        return (i / 50) % 2 ? int16_t(-32768) : int16_t(32767);
    case Input::Silence:
        return 0;
    case Input::Ramp:
        return int16_t(-32768 + (i * 97) % 65536);
    }
    return 0;
}

std::vector<int16_t> pcm(Input input, int samples) {
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[size_t(i)] = sampleOf(input, i);
    return out;
}

// FNV-1a, 64 bits.
uint64_t digest(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::vector<uint8_t> nellymoser(Input input) {
    constexpr int kBlocks = 40;
    const std::vector<int16_t> samples =
        pcm(input, kBlocks * NellyMoserEncoder::kBlockSamples + NellyMoserEncoder::kInputSamples);
    NellyMoserEncoder encoder;
    std::vector<uint8_t> out(size_t(kBlocks) * NellyMoserEncoder::kBlockBytes);
    for (int b = 0; b < kBlocks; ++b)
        encoder.Encode(samples.data() + size_t(b) * NellyMoserEncoder::kBlockSamples,
                       out.data() + size_t(b) * NellyMoserEncoder::kBlockBytes);
    return out;
}

std::vector<uint8_t> swfAdpcm(Input input, int channels) {
    constexpr int kPackets = 6;
    constexpr int kFrames = 4096;
    const std::vector<int16_t> samples = pcm(input, kPackets * kFrames * channels);
    adpcm_swf_state state;
    std::vector<uint8_t> all;
    std::vector<uint8_t> packet(size_t(kFrames) * channels * 4);
    for (int p = 0; p < kPackets; ++p) {
        const int length = adpcm_swf_code(samples.data() + size_t(p) * kFrames * channels, packet.data(),
                                          kFrames, &state, int(packet.size()), channels);
        EXPECT_GT(length, 0);
        all.insert(all.end(), packet.begin(), packet.begin() + length);
    }
    return all;
}

struct Golden {
    const char* name;
    Input input;
    uint64_t nellymoser;
    uint64_t adpcmMono;
    uint64_t adpcmStereo;
};

const Golden kGolden[] = {
    {"tone", Input::Tone, 9852266305645561269ull, 3850846005674593609ull, 3917073551407058634ull},
    {"noise", Input::Noise, 9471173427046664456ull, 856588212414946073ull, 2090797655810139542ull},
    {"full-scale square", Input::FullScaleSquare, 679501717946356608ull, 13160438037273334834ull,
     17243364946289088603ull},
    {"silence", Input::Silence, 17748361172999719093ull, 7088656005217439789ull, 14207826421278826869ull},
    {"ramp", Input::Ramp, 6344986993000886003ull, 15334506447249182659ull, 11816949192922585240ull},
};

} // namespace golden

TEST(DormantCodersGolden, CodedBytesOfFixedInputsAreUnchanged) {
    using namespace golden;
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(digest(nellymoser(g.input)), g.nellymoser) << "Nellymoser";
        EXPECT_EQ(digest(swfAdpcm(g.input, 1)), g.adpcmMono) << "SWF ADPCM mono";
        EXPECT_EQ(digest(swfAdpcm(g.input, 2)), g.adpcmStereo) << "SWF ADPCM stereo";
    }
}
