#pragma once

// A 3x3 colour matrix. xij is the weight of input channel i in output channel j (channels in
// memory order: blue, green, red), stored in the order x00, x10, x20, x01, x11, x21, x02, x12, x22.
template <class T> struct CMatrix3x3 {
    T x00 = 1, x10 = 0, x20 = 0;
    T x01 = 0, x11 = 1, x21 = 0;
    T x02 = 0, x12 = 0, x22 = 1;

    // Weight of input channel i in output channel j.
    T at(int i, int j) const { return (&x00)[3 * j + i]; }
    T& at(int i, int j) { return (&x00)[3 * j + i]; }

    static CMatrix3x3 identity() { return CMatrix3x3(); }
};
