#pragma once

// The per-channel arithmetic of the resize filters, one struct per kernel and variant. Each takes
// the taps x taps samples p[row][column] of one channel and the fractions fx, fy (0 .. 255). The
// SIMD rules are templates over the lane type: every intermediate fits an unsigned 16-bit lane,
// so they run on int (the reference) or on the 16-bit lanes of an SSE2 register (ResizeLanes.h).
namespace resize {

struct BilinearPlain {
    static constexpr int taps = 2;
    static int apply(const int p[2][2], int fx, int fy) {
        return (p[0][0] * (256 - fx) * (256 - fy) + p[0][1] * fx * (256 - fy) + p[1][0] * (256 - fx) * fy +
                p[1][1] * fx * fy) >>
               16;
    }
};

struct Area2xPlain {
    static constexpr int taps = 3;
    static int apply(const int p[3][3], int fx, int fy) {
        const int wx[3] = {256 - fx, 256, fx}, wy[3] = {256 - fy, 256, fy};
        int sum = 0;
#pragma GCC unroll 4
        for (int r = 0; r < 3; ++r) {
            sum += wy[r] * (wx[0] * p[r][0] + wx[1] * p[r][1] + wx[2] * p[r][2]);
        }
        return sum >> 18;
    }
};

struct Area3xPlain {
    static constexpr int taps = 4;
    static int apply(const int p[4][4], int fx, int fy) {
        const int wx[4] = {256 - fx, 240, 240, fx};
        const int wy[4] = {8 * (256 - fy) / 9, 240, 240, 8 * fy / 9};
        int sum = 0;
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            sum += wy[r] * (wx[0] * p[r][0] + wx[1] * p[r][1] + wx[2] * p[r][2] + wx[3] * p[r][3]);
        }
        return sum >> 19;
    }
};

// L is int or a lane vector with +, *, >> and constants made by L(int). The loops over taps are
// unrolled in full so that lane vectors stay in registers.
struct BilinearSse2 {
    static constexpr int taps = 2;
    template <class L> static L apply(const L p[2][2], L fx, L fy) {
        const L ify = L(255) - fy, ifx = L(255) - fx;
        const L left = (p[0][0] * ify + p[1][0] * fy) >> 8;
        const L right = (p[0][1] * ify + p[1][1] * fy) >> 8;
        return (left * ifx + right * fx) >> 8;
    }
};

struct Area2xSse2 {
    static constexpr int taps = 3;
    template <class L> static L apply(const L p[3][3], L fx, L fy) {
        const L ify = L(255) - fy, ifx = L(255) - fx;
        L l[3], r[3];
#pragma GCC unroll 4
        for (int row = 0; row < 3; ++row) {
            l[row] = (p[row][0] + p[row][1]) >> 1;
            r[row] = (p[row][1] + p[row][2]) >> 1;
        }
        const L vl = (((l[0] * ify) >> 8) + l[1] + ((l[2] * fy) >> 8)) >> 1;
        const L vr = (((r[0] * ify) >> 8) + r[1] + ((r[2] * fy) >> 8)) >> 1;
        return (vl * ifx + vr * fx) >> 8;
    }
};

struct Area2xMmx {
    static constexpr int taps = 3;
    template <class L> static L apply(const L p[3][3], L fx, L fy) {
        const L ify = L(255) - fy, ifx = L(255) - fx;
        L h[3];
#pragma GCC unroll 4
        for (int row = 0; row < 3; ++row) {
            h[row] = (((p[row][0] * ifx + p[row][2] * fx) >> 8) + p[row][1]) >> 1;
        }
        return (((h[0] * ify + h[2] * fy) >> 8) + h[1]) >> 1;
    }
};

struct Area3xSse2 {
    static constexpr int taps = 4;
    template <class L> static L apply(const L p[4][4], L fx, L fy) {
        const L ify = L(255) - fy, ifx = L(255) - fx, one = L(1);
        L v[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            v[k] = ((p[0][k] * ify) >> 8) + ((p[1][k] + p[2][k] + one) >> 1) + ((p[3][k] * fy) >> 8);
        }
        const L l = ((((v[0] + v[2] + one) >> 1) + v[1] + one) >> 1) >> 1;
        const L r = ((((v[3] + v[1] + one) >> 1) + v[2] + one) >> 1) >> 1;
        return (l * ifx + r * fx) >> 8;
    }
};

struct Area3xMmx {
    static constexpr int taps = 4;
    template <class L> static L apply(const L p[4][4], L fx, L fy) {
        const L ifx = L(255) - fx, ify4 = (L(255) - fy) >> 2, fy4 = fy >> 2;
        L h[4];
#pragma GCC unroll 4
        for (int row = 0; row < 4; ++row) {
            h[row] = ((p[row][0] * ifx + p[row][3] * fx) >> 8) + p[row][1] + p[row][2];
        }
        return ((((h[0] * ify4) >> 6) + h[1] + h[2] + ((h[3] * fy4) >> 6)) * L(28)) >> 8;
    }
};

} // namespace resize
