/*
 * Arithmetic on the fourteen values of a quad position for linear movement: SetDelta takes the
 * difference of two positions and Inc adds a fraction of it, so fractions that sum to 1 lead from
 * one to the other.
 */
#include "Commanders/FrameState.h"

FrameState::FrameState(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                       float z2, float x3, float y3, float z3, float scaleX, float scaleY) {
    Set(x0, y0, z0, x1, y1, z1, x2, y2, z2, x3, y3, z3, scaleX, scaleY);
}

void FrameState::Set(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2,
                     float x3, float y3, float z3, float scaleX, float scaleY) {
    const float all[kValues] = {x0, y0, z0, x1, y1, z1, x2, y2, z2, x3, y3, z3, scaleX, scaleY};
    for (int i = 0; i < kValues; ++i)
        values[i] = all[i];
}

void FrameState::SetDelta(const FrameState& from, const FrameState& to) {
    for (int i = 0; i < kValues; ++i)
        values[i] = to.values[i] - from.values[i];
}

// A value of 1 with a step of 0.4 and x 0.25 becomes 1.1.
void FrameState::Inc(const FrameState& step, float x) {
    for (int i = 0; i < kValues; ++i)
        values[i] += x * step.values[i];
}
