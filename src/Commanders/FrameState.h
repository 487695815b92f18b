#pragma once

// The position of one quad of the effects scene: four corners (left-bottom, left-top, right-top,
// right-bottom) as x, y, z, then the horizontal and vertical scale. The output spans x and y from
// -1 to 1 in the plane z = 0; a negative z lies behind it.
struct FrameState {
    static constexpr int kValues = 14;

    FrameState() = default;
    FrameState(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2,
               float x3, float y3, float z3, float scaleX, float scaleY);

    void Set(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2,
             float x3, float y3, float z3, float scaleX, float scaleY);
    void Set(const FrameState& other) { *this = other; }
    // Each value = to - from.
    void SetDelta(const FrameState& from, const FrameState& to);
    // Each value += x * the step's value.
    void Inc(const FrameState& step, float x);

    float values[kValues] = {};
};
