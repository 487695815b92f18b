/*
 * Spreads a 3x3 coefficient matrix once, at construction, into per-lane vectors for each starting
 * channel, so that transforming pixels never has to rearrange coefficients.
 */
#include "ImageProcessing/Period3Transform.h"

Period3Transform::Period3Transform(const int16_t (&coefficients)[3][3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m_coefficients[i][j] = coefficients[i][j];
        }
    }
#if defined(__SSE2__)
    for (int s = 0; s < 3; ++s) {
        alignas(16) int16_t own[8], split[4][8];
        for (int l = 0; l < 8; ++l) {
            const int c = (s + l) % 3;
            own[l] = coefficients[c][c];
            const int16_t next = coefficients[(c + 1) % 3][c], previous = coefficients[(c + 2) % 3][c];
            // With s = 0, lane 2 has c = 2: coefficients[0][2] goes into split[1] while split[0]
            // gets 0, so just one product of the pair counts.
            split[0][l] = c == 2 ? 0 : next;
            split[1][l] = c == 2 ? next : 0;
            split[2][l] = c == 0 ? 0 : previous;
            split[3][l] = c == 0 ? previous : 0;
        }
        m_coef[s] = _mm_load_si128(reinterpret_cast<const __m128i*>(own));
        for (int r = 0; r < 4; ++r) {
            m_split[s][r] = _mm_load_si128(reinterpret_cast<const __m128i*>(split[r]));
        }
    }
#endif
}
