#include "h264vsofts/NellyMoserEncoder.h"

#include "h264vsofts/NellyMoserTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

namespace {

// The transform's constants, computed once: the sine window, the rotations before and after the
// 64-point complex transform, its twiddles and its bit-reversal order.
struct TransformTables {
    float window[256];
    float preCos[64], preSin[64];
    float postCos[64], postSin[64];
    float twiddleCos[32], twiddleSin[32];
    uint8_t reversed[64];

    TransformTables() {
        const double pi = std::numbers::pi;
        for (int n = 0; n < 256; ++n)
            window[n] = float(std::sin((n + 0.5) * pi / 256));
        for (int n = 0; n < 64; ++n) {
            preCos[n] = float(std::cos(pi * (n + 0.25) / 128));
            preSin[n] = float(std::sin(pi * (n + 0.25) / 128));
            postCos[n] = float(std::cos(pi * n / 128));
            postSin[n] = float(std::sin(pi * n / 128));
            int r = 0;
            for (int bit = 0; bit < 6; ++bit)
                r |= ((n >> bit) & 1) << (5 - bit);
            reversed[n] = uint8_t(r);
        }
        for (int j = 0; j < 32; ++j) {
            twiddleCos[j] = float(std::cos(2 * pi * j / 64));
            twiddleSin[j] = float(std::sin(2 * pi * j / 64));
        }
    }
};

const TransformTables& tables() {
    static const TransformTables instance;
    return instance;
}

// Doubles a until it leaves the range of 30-bit magnitudes, counting the doublings into s.
int HeadRoom(int a, int& s) {
    if (a == 0) {
        s += 31;
        return a;
    }
    if (a > 0) {
        while (a < (1 << 30)) {
            a *= 2;
            ++s;
        }
    } else {
        while (a > -(1 << 30)) {
            a *= 2;
            ++s;
        }
    }
    return a;
}

int shifted(int value, int shift) {
    return shift >= 0 ? value << shift : value >> -shift;
}

int positionBits(int16_t scaled, int16_t offset, int shiftSaved) {
    const int d = scaled - offset;
    if (d < 0)
        return 0;
    return std::min(6, ((d >> (shiftSaved - 1)) + 1) >> 1);
}

int CalcBitSum(const int16_t* scaled, int16_t offset, int shiftSaved) {
    int sum = 0;
    for (int i = 0; i < NellyMoserEncoder::kFilledPositions; ++i)
        sum += positionBits(scaled[i], offset, shiftSaved);
    return sum;
}

// The offset whose bit sum comes nearest the budget, starting from `offset` with sum `sum`.
int FindSampleBits(const int16_t* scaled, int offset, int sum, int shiftSaved) {
    constexpr int budget = NellyMoserEncoder::kSetBits;
    int d = sum - budget;
    int c = 0;
    if (d > 0) {
        while (d <= 16383) {
            d *= 2;
            ++c;
        }
    } else if (d < 0) {
        while (d >= -16383) {
            d *= 2;
            ++c;
        }
    }
    int step = (d * 4228) >> 15;
    step = shifted(step, shiftSaved - c - 4);

    int previousOffset = offset, previousSum = sum;
    for (int i = 0; i < 19; ++i) {
        previousOffset = offset;
        previousSum = sum;
        offset += step;
        sum = CalcBitSum(scaled, int16_t(offset), shiftSaved);
        if ((previousSum - budget) * (sum - budget) <= 0)
            break;
    }
    if (sum == budget)
        return offset;
    int bigOffset, bigSum, smallOffset, smallSum;
    if (sum > budget) {
        bigOffset = offset, bigSum = sum, smallOffset = previousOffset, smallSum = previousSum;
    } else {
        smallOffset = offset, smallSum = sum, bigOffset = previousOffset, bigSum = previousSum;
    }
    for (int i = 0; i < 20; ++i) {
        const int middle = (bigOffset + smallOffset) >> 1;
        const int middleSum = CalcBitSum(scaled, int16_t(middle), shiftSaved);
        if (middleSum > budget) {
            bigOffset = middle, bigSum = middleSum;
        } else {
            smallOffset = middle, smallSum = middleSum;
            if (middleSum == budget)
                break;
        }
    }
    return std::abs(bigSum - budget) < std::abs(smallSum - budget) ? bigOffset : smallOffset;
}

} // namespace

NellyMoserEncoder::NellyMoserEncoder() : m_work(new float[512]()) {
    tables();
}

NellyMoserEncoder::~NellyMoserEncoder() {
    delete[] m_work;
}

void NellyMoserEncoder::Encode(const int16_t* samples, uint8_t* out) {
    Shorts2Floats(samples);
    Transform(0, m_coefficients[0]);
    Transform(128, m_coefficients[1]);
    ValuesDecide();
    PowsFromVals();
    GetSampleBits(m_bandValues, m_scaled, m_bits);
    int total = 0;
    for (int i = 0; i < kFilledPositions; ++i)
        total += m_bits[i];
    if (total > kSetBits) {
        std::fill(std::begin(m_bits), std::end(m_bits), 0);
        std::fill(std::begin(m_bandIndices), std::end(m_bandIndices), 0);
    }
    WriteCompressedBits(out);
}

void NellyMoserEncoder::Shorts2Floats(const int16_t* samples) {
    for (int i = 0; i < kInputSamples; ++i)
        m_work[i] = float(samples[i]);
}

void NellyMoserEncoder::Transform(int start, float* coefficients) {
    DeleteState(start);
    Signal2Complex();
    DeCenter();
    ForwardDft();
    PackCoeffs(coefficients);
}

// Windows the 256 samples from `start` and folds them into the 128 inputs of a DCT-IV, kept in
// m_work[384..511]: (-c reversed - d, a - b reversed) for the quarters a, b, c, d.
void NellyMoserEncoder::DeleteState(int start) {
    const float* x = m_work + start;
    const float* w = tables().window;
    float* v = m_work + 384;
    for (int n = 0; n < 64; ++n) {
        v[n] = -w[191 - n] * x[191 - n] - w[192 + n] * x[192 + n];
        v[64 + n] = w[n] * x[n] - w[127 - n] * x[127 - n];
    }
}

// Pairs the folded values into 64 complex values rotated by pi (n + 1/4) / 128.
void NellyMoserEncoder::Signal2Complex() {
    const TransformTables& t = tables();
    const float* v = m_work + 384;
    for (int n = 0; n < 64; ++n) {
        const float re = v[2 * n], im = v[127 - 2 * n];
        m_complex[2 * n] = re * t.preCos[n] + im * t.preSin[n];
        m_complex[2 * n + 1] = im * t.preCos[n] - re * t.preSin[n];
    }
}

// Puts the 64 complex values in bit-reversed order for the in-place transform.
void NellyMoserEncoder::DeCenter() {
    const uint8_t* reversed = tables().reversed;
    for (int i = 0; i < 64; ++i) {
        const int j = reversed[i];
        if (j > i) {
            std::swap(m_complex[2 * i], m_complex[2 * j]);
            std::swap(m_complex[2 * i + 1], m_complex[2 * j + 1]);
        }
    }
}

// 64-point radix-2 complex transform, forward (e^-i).
void NellyMoserEncoder::ForwardDft() {
    const TransformTables& t = tables();
    for (int half = 1; half < 64; half *= 2) {
        const int stride = 32 / half;
        for (int block = 0; block < 64; block += 2 * half) {
            for (int j = 0; j < half; ++j) {
                const float c = t.twiddleCos[j * stride], s = t.twiddleSin[j * stride];
                float* a = m_complex + 2 * (block + j);
                float* b = m_complex + 2 * (block + j + half);
                const float re = b[0] * c + b[1] * s;
                const float im = b[1] * c - b[0] * s;
                b[0] = a[0] - re;
                b[1] = a[1] - im;
                a[0] += re;
                a[1] += im;
            }
        }
    }
}

// The rotation by pi k / 128 that turns the transform into the 128 coefficients, scaled by 1/8.
void NellyMoserEncoder::PackCoeffs(float* coefficients) {
    const TransformTables& t = tables();
    for (int k = 0; k < 64; ++k) {
        const float re = m_complex[2 * k], im = m_complex[2 * k + 1];
        const float yr = re * t.postCos[k] + im * t.postSin[k];
        const float yi = im * t.postCos[k] - re * t.postSin[k];
        coefficients[2 * k] = yr / 8;
        coefficients[127 - 2 * k] = -yi / 8;
    }
}

void NellyMoserEncoder::ValuesDecide() {
    auto fits = [this](int first, int count, float value) {
        const int width = value <= 2000 ? 1 : value <= 7000 ? 2 : value <= 10000 ? 3 : 4;
        const float scale = std::exp2(value / 2048);
        const float low = nelly_huff_table[(1 << width) - 1] * scale;
        const float high = nelly_huff_table[(1 << (width + 1)) - 2] * scale;
        for (int set = 0; set < 2; ++set)
            for (int i = first; i < first + count; ++i) {
                const float c = m_coefficients[set][i];
                if (c < low || c > high)
                    return false;
            }
        return true;
    };
    std::fill(std::begin(m_bandValues), std::end(m_bandValues), 0.0f);
    int first = 0;
    float previous = 0;
    for (int band = 0; band < kBands; ++band) {
        const int count = nelly_copy_count[band];
        int chosen = band == 0 ? 63 : 31;
        for (int k = 0; k < (band == 0 ? 64 : 32); ++k) {
            const float value =
                band == 0 ? float(nelly_init_table[k]) : previous + float(nelly_delta_table[k]);
            if (fits(first, count, value)) {
                chosen = k;
                break;
            }
        }
        m_bandIndices[band] = chosen;
        previous = band == 0 ? float(nelly_init_table[chosen]) : previous + float(nelly_delta_table[chosen]);
        m_bandValues[first] = previous;
        first += count;
    }
}

void NellyMoserEncoder::PowsFromVals() {
    int first = 0;
    for (int band = 0; band < kBands; ++band) {
        const float value = m_bandValues[first];
        for (int i = first; i < first + nelly_copy_count[band]; ++i) {
            m_bandValues[i] = value;
            m_bandScales[i] = std::exp2(value / 2048);
        }
        first += nelly_copy_count[band];
    }
    for (int i = kFilledPositions; i < 128; ++i)
        m_bandValues[i] = m_bandScales[i] = 0;
}

void NellyMoserEncoder::GetSampleBits(const float* bandValues, int16_t* scaled, int* bits) {
    int largest = 0;
    for (int i = 0; i < kFilledPositions; ++i)
        largest = std::max(largest, int(bandValues[i]));
    int shift = -16;
    HeadRoom(largest, shift);
    for (int i = 0; i < kFilledPositions; ++i)
        scaled[i] = int16_t((shifted(int(bandValues[i]), shift) * 3) >> 2);

    const int shiftSaved = shift + 11;
    int sum = 0;
    for (int i = 0; i < kFilledPositions; ++i)
        sum += scaled[i];
    sum -= kSetBits << shiftSaved;
    int h = 0;
    const int normalised = HeadRoom(sum, h);
    int offset = shifted(((normalised >> 16) * 4228) >> 15, 12 - h);

    const int bitSum = CalcBitSum(scaled, int16_t(offset), shiftSaved);
    if (bitSum != kSetBits)
        offset = FindSampleBits(scaled, offset, bitSum, shiftSaved);

    int total = 0;
    for (int i = 0; i < kFilledPositions; ++i) {
        bits[i] = positionBits(scaled[i], int16_t(offset), shiftSaved);
        total += bits[i];
    }
    for (int i = kFilledPositions; i < 128; ++i)
        bits[i] = 0;
    if (total <= kSetBits)
        return;
    int running = 0;
    int i = 0;
    for (; i < kFilledPositions && running < kSetBits; ++i)
        running += bits[i];
    bits[i - 1] -= running - kSetBits;
    for (; i < kFilledPositions; ++i)
        bits[i] = 0;
}

void NellyMoserEncoder::WriteBits(uint8_t* buffer, int& position, int count, uint32_t value) {
    for (int bit = 0; bit < count; ++bit, ++position)
        if ((value >> bit) & 1)
            buffer[position / 8] |= uint8_t(1u << (position % 8));
}

void NellyMoserEncoder::WriteCompressedBits(uint8_t* out) const {
    std::memset(out, 0, kBlockBytes);
    int position = 0;
    WriteBits(out, position, 6, uint32_t(m_bandIndices[0]));
    for (int band = 1; band < kBands; ++band)
        WriteBits(out, position, 5, uint32_t(m_bandIndices[band]));
    for (int set = 0; set < 2; ++set) {
        position = set == 0 ? 116 : 314;
        for (int i = 0; i < kFilledPositions; ++i) {
            const int b = m_bits[i];
            if (b <= 0)
                continue;
            // The nearest level by the exact distance; the lower index on a tie.
            const float* levels = nelly_huff_table + (1 << b) - 1;
            const float c = m_coefficients[set][i];
            int best = 0;
            float bestDistance = std::fabs(c - m_bandScales[i] * levels[0]);
            for (int level = 1; level < (1 << b); ++level) {
                const float distance = std::fabs(c - m_bandScales[i] * levels[level]);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = level;
                }
            }
            WriteBits(out, position, b, uint32_t(best));
        }
    }
}
