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
