/*
 * Renders the scene on the processor with the Software3d rasteriser, directly into the caller's
 * buffer. RenderBegin swaps that buffer in for the context's own colour buffer and RenderEnd swaps
 * it back; m_ownBuffer holds the context's buffer meanwhile, and being non-null it also tells
 * DrawRect that a frame is open. Quads are split into two triangles each.
 */
#include "Commanders/RenderSoftware.h"

#include "Commanders/TextureSoftware.h"
#include "ImageProcessing/Software3d.h"

RenderSoftware::RenderSoftware() { m_type = SoftwareType; }

RenderSoftware::~RenderSoftware() { RenderSoftware::Destroy(); }

std::unique_ptr<TextureBase> RenderSoftware::AllocateTexture() {
    auto texture = std::make_unique<TextureSoftware>();
    TextureInitialize(*texture);
    return texture;
}

bool RenderSoftware::Create(int width, int height) {
    RenderBase::Create(width, height);
    Destroy();
    m_maxTextureWidth = kMaxTexture;
    // Set before the size test below, which would otherwise compare with limits of 0.
    m_maxTextureHeight = kMaxTexture;
    // A size the texture test will refuse gets no colour buffer (a damaged size could ask for
    // gigabytes).
    if (!TestTexture(width, height))
        return true;
    m_context = Software3dCreate(width, height);
    Software3dSetClearColor(m_context, 0);
    Software3dViewport(m_context, 0, 0, width, height);
    Software3dFrustum(m_context, -1, 1, -1, 1, 0, 1000);
    return true;
}

void RenderSoftware::Destroy() {
    deleteBackground();
    if (m_context) {
        // If a frame is still open, the context holds the caller's memory; its own buffer is put
        // back so that the context is destroyed with that one.
        if (m_ownBuffer)
            m_context->colourBuffer = m_ownBuffer;
        Software3dDestroy(m_context);
    }
    m_context = nullptr;
    m_ownBuffer = nullptr;
}

bool RenderSoftware::RenderBegin(uint8_t* buffer) {
    // Without a context, as after a refused size, or without a buffer, no frame is opened and the
    // drawing calls do nothing.
    if (!m_context || !buffer)
        return false;
    Software3dPushMatrix(m_context);
    // One unit away from the viewer, with the sign opposite to the OpenGL renderer's because depth
    // grows the other way here.
    Software3dTranslate(m_context, 0, 0, 1);
    m_ownBuffer = m_context->colourBuffer;
    m_context->colourBuffer = reinterpret_cast<uint32_t*>(buffer);
    return true;
}

bool RenderSoftware::RenderEnd() {
    if (!m_context)
        return false;
    // Restored before the caller regains its buffer, so later drawing calls cannot write to it.
    if (m_ownBuffer) {
        m_context->colourBuffer = m_ownBuffer;
        m_ownBuffer = nullptr;
    }
    Software3dPopMatrix(m_context);
    return true;
}

bool RenderSoftware::GetBuffer(uint8_t*, bool& flip) {
    // The picture is already in the caller's buffer, bottom row first.
    flip = true;
    return true;
}

void RenderSoftware::DrawRect(const TexturedCorners& c, TextureBase* texture) {
    if (!m_context || !m_ownBuffer)
        return;
    auto* picture = static_cast<TextureSoftware*>(texture);
    // A missing picture unbinds the texture, so the quad is drawn in the current colour and not
    // with the previous picture.
    if (picture && picture->pixels())
        Software3dBindTexture(m_context, picture->pixels(), picture->width(), picture->height(),
                              picture->rowBytes(), 32);
    else
        Software3dBindTexture(m_context, nullptr, 0, 0, 0, 0);
    // The same colour goes to all corners: alpha 128 becomes about 0.502.
    const float r = m_red / 255.0f, g = m_green / 255.0f, b = m_blue / 255.0f, a = m_alpha / 255.0f;
    // Corner k at c[5k]: x, y, z, u, v. The rasteriser's depth axis points away from the viewer.
    auto corner = [&](int k) { return &c[5 * k]; };
    // Both triangles share the diagonal from left-bottom to right-top and together cover the quad.
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : triangles) {
        const float* p = corner(t[0]);
        const float* q = corner(t[1]);
        const float* s = corner(t[2]);
        Software3dDrawPoly(m_context, p[0], p[1], -p[2], p[3], p[4], r, g, b, a, q[0], q[1], -q[2], q[3], q[4], r,
                           g, b, a, s[0], s[1], -s[2], s[3], s[4], r, g, b, a);
    }
}

void RenderSoftware::DrawRect(const ColouredCorners& c) {
    if (!m_context || !m_ownBuffer)
        return;
    // The texture of an earlier quad may still be bound and would otherwise apply to the gradient.
    Software3dBindTexture(m_context, nullptr, 0, 0, 0, 0);
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : triangles) {
        // Seven floats per corner: corner 2 has its position in c[14] to c[16] and its colour and
        // alpha in c[17] to c[20]. Each corner passes its own colour, which is what makes the
        // gradient.
        const float* p = &c[7 * t[0]];
        const float* q = &c[7 * t[1]];
        const float* s = &c[7 * t[2]];
        Software3dDrawPoly(m_context, p[0], p[1], -p[2], 0, 0, p[3], p[4], p[5], p[6], q[0], q[1], -q[2], 0, 0,
                           q[3], q[4], q[5], q[6], s[0], s[1], -s[2], 0, 0, s[3], s[4], s[5], s[6]);
    }
}
