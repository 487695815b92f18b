#pragma once

#include "Commanders/RenderBase.h"

struct Software3d;

// Draws the effects scene with the software 3D rasteriser straight into the output frame: the
// same perspective as the OpenGL renderer (a point at distance 1 - z), per-quad translucency, the
// rows bottom row first. Made, used and destroyed on the processing chain's thread.
class RenderSoftware : public RenderBase {
public:
    static constexpr int kMaxTexture = 4096;

    RenderSoftware();
    ~RenderSoftware() override;

    std::unique_ptr<TextureBase> AllocateTexture() override;
    bool DirectAlphaSupported() override { return true; }
    bool Create(int width, int height) override;
    void Destroy() override;
    bool GetBuffer(uint8_t* buffer, bool& flip) override;
    void DrawRect(const TexturedCorners& corners, TextureBase* texture) override;
    void DrawRect(const ColouredCorners& corners) override;
    bool RenderBegin(uint8_t* buffer) override;
    bool RenderEnd() override;

private:
    Software3d* m_context = nullptr;
    uint32_t* m_ownBuffer = nullptr; // the context's colour buffer, set aside while a frame is drawn
};
