#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The fixed-point 3x3 transform of interleaved triplets (B, G, R or 16-bit linear triplets) in
// SSE2 registers. Eight 16-bit values fill a register, so the channel of lane 0 moves on by two
// with every register: the coefficient vectors are kept for each of the three
// starting channels. Each output value is the saturating sum of mulhi(value, coefficient) over
// its pixel's three input channels.
class Period3Transform {
public:
    // coefficients[i][j]: 16-bit coefficient of input channel i in output channel j.
    explicit Period3Transform(const int16_t (&coefficients)[3][3]);

    static constexpr int startChannel(int vectorIndex) { return (8 * vectorIndex) % 3; }

#if defined(__SSE2__)
    // Transforms Count registers of one whole block (whole pixels, beginning with channel 0):
    // out[k] for in[k], using in[k - 1] and in[k + 1] for the neighbours. Count is fixed at
    // compile time so the loop unrolls and each register's starting channel is a constant.
    template <int Count> void apply(const __m128i* in, __m128i* out) const {
        const __m128i zero = _mm_setzero_si128();
        // Unrolled in full, so that every register's channel phase and neighbours are constants.
#pragma GCC unroll 8
        for (int k = 0; k < Count; ++k) {
            const int s = startChannel(k);
            const __m128i prev = k > 0 ? in[k - 1] : zero; // never selected across a block edge
            const __m128i next = k + 1 < Count ? in[k + 1] : zero;
            const __m128i cur = in[k];
            // Input channel (c + 1) % 3 is the next value, or two back for channel 2; input
            // channel (c + 2) % 3 is two ahead for channel 0, else the previous value. Each
            // candidate is multiplied by a coefficient vector that is zero in the lanes where the
            // other one applies, so the two products add up to the chosen one's.
            const __m128i term1 = _mm_add_epi16(_mm_mulhi_epi16(shifted<1>(prev, cur, next), m_split[s][0]),
                                                _mm_mulhi_epi16(shifted<-2>(prev, cur, next), m_split[s][1]));
            const __m128i term2 = _mm_add_epi16(_mm_mulhi_epi16(shifted<-1>(prev, cur, next), m_split[s][2]),
                                                _mm_mulhi_epi16(shifted<2>(prev, cur, next), m_split[s][3]));
            const __m128i sum = _mm_adds_epi16(_mm_mulhi_epi16(cur, m_coef[s]), term1);
            out[k] = _mm_adds_epi16(sum, term2);
        }
    }
#endif

    const int16_t (&coefficients() const)[3][3] {
        return m_coefficients;
    }

private:
#if defined(__SSE2__)
    // Lane l gets stream value l + D (D in -2 .. 2) of the register sequence prev, cur, next.
    template <int D> static __m128i shifted(__m128i prev, __m128i cur, __m128i next) {
        if constexpr (D > 0) {
            return _mm_or_si128(_mm_srli_si128(cur, 2 * D), _mm_slli_si128(next, 16 - 2 * D));
        } else {
            return _mm_or_si128(_mm_slli_si128(cur, -2 * D), _mm_srli_si128(prev, 16 + 2 * D));
        }
    }
#endif

    int16_t m_coefficients[3][3];
#if defined(__SSE2__)
    __m128i m_coef[3]; // [start channel]: lane of channel c holds coefficient c -> c
    // [start channel]: coefficient (c + 1) % 3 -> c in the lanes taking the next value, then in
    // those of channel 2; coefficient (c + 2) % 3 -> c in the lanes taking the previous value,
    // then in those of channel 0; zero elsewhere.
    __m128i m_split[3][4];
#endif
};
