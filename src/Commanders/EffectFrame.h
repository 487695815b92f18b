#pragma once

#include "Commanders/FrameState.h"
#include "Commanders/TextureBase.h"

#include <memory>

// One animated quad of the effects scene: where it stands, where it goes and the step per second
// of animation. In the scene it also owns the texture of its source's picture and says whether a
// reflection hangs under it.
class EffectFrame {
public:
    EffectFrame() = default;
    ~EffectFrame() { Destroy(); }
    EffectFrame(const EffectFrame&) = delete;
    EffectFrame& operator=(const EffectFrame&) = delete;

    void Animate(float x) { current.Inc(step, x); }
    void AnimationFinish() { current = target; }
    void Destroy();

    FrameState current;
    FrameState target;
    FrameState step;
    std::unique_ptr<TextureBase> texture;
    bool mirror = false;
};
