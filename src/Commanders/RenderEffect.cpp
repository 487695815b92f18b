/*
 * Composes one output picture from up to four source pictures. SetFrame puts pixels into a slot's
 * texture and SetFrameState stores where its quad stands; the two are independent and may come in
 * either order. DrawAll then paints in layers, back to front: background, reflections, and the
 * pictures themselves. Nothing is drawn before Create has supplied the renderer, and slots without
 * a texture are skipped.
 */
#include "Commanders/RenderEffect.h"

#include "Commanders/RenderBase.h"
#include "Control/DebugLog.h"
#include "Control/RateLimitedLog.h"

#include <utility>

namespace {

RateLimitedLog s_invalidSlot;
RateLimitedLog s_textureChanged;

} // namespace

// Only the screen gets a reflection; DrawAll tests this flag for each slot.
RenderEffect::RenderEffect() { m_slots[ScreenSlot].mirror = true; }

RenderEffect::~RenderEffect() {
    Destroy();
    m_renderer = nullptr;
}

bool RenderEffect::Create(RenderBase* renderer) {
    m_renderer = renderer;
    return true;
}

void RenderEffect::SetFrameState(int slot, const FrameState& state) {
    if (slot < 0 || slot >= kSlots)
        return;
    m_slots[slot].current = state;
}

void RenderEffect::SetFrame(int slot, const uint8_t* pixels, int width, int height, int bitsPerPixel,
                            bool flip) {
    if (slot < 0 || slot >= kSlots) {
        s_invalidSlot.log("RenderEffect::SetFrame Invalid frame id (%d)", slot);
        return;
    }
    EffectFrame& frame = m_slots[slot];
    if (frame.texture) {
        TextureBase& texture = *frame.texture;
        // Same size and depth: the texture is reused. Null pixels keep the picture it already
        // holds and change only its orientation.
        if (texture.width() == width && texture.height() == height && texture.bitsPerPixel() == bitsPerPixel) {
            texture.SetFlip(flip);
            if (pixels)
                texture.NewImage(pixels);
            return;
        }
        s_textureChanged.log("RenderEffect::SetFrame Texture (%d) Changed from (%dx%dx%d) to (%dx%dx%d)", slot,
                             texture.width(), texture.height(), texture.bitsPerPixel(), width, height,
                             bitsPerPixel);
        frame.Destroy();
    }
    // From here the slot has no texture, so leaving early makes DrawAll skip it until a later call
    // succeeds.
    if (!m_renderer || width <= 0 || height <= 0)
        return;
    // The drawing context must be current before a texture is made and filled.
    m_renderer->Activate();
    frame.texture = m_renderer->AllocateTexture();
    if (!frame.texture)
        return;
    frame.texture->Create(width, height, bitsPerPixel);
    frame.texture->SetFlip(flip);
    if (pixels)
        frame.texture->NewImage(pixels);
}

void RenderEffect::FrameCenterScale(float& a, float& b, float s) {
    // With a = 0, b = 1 and s = 0.5 the middle is 0.5 and the pair becomes 0.25 and 0.75. The
    // order of a and b is kept for a positive s.
    const float m = (a + b) / 2;
    a = (a - m) * s + m;
    b = (b - m) * s + m;
}

void RenderEffect::RenderFrame(int slot) {
    EffectFrame& frame = m_slots[slot];
    // DrawAll calls this only for slots that have a texture; neither the slot number nor the
    // pointer is tested here.
    TextureBase* texture = frame.texture.get();
    float u0 = 0, u1 = texture->extentX();
    float vTop = 0, vBottom = texture->extentY();
    if (texture->Flip())
        std::swap(vTop, vBottom);
    const float* s = frame.current.values;
    float x0 = s[0], y0 = s[1], z0 = s[2], x1 = s[3], y1 = s[4], z1 = s[5];
    float x2 = s[6], y2 = s[7], z2 = s[8], x3 = s[9], y3 = s[10], z3 = s[11];
    const float sx = s[12], sy = s[13];
    // Texture coordinates and corners shrink by the same factor, so this crops the picture without
    // changing its scale. With sx = 0.5, u runs from 0.25 to 0.75 and an edge from x = -1 to 1
    // becomes -0.5 to 0.5: the middle half stays where it was and the sides disappear.
    if (sx != 1 || sy != 1) {
        FrameCenterScale(u0, u1, sx);
        FrameCenterScale(vBottom, vTop, sy);
        FrameCenterScale(x0, x3, sx);
        FrameCenterScale(x1, x2, sx);
        FrameCenterScale(y0, y1, sy);
        FrameCenterScale(y2, y3, sy);
    }
    const RenderBase::TexturedCorners corners = {x0, y0, z0, u0, vBottom, x1, y1, z1, u0, vTop,
                                                 x2, y2, z2, u1, vTop,    x3, y3, z3, u1, vBottom};
    m_renderer->DrawRect(corners, texture);
}

void RenderEffect::RenderFrameMirror(int slot) {
    EffectFrame& frame = m_slots[slot];
    TextureBase* texture = frame.texture.get();
    // One row short of the full extent: at a height of 100 and an extent of 1 this is 0.99.
    const float vEdge = texture->extentY() - 1.0f / float(texture->height());
    const float vBottom = texture->Flip() ? 0 : vEdge;
    const float vReflected = texture->Flip() ? vEdge : 0;
    const float u1 = texture->extentX();
    const float* s = frame.current.values;
    const float x0 = s[0], y0 = s[1], z0 = s[2], x1 = s[3], y1 = s[4], z1 = s[5];
    const float x2 = s[6], y2 = s[7], z2 = s[8], x3 = s[9], y3 = s[10], z3 = s[11];
    // The top corners are reflected about the bottom ones, so the copy hangs from the picture's
    // lower edge. With y0 = -0.5 and y1 = 0.5 the far edge lands at 2 * -0.5 - 0.5 = -1.5. The
    // shared edge keeps the picture's bottom row, so the two meet there.
    const RenderBase::TexturedCorners corners = {x0, y0,          z0, 0,  vBottom, x1, 2 * y0 - y1, z1, 0,  vReflected,
                                                 x2, 2 * y3 - y2, z2, u1, vReflected, x3, y3,        z3, u1, vBottom};
    m_renderer->DrawRect(corners, texture);
}

bool RenderEffect::DrawAll() {
    if (!m_renderer)
        return true;
    const bool directAlpha = m_renderer->DirectAlphaSupported();
    m_renderer->SetCurrentColor(255, 255, 255, 255);
    m_renderer->RenderBackGround();
    m_renderer->SetCurrentColor(255, 255, 255, directAlpha ? 128 : 255);
    for (int slot = 0; slot < kSlots; ++slot)
        if (m_slots[slot].texture && m_slots[slot].mirror)
            RenderFrameMirror(slot);
    // Without translucency per quad the reflections were drawn opaque, and the background is now
    // laid over them at alpha 128, which leaves about half of each visible. This must come before
    // the pictures, or they would fade too.
    if (!directAlpha) {
        m_renderer->SetCurrentColor(255, 255, 255, 128);
        m_renderer->RenderBackGround();
    }
    m_renderer->SetCurrentColor(255, 255, 255, 255);
    // Later slots paint over earlier ones, so the cameras appear in front of the screen.
    for (int slot = 0; slot < kSlots; ++slot)
        if (m_slots[slot].texture)
            RenderFrame(slot);
    return true;
}

void RenderEffect::EffectFinish() {
    if (m_renderer)
        m_renderer->EffectFinish();
}

void RenderEffect::Destroy() {
    for (EffectFrame& frame : m_slots)
        frame.Destroy();
}
