/*
 * Checks two forms of ADPCM coding: packets from adpcm_swf_code, which put a bit-packed header
 * before interleaved 4-bit codes, and the plain streams of EncoderFrame and DecoderFrame. Samples
 * go from tone through code to a packet, decodePacket unpacks it with a bit reader and the stream
 * decoder, and snrDb judges what came back. An adpcm_swf_state outlives a single packet and hands
 * the step index to the next one, so the order of calls on one state shapes the result.
 */
#include "h264vsofts/SwfAdpcmCoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Reads bit fields most significant bit first, as the packets are written.
struct BitReader {
    // Held by reference, so the packet must outlive the reader; the caller must also keep its
    // reads within the packet.
    const std::vector<uint8_t>& bytes;
    int position = 0;
    // The position counts bits: at position 10 the next bit comes from byte 1, shifted right by 7
    // - 2 = 5. More than 32 bits at once would push the first ones out of the value.
    uint32_t take(int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i, ++position)
            value = value << 1 | ((bytes[position / 8] >> (7 - position % 8)) & 1);
        return value;
    }
};

// Channel c sounds at (c + 1) times hz, for instance 440 and 880 Hz, so a coder that swapped or
// mixed the channels would fail the comparison.
std::vector<int16_t> tone(int frames, int channels, double hz, double rate = 44100) {
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i) * channels + c] =
                int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * hz * (c + 1) * i / rate)));
    return pcm;
}

// Decodes one packet as a player does: each channel's codes gathered two to a byte and run through
// the stream decoder from the header's sample and index.
std::vector<int16_t> decodePacket(const std::vector<uint8_t>& packet, int frames, int channels) {
    BitReader in{packet};
    EXPECT_EQ(in.take(2), 2u);
    adpcm_state states[2];
    for (int c = 0; c < channels; ++c) {
        // The cast brings back the sign of the 16 bits read. Sample and index stand together for
        // one channel before the next channel begins.
        states[c].valprev = int16_t(in.take(16));
        states[c].index = int8_t(in.take(6));
    }
    std::vector<int16_t> pcm(size_t(frames) * channels);
    // The first frame has no code: its samples stand whole in the header, which leaves frames - 1
    // codes for each channel.
    for (int c = 0; c < channels; ++c)
        pcm[c] = states[c].valprev;
    std::vector<uint8_t> codes[2];
    for (int i = 1; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // The packet alternates the channels code by code, while DecoderFrame wants one
            // channel in a row with the earlier code in the high half: 7 and then 15 become the
            // byte 0x7f.
            const uint32_t code = in.take(4);
            if ((i - 1) % 2 == 0)
                codes[c].push_back(uint8_t(code << 4));
            else
                codes[c].back() |= uint8_t(code);
        }
    for (int c = 0; c < channels; ++c) {
        // An even frame count leaves the last byte half used. With 4096 frames, 4095 codes fill
        // 2048 bytes and decode to 4096 samples; the copy below leaves out the last.
        std::vector<int16_t> decoded(codes[c].size() * 2);
        DecoderFrame(codes[c].data(), decoded.data(), int(codes[c].size()), &states[c]);
        for (int i = 1; i < frames; ++i)
            pcm[size_t(i) * channels + c] = decoded[size_t(i) - 1];
    }
    return pcm;
}

double snrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        signal += double(reference[i]) * reference[i];
        // A perfect copy has no noise at all; the floor of 1 in the result keeps the division
        // defined.
        noise += std::pow(double(reference[i]) - decoded[i], 2);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

std::vector<uint8_t> code(const std::vector<int16_t>& pcm, int channels, adpcm_swf_state& states,
                          int& length) {
    // Four bytes for each sample leave room for the header even with a single sample. The vector
    // comes back at this full size, and length says how much of it is packet.
    std::vector<uint8_t> out(pcm.size() * 2 * 2);
    length = adpcm_swf_code(pcm.data(), out.data(), int(pcm.size()) / channels, &states, int(out.size()),
                            channels);
    return out;
}

TEST(SwfAdpcmCoder, PacketHeaders) {
    adpcm_swf_state states;
    int length = 0;
    const auto mono = code({-1234}, 1, states, length);
    // One sample needs 2 + 16 + 6 = 24 bits and no codes.
    EXPECT_EQ(length, 3);
    BitReader m{mono};
    EXPECT_EQ(m.take(2), 2u);
    EXPECT_EQ(int16_t(m.take(16)), -1234);
    EXPECT_EQ(m.take(6), 0u);

    // Stereo: two 22-bit channel headers after the code size; the first code pair at bit 46.
    adpcm_swf_state stereoStates;
    stereoStates.channel[1].index = 70; // left by a previous packet: written, and used, as 63
    const auto stereo = code({100, -100, 30000, -30000}, 2, stereoStates, length);
    BitReader s{stereo};
    EXPECT_EQ(s.take(2), 2u);
    EXPECT_EQ(int16_t(s.take(16)), 100);
    EXPECT_EQ(s.take(6), 0u);
    EXPECT_EQ(int16_t(s.take(16)), -100);
    // Six bits end at 63, so 70 is limited and not cut: its low six bits alone would read 6.
    EXPECT_EQ(s.take(6), 63u);
    EXPECT_EQ(s.position, 46);
    // A jump far beyond the step still codes magnitude 7, positive for channel 0, negative for 1;
    // the odd code count is completed by a pair of zero codes.
    EXPECT_EQ(s.take(4), 7u);
    // The sign is the code's top bit: 8 + 7 = 15.
    EXPECT_EQ(s.take(4), 15u);
    EXPECT_EQ(s.take(8), 0u);
    EXPECT_EQ(length, 8); // 46 + 16 bits, the last byte partly filled
}

TEST(SwfAdpcmCoder, StateCarriesTheIndexAndRestartsTheValue) {
    adpcm_swf_state states;
    int length = 0;
    const auto loud = tone(1024, 1, 5000);
    // The packet itself is dropped; the call is made for the index that the loud tone leaves in
    // the state.
    code(loud, 1, states, length);
    const int index = states.channel[0].index;
    EXPECT_GT(index, 0);
    const auto next = code({777, 777}, 1, states, length);
    BitReader in{next};
    in.take(2);
    EXPECT_EQ(int16_t(in.take(16)), 777);
    // The state may hold an index that the header field can't, hence the limit in the expected
    // value.
    EXPECT_EQ(int(in.take(6)), std::min(index, 63));
}

TEST(SwfAdpcmCoder, ExtremeSwingsStayInRange) {
    std::vector<int16_t> pcm;
    // Neighbouring samples lie 65535 apart, which drives the index and the predicted value towards
    // their limits.
    for (int i = 0; i < 400; ++i)
        pcm.push_back(i % 2 ? 32767 : -32768);
    adpcm_state state;
    std::vector<uint8_t> codes(pcm.size() / 2);
    EXPECT_EQ(EncoderFrame(pcm.data(), codes.data(), int(pcm.size()), &state), int(codes.size()));
    EXPECT_GE(state.index, 0);
    EXPECT_LE(state.index, 88);
    adpcm_state decoder;
    std::vector<int16_t> decoded(pcm.size());
    EXPECT_EQ(DecoderFrame(codes.data(), decoded.data(), int(codes.size()), &decoder), int(pcm.size()));
    // No input, as a null pointer or as a length of zero, is answered with 0 samples or bytes.
    EXPECT_EQ(EncoderFrame(nullptr, codes.data(), 4, &state), 0);
    EXPECT_EQ(DecoderFrame(codes.data(), decoded.data(), 0, &decoder), 0);
}

TEST(SwfAdpcmCoder, ToneSurvivesTheStreamCoder) {
    const auto pcm = tone(4410, 1, 440);
    adpcm_state encoder, decoder;
    std::vector<uint8_t> codes(pcm.size() / 2);
    EncoderFrame(pcm.data(), codes.data(), int(pcm.size()), &encoder);
    std::vector<int16_t> decoded(pcm.size());
    DecoderFrame(codes.data(), decoded.data(), int(codes.size()), &decoder);
    EXPECT_GT(snrDb(pcm, decoded), 30.0);
}

TEST(SwfAdpcmCoder, PacketsDecodeBackToTheTone) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // One state serves all three packets of a channel count, so the second and third start
        // from an inherited index.
        adpcm_swf_state states;
        for (int packet = 0; packet < 3; ++packet) {
            const auto pcm = tone(4096 + packet, channels, 440);
            int length = 0;
            const auto out = code(pcm, channels, states, length);
            // Bits rounded up to bytes: mono packet 0 has 2 + 22 + 4 * 4095 = 16404 bits, 2051
            // bytes. In stereo an odd code count, as in packets 0 and 2, gains a pair of zero
            // codes, one byte more.
            EXPECT_EQ(length, (2 + 22 * channels + 4 * channels * (4095 + packet) + 7) / 8 +
                                  (channels == 2 && packet % 2 == 0 ? 1 : 0));
            EXPECT_GT(snrDb(pcm, decodePacket(out, 4096 + packet, channels)), 30.0);
        }
    }
}

TEST(SwfAdpcmCoder, InsertBitsWritesHighestFirst) {
    std::vector<uint8_t> buffer(3, 0);
    int byte = 0, bit = 0;
    InsertBits(buffer.data(), byte, bit, 0b101, 3);
    // A width of 0 must write nothing and leave the position alone, although the value has bits
    // set.
    InsertBits(buffer.data(), byte, bit, 0xffff, 0);
    // Nine bits cross a byte border: five fill the first byte and four open the second, which
    // gives byte 1, bit 4.
    InsertBits(buffer.data(), byte, bit, 0x1ff, 9);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0b10111111, 0b11110000, 0}));
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(bit, 4);
    EXPECT_EQ(av_clip(-5, 0, 9), 0);
    EXPECT_EQ(av_clip(12, 0, 9), 9);
    EXPECT_EQ(av_clip(4, 0, 9), 4);
}

} // namespace
