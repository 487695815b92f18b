#pragma once

#include "Commanders/EffectFrame.h"
#include "Commanders/FrameState.h"

// The layouts of the effects scene and the linear movement between them. Slot 0 is the screen,
// slots 1 to 3 the cameras. The position table holds 3 screen states and 5 states per camera of the
// one-, two- and three-camera layouts; a change sets targets, CalculateSpeed takes the steps from
// where each slot stands, and AplyAnimation advances by seconds of sync time, landing exactly on the
// targets after one second. Used under the effects stage's lock.
class GlEffectAnimation {
public:
    static constexpr int kSlots = 4;
    static constexpr int kDesktopStates = 3;
    static constexpr int kCameraStates = 5;
    // Screen states: full picture, turned away on the left (3D mix), moved out to the right.
    enum DESKTOP_STATE : int { DesktopFull = 0, Desktop3d = 1, DesktopOutRight = 2 };
    // Camera states: hidden left, 3D mix, hidden below, small picture, camera only.
    enum CAMERA_STATE : int { CameraHiddenLeft = 0, Camera3d = 1, CameraHiddenBelow = 2, CameraSmall = 3, CameraOnly = 4 };

    GlEffectAnimation();

    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }
    void SetCameraCount(int count) { m_cameraCount = count; }
    int cameraCount() const { return m_cameraCount; }
    float AnimationTime() const { return m_progress; }

    FrameState CurrentState(int slot) const;
    // Slot 0's target (target true) or current state = screen state `state`.
    void SetDesktopState(int state, bool target);
    // Camera k of the n-camera layout (n = the camera count, 1 to 3) to slot k + 1.
    void SetCameraState(int state, bool target);
    void CalculateSpeed();
    void AplyAnimation(float x);
    void FinishAnimation() { AplyAnimation(1); }

    // The position table: screen states, then camera states (1 + 2 + 3 cameras, 5 states each).
    static const FrameState& desktopState(int state);
    static const FrameState& cameraState(int cameraCount, int camera, int state);

private:
    EffectFrame m_slots[kSlots];
    float m_progress = 0;
    int m_mode = 0;
    int m_cameraCount = 1;
};
