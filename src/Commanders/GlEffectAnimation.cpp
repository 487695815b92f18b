#include "Commanders/GlEffectAnimation.h"

namespace {

FrameState flat(float left, float right, float bottom, float top, float scaleX = 1) {
    return FrameState(left, bottom, 0, left, top, 0, right, top, 0, right, bottom, 0, scaleX, 1);
}

// Left edge at x a, depth b; right edge at x c, depth d; y from e to f.
FrameState tilted(float a, float b, float c, float d, float e, float f) {
    return FrameState(a, e, b, a, f, b, c, f, d, c, e, d, 1, 1);
}

const FrameState kDesktop[GlEffectAnimation::kDesktopStates] = {
    flat(-1, 1, -1, 1),
    tilted(-0.6f, -0.3f, 1, 0, -1, 1),
    tilted(1.4f, -0.3f, 2.6f, 0, -1, 1),
};

// Per layout (1, 2, 3 cameras), per camera, the five states. Every settled state shows its whole
// picture inside the output: the single camera of the 3D mix stands in the room left of the turned
// screen (whose left edge the perspective draws at x -0.46), clear of the output's left edge, in
// the shape of a 4:3 picture on a 16:9 output.
const FrameState kOneCamera[1][GlEffectAnimation::kCameraStates] = {{
    flat(-1.5f, -1, -0.25f, 0.25f),
    flat(-0.98f, -0.5f, -0.32f, 0.32f),
    flat(-1, -0.5f, -1.5f, -1),
    flat(-1, -0.5f, -1, -0.5f),
    flat(-1, 1, -1, 1),
}};

const FrameState kTwoCameras[2][GlEffectAnimation::kCameraStates] = {
    {flat(-1.5f, -1, -0.6f, -0.1f), flat(-1, -0.5f, -0.6f, -0.1f), flat(-1, -0.5f, -1.5f, -1),
     flat(-1, -0.5f, -1, -0.5f), tilted(-1, 0, -0.05f, -0.8f, -1, 1)},
    {flat(-1.5f, -1, 0.1f, 0.6f), flat(-1, -0.5f, 0.1f, 0.6f), flat(-0.4f, 0.1f, -1.5f, -1),
     flat(-0.4f, 0.1f, -1, -0.5f), tilted(0.05f, -0.8f, 1, 0, -1, 1)},
};

const FrameState kThreeCameras[3][GlEffectAnimation::kCameraStates] = {
    {flat(-1.5f, -1, -0.8f, -0.3f), flat(-1, -0.5f, -0.8f, -0.3f), flat(-1, -0.5f, -1.5f, -1),
     flat(-1, -0.5f, -1, -0.5f), tilted(0.05f, -0.8f, 1, 0, 0.1f, 1)},
    {flat(-1.5f, -1, -0.25f, 0.25f), flat(-1, -0.5f, -0.25f, 0.25f), flat(-0.4f, 0.1f, -1.5f, -1),
     flat(-0.4f, 0.1f, -1, -0.5f), tilted(-1, 0, -0.05f, -0.8f, -1, 1)},
    {flat(-1.5f, -1, 0.3f, 0.8f), flat(-1, -0.5f, 0.3f, 0.8f), flat(0.2f, 0.7f, -1.5f, -1),
     flat(0.2f, 0.7f, -1, -0.5f), tilted(0.05f, -0.8f, 1, 0, -1, -0.1f)},
};

bool validState(int state, int count) { return state >= 0 && state < count; }

} // namespace

GlEffectAnimation::GlEffectAnimation() = default;

const FrameState& GlEffectAnimation::desktopState(int state) { return kDesktop[state]; }

const FrameState& GlEffectAnimation::cameraState(int cameraCount, int camera, int state) {
    if (cameraCount == 3)
        return kThreeCameras[camera][state];
    if (cameraCount == 2)
        return kTwoCameras[camera][state];
    return kOneCamera[0][state];
}

FrameState GlEffectAnimation::CurrentState(int slot) const {
    if (slot < 0 || slot >= kSlots)
        return FrameState();
    return m_slots[slot].current;
}

void GlEffectAnimation::SetDesktopState(int state, bool target) {
    if (!validState(state, kDesktopStates))
        return;
    (target ? m_slots[0].target : m_slots[0].current) = kDesktop[state];
}

void GlEffectAnimation::SetCameraState(int state, bool target) {
    if (m_cameraCount < 1 || m_cameraCount > 3 || !validState(state, kCameraStates))
        return;
    for (int camera = 0; camera < m_cameraCount; ++camera) {
        EffectFrame& slot = m_slots[camera + 1];
        (target ? slot.target : slot.current) = cameraState(m_cameraCount, camera, state);
    }
}

void GlEffectAnimation::CalculateSpeed() {
    m_progress = 0;
    for (EffectFrame& slot : m_slots)
        slot.step.SetDelta(slot.current, slot.target);
}

void GlEffectAnimation::AplyAnimation(float x) {
    m_progress += x;
    if (m_progress >= 1) {
        for (EffectFrame& slot : m_slots)
            slot.AnimationFinish();
        m_progress = 1;
        return;
    }
    for (EffectFrame& slot : m_slots)
        slot.Animate(x);
}
