#pragma once

#include "Commanders/EffectFrame.h"
#include "Commanders/FrameState.h"

#include <cstdint>

class RenderBase;

// The effects scene: four textured quads (slot 0 the screen, 1 to 3 the cameras) over the
// renderer's background, with a translucent reflection under the screen. The effects stage feeds
// it pictures and positions and draws it between the renderer's RenderBegin and RenderEnd, all on
// the processing chain's thread. The renderer is borrowed; the slots' textures are the renderer's
// kind and are freed before the renderer is.
class RenderEffect {
public:
    enum FrameSourceId : int { ScreenSlot = 0, Camera1Slot = 1, Camera2Slot = 2, Camera3Slot = 3 };
    static constexpr int kSlots = 4;

    RenderEffect();
    ~RenderEffect();
    RenderEffect(const RenderEffect&) = delete;
    RenderEffect& operator=(const RenderEffect&) = delete;

    bool Create(RenderBase* renderer);
    void SetFrameState(int slot, const FrameState& state);
    // The newest picture of a slot's source; a texture of another size is made again.
    void SetFrame(int slot, const uint8_t* pixels, int width, int height, int bitsPerPixel, bool flip);
    bool DrawAll();
    void EffectFinish();
    void Destroy();

    const EffectFrame& slot(int index) const { return m_slots[index]; }

    // (a, b) scaled by s about its middle.
    static void FrameCenterScale(float& a, float& b, float s);

private:
    void RenderFrame(int slot);
    void RenderFrameMirror(int slot);

    EffectFrame m_slots[kSlots];
    RenderBase* m_renderer = nullptr;
};
