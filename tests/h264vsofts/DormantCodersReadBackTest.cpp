// The SWF ADPCM and Nellymoser coders' packets in FLV files, decoded by ffmpeg: no complaint, and
// the tone comes back.
#include "h264vsofts/NellyMoserEncoder.h"
#include "h264vsofts/SwfAdpcmCoder.h"
#include "support/media/FlvAudioWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Channel c sounds at hz * (1 + c * 0.5), so 440 Hz in channel 0 comes with 660 Hz in channel 1,
// and swapped channels would spoil the ratio. The peak of 10000 stays well inside 16 bits.
std::vector<int16_t> tone(int frames, int channels, int rate, double hz) {
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i) * channels + c] =
                int16_t(std::lround(10000 * std::sin(2 * std::numbers::pi * hz * (1 + c * 0.5) * i / rate)));
    return pcm;
}

// Interleaved samples of all channels, and ffmpeg's error output, which is empty when it had no
// complaint.
struct Decoded {
    std::vector<int16_t> samples;
    std::string errors;
};

// Runs ffmpeg through the shell and reads back the headerless samples and the error text it leaves
// in the folder. The paths go into the command unquoted, so they must hold no spaces or shell
// characters. A failed run is recorded but does not end the function, so the caller still gets the
// error text.
Decoded ffmpegDecode(const std::string& flv, const std::string& folder) {
    const std::string errors = folder + "/errors.txt";
    const std::string raw = folder + "/out.raw";
    const std::string command = "ffmpeg -nostdin -v error -y -i " + flv + " -f s16le " + raw + " 2>" + errors;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Decoded out;
    std::ifstream e(errors);
    out.errors.assign(std::istreambuf_iterator<char>(e), {});
    std::ifstream r(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(r)), {});
    // An odd last byte is left out. The bytes are copied as they are, so the host must be
    // little-endian like the file.
    out.samples.resize(bytes.size() / 2);
    std::memcpy(out.samples.data(), bytes.data(), out.samples.size() * 2);
    return out;
}

// The best signal-to-noise ratio of the decoded samples against the source over small delays.
double bestSnrDb(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded, int channels,
                 int maxLag) {
    double best = -100;
    const size_t frames = std::min(source.size(), decoded.size()) / channels;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double signal = 0, noise = 0;
        // The first and last 2048 frames do not count towards the ratio. For shorter input frames
        // - 2048 wraps round to a huge unsigned number, and it is the test on i + lag that ends
        // the loop at once.
        for (size_t i = 2048; i + lag < frames && i < frames - 2048; ++i)
            for (int c = 0; c < channels; ++c) {
                const double s = source[i * channels + c];
                signal += s * s;
                noise += std::pow(s - decoded[(i + lag) * channels + c], 2);
            }
        // The floor of 1 keeps an exact match from dividing by zero.
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
    }
    return best;
}

TEST(DormantCodersReadBack, SwfAdpcmFlvDecodesToTheTone) {
    ASSERT_EQ(std::system("ffmpeg -version >/dev/null 2>&1"), 0)
        << "ffmpeg is missing: install the Debian package ffmpeg";
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        QTemporaryDir folder;
        const int rate = 44100, packetFrames = 4096;
        const auto pcm = tone(rate * 2, channels, rate, 440);
        testmedia::FlvAudioWriter flv(1, rate, channels);
        adpcm_swf_state states;
        std::vector<uint8_t> out(size_t(packetFrames) * channels * 4);
        // The 88200 frames hold 21 whole packets; the last 2184 frames are not sent. One coder
        // state runs through all the packets.
        for (int first = 0; first + packetFrames <= rate * 2; first += packetFrames) {
            const int length = adpcm_swf_code(pcm.data() + size_t(first) * channels, out.data(), packetFrames,
                                              &states, int(out.size()), channels);
            ASSERT_GT(length, 0);
            // Milliseconds at the packet's first frame, rounded down: the second packet, at frame
            // 4096, gets 92.
            flv.addPacket(out.data(), size_t(length), uint32_t(int64_t(first) * 1000 / rate));
        }
        const std::string path = folder.path().toStdString() + "/adpcm.flv";
        ASSERT_TRUE(flv.save(path));
        const Decoded decoded = ffmpegDecode(path, folder.path().toStdString());
        EXPECT_EQ(decoded.errors, "");
        ASSERT_GT(decoded.samples.size(), size_t(rate));
        // With no lag allowed, the samples must line up from the first one. 30 dB leaves the noise
        // a thousandth of the tone's power.
        EXPECT_GT(bestSnrDb(pcm, decoded.samples, channels, 0), 30.0);
    }
}

// ffmpeg's decoding of each mono packet against our own decoder, started from the packet's header:
// the first sample and step index sit in the first three bytes, the codes follow byte-aligned.
TEST(DormantCodersReadBack, SwfAdpcmPacketsAgreeWithOurDecoder) {
    QTemporaryDir folder;
    const int rate = 44100, packetFrames = 4096, packets = 20;
    const auto pcm = tone(packetFrames * packets, 1, rate, 440);
    testmedia::FlvAudioWriter flv(1, rate, 1);
    adpcm_swf_state states;
    std::vector<uint8_t> out(size_t(packetFrames) * 4);
    std::vector<std::vector<int16_t>> ours;
    for (int k = 0; k < packets; ++k) {
        const int length = adpcm_swf_code(pcm.data() + size_t(k) * packetFrames, out.data(), packetFrames, &states,
                                          int(out.size()), 1);
        ASSERT_GT(length, 3);
        flv.addPacket(out.data(), size_t(length), uint32_t(int64_t(k) * packetFrames * 1000 / rate));
        adpcm_state state;
        // The sample's 16 bits are spread 6, 8 and 2 over the three bytes, and the index fills the
        // last 6. Bytes 3F FF 85 give 0xFC00 | 0x3FC | 2, which is -2, and index 5.
        state.valprev = int16_t(((out[0] & 0x3f) << 10) | (out[1] << 2) | (out[2] >> 6));
        state.index = int8_t(out[2] & 0x3f);
        // The header's sample, then two for each code byte: 4095 codes take 2048 bytes, so 4097
        // samples come out and the last is cut off below.
        std::vector<int16_t> samples(1 + 2 * size_t(length - 3));
        samples[0] = state.valprev;
        ASSERT_EQ(DecoderFrame(out.data() + 3, samples.data() + 1, length - 3, &state), 2 * (length - 3));
        samples.resize(packetFrames); // the fill nibble's sample is no sample of ours
        ours.push_back(std::move(samples));
    }
    const std::string path = folder.path().toStdString() + "/adpcm.flv";
    ASSERT_TRUE(flv.save(path));
    const Decoded decoded = ffmpegDecode(path, folder.path().toStdString());
    EXPECT_EQ(decoded.errors, "");
    ASSERT_EQ(decoded.samples.size() % packets, 0u);
    // ffmpeg may also give out the fill nibble's sample, so a packet is 4096 or 4097 samples long.
    // This length is the stride to each packet's start in the comparison below.
    const size_t perPacket = decoded.samples.size() / packets;
    ASSERT_GE(perPacket, size_t(packetFrames));
    ASSERT_LE(perPacket, size_t(packetFrames) + 1);
    int worst = 0;
    for (int k = 0; k < packets; ++k)
        for (int i = 0; i < packetFrames; ++i)
            worst = std::max(worst, std::abs(decoded.samples[size_t(k) * perPacket + i] - ours[size_t(k)][size_t(i)]));
    EXPECT_LE(worst, 4);
    std::printf("SWF ADPCM: %zu samples a packet from ffmpeg, largest difference %d\n", perPacket, worst);
}

TEST(DormantCodersReadBack, NellymoserFlvDecodesToTheTone) {
    for (int rate : {22050, 44100}) {
        SCOPED_TRACE(rate);
        QTemporaryDir folder;
        const int frames = rate * 2;
        auto pcm = tone(frames, 1, rate, 440);
        pcm.resize(pcm.size() + NellyMoserEncoder::kBlockSamples, 0); // the last block's look-ahead
        testmedia::FlvAudioWriter flv(6, rate, 1);
        NellyMoserEncoder encoder;
        uint8_t block[NellyMoserEncoder::kBlockBytes];
        // Encode reads past the block it codes, so the loop is bounded by the tone's own frames
        // and the padding serves only as look-ahead.
        for (int first = 0; first + NellyMoserEncoder::kBlockSamples <= frames;
             first += NellyMoserEncoder::kBlockSamples) {
            encoder.Encode(pcm.data() + first, block);
            flv.addPacket(block, sizeof block, uint32_t(int64_t(first) * 1000 / rate));
        }
        const std::string path = folder.path().toStdString() + "/nelly.flv";
        ASSERT_TRUE(flv.save(path));
        const Decoded decoded = ffmpegDecode(path, folder.path().toStdString());
        EXPECT_EQ(decoded.errors, "");
        ASSERT_GT(decoded.samples.size(), size_t(rate));
        // The decoded tone may come late, so lags up to 512 are tried. At 44100 Hz a period is
        // about 100 samples, so several lags fit about equally well: this measures the tone's
        // quality, not the exact delay.
        const double snr = bestSnrDb(pcm, decoded.samples, 1, 512);
        EXPECT_GT(snr, 10.0);
        std::printf("Nellymoser at %d Hz: SNR %.1f dB\n", rate, snr);
    }
}

} // namespace
