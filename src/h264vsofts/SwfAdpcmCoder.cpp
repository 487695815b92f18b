#include "h264vsofts/SwfAdpcmCoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kStepSizes[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexSteps[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The coder state of one channel in registers while a packet is coded.
struct ChannelCoder {
    int valprev;
    int index;

    explicit ChannelCoder(const adpcm_state& state) : valprev(state.valprev), index(state.index) {}
    void store(adpcm_state& state) const {
        state.valprev = int16_t(valprev);
        state.index = int8_t(index);
    }

    // The 4-bit code of one sample, the state moved on. The three magnitude bits are decided by
    // comparisons, as the format's coder does, but applied through masks rather than branches:
    // which way each goes follows the signal. The steps are positive, so the shifts are the
    // divisions.
    int code(int sample) {
        const int step = kStepSizes[index];
        int diff = sample - valprev;
        const int sign = diff < 0 ? 8 : 0;
        diff = diff < 0 ? -diff : diff;
        const int four = -int(diff >= step);
        int code = four & 4;
        diff -= four & step;
        int change = (step >> 3) + (four & step);
        const int two = -int(diff >= step >> 1);
        code |= two & 2;
        diff -= two & (step >> 1);
        change += two & (step >> 1);
        const int one = -int(diff >= step >> 2);
        code |= one & 1;
        change += one & (step >> 2);
        valprev = std::clamp(sign ? valprev - change : valprev + change, -32768, 32767);
        code |= sign;
        index = std::clamp(index + kIndexSteps[code], 0, 88);
        return code;
    }
};

int decodeCode(int code, adpcm_state& state) {
    const int step = kStepSizes[av_clip(state.index, 0, 88)];
    state.index = int8_t(av_clip(state.index + kIndexSteps[code & 15], 0, 88));
    int change = step / 8;
    if (code & 4)
        change += step;
    if (code & 2)
        change += step / 2;
    if (code & 1)
        change += step / 4;
    const int predicted = (code & 8) ? state.valprev - change : state.valprev + change;
    state.valprev = int16_t(av_clip(predicted, -32768, 32767));
    return state.valprev;
}

} // namespace

int av_clip(int a, int low, int high) {
    if (a < low)
        return low;
    if (a > high)
        return high;
    return a;
}

void InsertBits(uint8_t* buffer, int& bytePosition, int& bitPosition, uint32_t value, int n) {
    for (int bit = n - 1; bit >= 0; --bit) {
        if ((value >> bit) & 1)
            buffer[bytePosition] |= uint8_t(1u << (7 - bitPosition));
        if (++bitPosition == 8) {
            bitPosition = 0;
            ++bytePosition;
        }
    }
}

int adpcm_coder(const int16_t* samples, uint8_t* out, int count, adpcm_state* state, int stride) {
    ChannelCoder coder(*state);
    const int pairs = count / 2;
    for (int i = 0; i < pairs; ++i) {
        const int high = coder.code(samples[int64_t(2 * i) * stride]);
        out[i] = uint8_t((high << 4) | coder.code(samples[int64_t(2 * i + 1) * stride]));
    }
    if (count % 2)
        out[pairs] = uint8_t(coder.code(samples[int64_t(count - 1) * stride]) << 4);
    coder.store(*state);
    return pairs + count % 2;
}

int adpcm_swf_code(const int16_t* samples, uint8_t* out, int count, adpcm_swf_state* states, int outSize,
                   int channels) {
    if (!samples || !out || !states || count <= 0 || outSize <= 0 || (channels != 1 && channels != 2))
        return 0;
    // The caller's buffer is twice the PCM input, which the packet always fits in.
    if (int64_t(outSize) < int64_t(count) * channels * 4)
        return 0;
    // The header (3 bytes mono, 46 bits stereo) is written by OR-ing into zero bytes.
    std::memset(out, 0, channels == 1 ? 3 : 6);
    int byte = 0, bit = 0;
    InsertBits(out, byte, bit, 2, 2);
    for (int c = 0; c < channels; ++c) {
        adpcm_state& state = states->channel[c];
        state.index = int8_t(av_clip(state.index, 0, 63));
        InsertBits(out, byte, bit, uint16_t(samples[c]), 16);
        InsertBits(out, byte, bit, uint32_t(state.index), 6);
        state.valprev = samples[c];
    }
    if (channels == 1)
        return 3 + adpcm_coder(samples + 1, out + 3, count - 1, &states->channel[0], 1);

    // Stereo: one byte a sample frame, the left code in its high nibble, written whole at the
    // header's bit offset. Both channels are coded in one pass, so their two chains of dependent
    // steps overlap. An odd number of frames is followed by one zero byte, as when the codes of each
    // channel are first packed two a byte.
    ChannelCoder left(states->channel[0]), right(states->channel[1]);
    const int frames = count - 1;
    uint32_t pending = out[byte]; // the header's bits of the byte in progress
    const auto putByte = [&](uint32_t value) {
        out[byte++] = uint8_t(pending | (value >> bit));
        pending = (value << (8 - bit)) & 0xFF;
    };
    for (int i = 0; i < frames; ++i) {
        const int high = left.code(samples[2 * (i + 1)]);
        putByte(uint32_t((high << 4) | right.code(samples[2 * (i + 1) + 1])));
    }
    if (frames % 2)
        putByte(0);
    if (bit)
        out[byte] = uint8_t(pending);
    left.store(states->channel[0]);
    right.store(states->channel[1]);
    return byte + (bit ? 1 : 0);
}

int EncoderFrame(const int16_t* samples, uint8_t* out, int count, adpcm_state* state) {
    if (!samples || !out || !state || count <= 0)
        return 0;
    return adpcm_coder(samples, out, count, state, 1);
}

int DecoderFrame(const uint8_t* in, int16_t* samples, int count, adpcm_state* state) {
    if (!in || !samples || !state || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        samples[2 * i] = int16_t(decodeCode(in[i] >> 4, *state));
        samples[2 * i + 1] = int16_t(decodeCode(in[i] & 15, *state));
    }
    return 2 * count;
}
