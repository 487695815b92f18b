#pragma once

#include "Commanders/RenderBase.h"

#include <vector>

// The last-resort renderer: paints a grey gradient and copies each opaque picture, rescaled by
// nearest neighbour, into the upright rectangle between the middles of its quad's edges. No
// perspective, no translucency, no reflections. The output is top row first. Used on the
// processing chain's thread only.
class RenderSimple : public RenderBase {
public:
    static constexpr int kMaxTexture = 4096;

    RenderSimple();
    ~RenderSimple() override;

    std::unique_ptr<TextureBase> AllocateTexture() override;
    bool Create(int width, int height) override;
    void Destroy() override;
    bool GetBuffer(uint8_t* buffer, bool& flip) override;
    void DrawRect(const TexturedCorners& corners, TextureBase* texture) override;
    void DrawRect(const ColouredCorners&) override {}
    bool RenderBegin(uint8_t* buffer) override;
    bool RenderEnd() override;

    // The destination and source rectangles of a textured quad: what DrawRect copies.
    struct Placement {
        int left = 0, top = 0, width = 0, height = 0;
        int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
        bool bottomUp = false; // the picture is stored bottom row first
        bool reflected = false; // the quad hangs upside down below its bottom edge
    };
    static Placement place(const TexturedCorners& corners, int outputWidth, int outputHeight, int textureWidth,
                           int textureHeight, bool flipped);

    void CheckTextureResizeBuffer(int width, int height);

private:
    uint8_t* m_output = nullptr;
    std::vector<uint8_t> m_scratch;
};
