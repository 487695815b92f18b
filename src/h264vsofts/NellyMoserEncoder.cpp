#include "h264vsofts/NellyMoserEncoder.h"

#include "h264vsofts/NellyMoserTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The transform's constants, computed once: the sine window, the rotations before and after the
// 64-point complex transform, its twiddles and its bit-reversal order.
struct TransformTables {
    float window[256];
    float preCos[64], preSin[64];
    float postCos[64], postSin[64];
    float twiddleCos[32], twiddleSin[32];
    // The twiddles of two butterflies side by side, for the stages of 2 to 32 butterflies a block:
    // (c_j, c_j, c_j+1, c_j+1) and (s_j, -s_j, s_j+1, -s_j+1), stage after stage.
    alignas(16) float pairCos[31][4], pairSin[31][4];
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
        int pair = 0;
        for (int half = 2; half < 64; half *= 2)
            for (int j = 0; j < half; j += 2, ++pair) {
                const int stride = 32 / half;
                for (int k = 0; k < 2; ++k) {
                    pairCos[pair][2 * k] = pairCos[pair][2 * k + 1] = twiddleCos[(j + k) * stride];
                    pairSin[pair][2 * k] = twiddleSin[(j + k) * stride];
                    pairSin[pair][2 * k + 1] = -twiddleSin[(j + k) * stride];
                }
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

// 0 for a negative d too: the shifted value is then -1 or less and rounds to 0 or below.
int positionBits(int16_t scaled, int16_t offset, int shiftSaved) {
    const int d = scaled - offset;
    return std::clamp(((d >> (shiftSaved - 1)) + 1) >> 1, 0, 6);
}

int CalcBitSum(const int16_t* scaled, int16_t offset, int shiftSaved) {
    static_assert(NellyMoserEncoder::kFilledPositions % 4 == 0);
#if defined(__SSE2__)
    // positionBits four positions at a time in 32-bit lanes.
    const __m128i offsets = _mm_set1_epi32(offset);
    const __m128i shift = _mm_cvtsi32_si128(shiftSaved - 1);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i six = _mm_set1_epi32(6);
    __m128i sums = _mm_setzero_si128();
    for (int i = 0; i < NellyMoserEncoder::kFilledPositions; i += 4) {
        const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(scaled + i));
        const __m128i values = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
        __m128i bits = _mm_srai_epi32(_mm_add_epi32(_mm_sra_epi32(_mm_sub_epi32(values, offsets), shift), one), 1);
        bits = _mm_andnot_si128(_mm_srai_epi32(bits, 31), bits); // below 0: 0
        const __m128i over = _mm_cmpgt_epi32(bits, six);
        bits = _mm_or_si128(_mm_andnot_si128(over, bits), _mm_and_si128(over, six));
        sums = _mm_add_epi32(sums, bits);
    }
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sums);
#else
    int sum = 0;
    for (int i = 0; i < NellyMoserEncoder::kFilledPositions; ++i)
        sum += positionBits(scaled[i], offset, shiftSaved);
    return sum;
#endif
}

// The levels of each bit count b (0..6) from index 0, padded with +inf to whole groups of four;
// no level for 0 bits. A padded level's distance from any coefficient is +inf.
struct PaddedLevels {
    alignas(16) float level[7][64];
    PaddedLevels() {
        for (int b = 0; b <= 6; ++b)
            for (int l = 0; l < 64; ++l)
                level[b][l] = b > 0 && l < (1 << b) ? nelly_huff_table[(1 << b) - 1 + l] : INFINITY;
    }
};

const PaddedLevels& paddedLevels() {
    static const PaddedLevels instance;
    return instance;
}

// The index of the level nearest c by the exact distance |c - scale * level|, the lower index on a
// tie, among the 2^b levels; 0 for 0 bits. The distances of four levels are worked out at once and
// the lowest index of their minimum taken from a mask, without a branch that follows the signal
// (nearly all positions have one or two bits, so one group of four).
int nearestLevel(float c, float scale, int b) {
    const float* levels = paddedLevels().level[b];
#if defined(__SSE2__)
    const __m128 cs = _mm_set1_ps(c), scales = _mm_set1_ps(scale);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const auto distances = [&](int l) {
        return _mm_and_ps(_mm_sub_ps(cs, _mm_mul_ps(scales, _mm_load_ps(levels + l))), magnitude);
    };
    const auto smallestOf = [](__m128 d) {
        d = _mm_min_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm_min_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1)));
    };
    const int groups = b <= 2 ? 1 : 1 << (b - 2);
    __m128 d[16];
    __m128 smallest = d[0] = distances(0);
    for (int g = 1; g < groups; ++g)
        smallest = _mm_min_ps(smallest, d[g] = distances(4 * g));
    smallest = smallestOf(smallest);
    for (int g = 0; g < groups; ++g) {
        const int at = _mm_movemask_ps(_mm_cmpeq_ps(d[g], smallest));
        if (at)
            return 4 * g + __builtin_ctz(unsigned(at));
    }
    return 0; // no distance is a number
#else
    int best = 0;
    float bestDistance = std::fabs(c - scale * levels[0]);
    for (int level = 1; level < (1 << b); ++level) {
        const float distance = std::fabs(c - scale * levels[level]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = level;
        }
    }
    return best;
#endif
}

// Writes bit fields of up to 8 bits, least significant bit first, from a bit position on; the bits
// below that position in its byte are kept. The byte in progress stays in a register and is stored
// after every field, so no branch decides when a byte is full and nothing is read back from memory;
// the byte after the last field is stored too (as its bits so far, or 0), so the buffer needs a spare
// byte at the end. flush() stores the last part of a byte.
class LsbBitWriter {
public:
    LsbBitWriter(uint8_t* buffer, int position)
        : m_at(buffer + position / 8), m_filled(position % 8), m_bits(*m_at & ((1u << m_filled) - 1)) {}
    // The low `count` bits of value, count from 0 to 8.
    void put(uint32_t value, int count) {
        m_bits |= (value & ((1u << count) - 1)) << m_filled;
        m_filled += count;
        *m_at = uint8_t(m_bits);
        const int full = m_filled >> 3;
        m_at += full;
        m_bits >>= 8 * full;
        m_filled &= 7;
    }
    void flush() {
        if (m_filled)
            *m_at = uint8_t(m_bits);
    }

private:
    uint8_t* m_at;
    int m_filled;
    uint32_t m_bits;
};

// exp2(value / 2048) for the start values of the first band, worked out once.
struct FirstBandScales {
    float scale[64];
    FirstBandScales() {
        for (int k = 0; k < 64; ++k)
            scale[k] = std::exp2(float(nelly_init_table[k]) / 2048);
    }
};

const FirstBandScales& firstBandScales() {
    static const FirstBandScales instance;
    return instance;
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
    firstBandScales();
    paddedLevels();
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

// 64-point radix-2 complex transform, forward (e^-i). Each butterfly takes b rotated,
// (b.re c + b.im s, b.im c - b.re s), from a and adds it to a. From the second stage on two
// butterflies go side by side in one vector with the same operations, so the result is the same to
// the bit.
void NellyMoserEncoder::ForwardDft() {
    const TransformTables& t = tables();
    for (int block = 0; block < 64; block += 2) { // the first stage: c = 1, s = 0
        float* a = m_complex + 2 * block;
        float* b = a + 2;
        const float re = b[0] * t.twiddleCos[0] + b[1] * t.twiddleSin[0];
        const float im = b[1] * t.twiddleCos[0] - b[0] * t.twiddleSin[0];
        b[0] = a[0] - re;
        b[1] = a[1] - im;
        a[0] += re;
        a[1] += im;
    }
#if defined(__SSE2__)
    int stagePairs = 0;
    for (int half = 2; half < 64; half *= 2) {
        for (int block = 0; block < 64; block += 2 * half) {
            for (int j = 0; j < half; j += 2) {
                const __m128 c = _mm_load_ps(t.pairCos[stagePairs + j / 2]);
                const __m128 s = _mm_load_ps(t.pairSin[stagePairs + j / 2]);
                float* a = m_complex + 2 * (block + j);
                float* b = m_complex + 2 * (block + j + half);
                const __m128 av = _mm_loadu_ps(a), bv = _mm_loadu_ps(b);
                const __m128 swapped = _mm_shuffle_ps(bv, bv, _MM_SHUFFLE(2, 3, 0, 1));
                const __m128 rotated = _mm_add_ps(_mm_mul_ps(bv, c), _mm_mul_ps(swapped, s));
                _mm_storeu_ps(b, _mm_sub_ps(av, rotated));
                _mm_storeu_ps(a, _mm_add_ps(av, rotated));
            }
        }
        stagePairs += half / 2;
    }
#else
    for (int half = 2; half < 64; half *= 2) {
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
#endif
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

namespace {

// The band candidates rise with their index, which the search of ValuesDecide relies on.
constexpr bool rises(const int16_t* values, int count) {
    for (int i = 1; i < count; ++i)
        if (values[i] <= values[i - 1])
            return false;
    return true;
}
static_assert(rises(nelly_init_table, 64) && rises(nelly_delta_table, 32));

} // namespace

// Each band takes the first candidate value whose level range, scaled, holds every coefficient of
// the band in both sets. A larger value never narrows the range (its scale is larger and its width,
// with its outermost levels, never smaller), and the candidates rise with their index, so the first
// that fits is found by a binary search over the band's smallest and largest coefficient.
void NellyMoserEncoder::ValuesDecide() {
    const float* startScales = firstBandScales().scale;
    auto fits = [](float value, float scale, float smallest, float largest) {
        const int width = 1 + int(value > 2000) + int(value > 7000) + int(value > 10000);
        const float low = nelly_huff_table[(1 << width) - 1] * scale;
        const float high = nelly_huff_table[(1 << (width + 1)) - 2] * scale;
        return !(smallest < low || largest > high);
    };
    std::fill(std::begin(m_bandValues), std::end(m_bandValues), 0.0f);
    int first = 0;
    float previous = 0;
    for (int band = 0; band < kBands; ++band) {
        const int count = nelly_copy_count[band];
        float smallest = m_coefficients[0][first], largest = smallest;
        for (int set = 0; set < 2; ++set)
            for (int i = first; i < first + count; ++i) {
                smallest = std::min(smallest, m_coefficients[set][i]);
                largest = std::max(largest, m_coefficients[set][i]);
            }
        const int candidates = band == 0 ? 64 : 32;
        const auto valueOf = [&](int k) {
            return band == 0 ? float(nelly_init_table[k]) : previous + float(nelly_delta_table[k]);
        };
        const auto fitsAt = [&](int k) {
            const float value = valueOf(k);
            return fits(value, band == 0 ? startScales[k] : std::exp2(value / 2048), smallest, largest);
        };
        int low = 0, high = candidates; // the first candidate that fits lies in [low, high]
        while (low < high) {
            const int middle = (low + high) / 2;
            if (fitsAt(middle))
                high = middle;
            else
                low = middle + 1;
        }
        const int chosen = std::min(low, candidates - 1); // none fits: the largest
        m_bandIndices[band] = chosen;
        previous = valueOf(chosen);
        m_bandValues[first] = previous;
        first += count;
    }
}

void NellyMoserEncoder::PowsFromVals() {
    int first = 0;
    for (int band = 0; band < kBands; ++band) {
        const float value = m_bandValues[first];
        const float scale = std::exp2(value / 2048);
        for (int i = first; i < first + nelly_copy_count[band]; ++i) {
            m_bandValues[i] = value;
            m_bandScales[i] = scale;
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
    uint8_t block[kBlockBytes + 1] = {}; // the writers' spare byte at the end
    LsbBitWriter header(block, 0);
    header.put(uint32_t(m_bandIndices[0]), 6);
    for (int band = 1; band < kBands; ++band)
        header.put(uint32_t(m_bandIndices[band]), 5);
    header.flush();
    for (int set = 0; set < 2; ++set) {
        LsbBitWriter levels(block, set == 0 ? 116 : 314);
        // Positions of 0 bits write nothing; they are not skipped, since which they are follows
        // the signal and a branch would guess wrong.
        for (int i = 0; i < kFilledPositions; ++i) {
            const int b = m_bits[i];
            // The nearest level by the exact distance; the lower index on a tie.
            levels.put(uint32_t(nearestLevel(m_coefficients[set][i], m_bandScales[i], b)), b);
        }
        levels.flush();
    }
    std::memcpy(out, block, kBlockBytes);
}
