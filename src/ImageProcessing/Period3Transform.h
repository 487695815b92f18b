#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The fixed-point 3x3 transform of interleaved triplets (B, G, R or 16-bit linear triplets) in
// SSE2 registers. Eight 16-bit values fill a register, so the channel of lane 0 moves on by two
// with every register: the coefficient vectors and lane masks are kept for each of the three
// starting channels. Each output value is the saturating sum of mulhi(value, coefficient) over
// its pixel's three input channels.
class Period3Transform {
public:
    // coefficients[i][j]: 16-bit coefficient of input channel i in output channel j.
    explicit Period3Transform(const int16_t (&coefficients)[3][3]);

    static int startChannel(int vectorIndex) { return (8 * vectorIndex) % 3; }

#if defined(__SSE2__)
    // Transforms count registers of one whole block (a multiple of three values per pixel that
    // begins with channel 0): out[k] for in[k], using in[k - 1] and in[k + 1] for the neighbours.
    void apply(const __m128i* in, __m128i* out, int count) const;
#endif

    const int16_t (&coefficients() const)[3][3] {
        return m_coefficients;
    }

private:
    int16_t m_coefficients[3][3];
#if defined(__SSE2__)
    __m128i m_coef[3][3];      // [start channel][r]: lane of channel c holds coefficient (c + r) % 3 -> c
    __m128i m_lastChannel[3];  // lanes of channel 2
    __m128i m_firstChannel[3]; // lanes of channel 0
#endif
};
