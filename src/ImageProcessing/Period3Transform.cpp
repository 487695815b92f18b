#include "ImageProcessing/Period3Transform.h"

Period3Transform::Period3Transform(const int16_t (&coefficients)[3][3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m_coefficients[i][j] = coefficients[i][j];
        }
    }
#if defined(__SSE2__)
    for (int s = 0; s < 3; ++s) {
        alignas(16) int16_t lanes[3][8], last[8], first[8];
        for (int l = 0; l < 8; ++l) {
            const int c = (s + l) % 3;
            for (int r = 0; r < 3; ++r) {
                lanes[r][l] = coefficients[(c + r) % 3][c];
            }
            last[l] = c == 2 ? -1 : 0;
            first[l] = c == 0 ? -1 : 0;
        }
        for (int r = 0; r < 3; ++r) {
            m_coef[s][r] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[r]));
        }
        m_lastChannel[s] = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
        m_firstChannel[s] = _mm_load_si128(reinterpret_cast<const __m128i*>(first));
    }
#endif
}

#if defined(__SSE2__)
namespace {

// Lane l gets stream value l + D (D in -2 .. 2) of the register sequence prev, cur, next.
template <int D> inline __m128i shifted(__m128i prev, __m128i cur, __m128i next) {
    if constexpr (D > 0) {
        return _mm_or_si128(_mm_srli_si128(cur, 2 * D), _mm_slli_si128(next, 16 - 2 * D));
    } else {
        return _mm_or_si128(_mm_slli_si128(cur, -2 * D), _mm_srli_si128(prev, 16 + 2 * D));
    }
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

} // namespace

void Period3Transform::apply(const __m128i* in, __m128i* out, int count) const {
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < count; ++k) {
        const int s = startChannel(k);
        const __m128i prev = k > 0 ? in[k - 1] : zero; // never selected across a block edge
        const __m128i next = k + 1 < count ? in[k + 1] : zero;
        const __m128i cur = in[k];
        // Input channel (c + 1) % 3: the next value, or two back for channel 2.
        const __m128i in1 =
            select(m_lastChannel[s], shifted<-2>(prev, cur, next), shifted<1>(prev, cur, next));
        // Input channel (c + 2) % 3: two ahead for channel 0, else the previous value.
        const __m128i in2 =
            select(m_firstChannel[s], shifted<2>(prev, cur, next), shifted<-1>(prev, cur, next));
        __m128i sum = _mm_mulhi_epi16(cur, m_coef[s][0]);
        sum = _mm_adds_epi16(sum, _mm_mulhi_epi16(in1, m_coef[s][1]));
        out[k] = _mm_adds_epi16(sum, _mm_mulhi_epi16(in2, m_coef[s][2]));
    }
}
#endif
