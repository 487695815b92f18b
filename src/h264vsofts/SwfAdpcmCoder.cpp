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

int codeSample(int sample, adpcm_state& state) {
    const int step = kStepSizes[state.index];
    int diff = sample - state.valprev;
    const int sign = diff < 0 ? 8 : 0;
    if (sign)
        diff = -diff;
    int code = 0;
    int change = step / 8;
    if (diff >= step) {
        code = 4;
        diff -= step;
        change += step;
    }
    if (diff >= step / 2) {
        code |= 2;
        diff -= step / 2;
        change += step / 2;
    }
    if (diff >= step / 4) {
        code |= 1;
        change += step / 4;
    }
    const int predicted = sign ? state.valprev - change : state.valprev + change;
    state.valprev = int16_t(av_clip(predicted, -32768, 32767));
    code |= sign;
    state.index = int8_t(av_clip(state.index + kIndexSteps[code], 0, 88));
    return code;
}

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
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const int code = codeSample(samples[int64_t(i) * stride], *state);
        if (i % 2 == 0) {
            out[written] = uint8_t(code << 4);
        } else {
            out[written] |= uint8_t(code);
            ++written;
        }
    }
    return written + count % 2;
}

int adpcm_swf_code(const int16_t* samples, uint8_t* out, int count, adpcm_swf_state* states, int outSize,
                   int channels) {
    if (!samples || !out || !states || count <= 0 || outSize <= 0 || (channels != 1 && channels != 2))
        return 0;
    // The caller's buffer is twice the PCM input; the header and both scratch halves fit in it.
    if (int64_t(outSize) < int64_t(count) * channels * 4)
        return 0;
    // The packet is written into the first half by OR-ing; the scratch half is overwritten.
    std::memset(out, 0, size_t(outSize) / 2);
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

    // Each channel's codes go to its own scratch area in the second half, then are interleaved.
    uint8_t* scratch0 = out + outSize / 2;
    uint8_t* scratch1 = scratch0 + (outSize / 2) / 2;
    const int bytes0 = adpcm_coder(samples + 2, scratch0, count - 1, &states->channel[0], 2);
    const int bytes1 = adpcm_coder(samples + 3, scratch1, count - 1, &states->channel[1], 2);
    const int pairs = std::max(bytes0, bytes1);
    // Two interleaved codes make a byte, written whole at the header's bit offset (the same bits
    // InsertBits would set one by one).
    const auto putByte = [&](uint8_t value) {
        out[byte] |= uint8_t(value >> bit);
        if (bit)
            out[byte + 1] |= uint8_t(value << (8 - bit));
        ++byte;
    };
    for (int i = 0; i < pairs; ++i) {
        putByte(uint8_t((scratch0[i] & 0xF0) | (scratch1[i] >> 4)));
        putByte(uint8_t((scratch0[i] << 4) | (scratch1[i] & 15)));
    }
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
