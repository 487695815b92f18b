/*
 * Keeps the state the renderers share and answers the drawing calls with defaults that draw
 * nothing. A background picture goes from SetBgImage, through a texture of the derived renderer's
 * own kind, into m_background. RenderBackGround later sends that picture, or else the four-colour
 * gradient, to the virtual DrawRect overloads, so the derived renderer decides how it is painted.
 */
#include "Commanders/RenderBase.h"

RenderBase::~RenderBase() = default;

bool RenderBase::Create(int width, int height) {
    m_width = width;
    m_height = height;
    return true;
}

bool RenderBase::GetBuffer(uint8_t*, bool&) { return false; }

void RenderBase::DrawRect(const TexturedCorners&, TextureBase*) {}

void RenderBase::DrawRect(const ColouredCorners&) {}

bool RenderBase::RenderBegin(uint8_t*) { return true; }

void RenderBase::SetCurrentColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    m_red = red;
    m_green = green;
    m_blue = blue;
    m_alpha = alpha;
}

void RenderBase::SetBackground(const float (&colours)[12]) {
    for (int i = 0; i < 12; ++i)
        m_backgroundColours[i] = colours[i];
}

bool RenderBase::TestTexture(int width, int height) const {
    // Both limits start at 0, so every size is refused until a renderer's Create has set them.
    return width > 0 && height > 0 && width <= m_maxTextureWidth && height <= m_maxTextureHeight;
}

void RenderBase::TextureInitialize(TextureBase& texture) const {
    texture.SetPBOSupport(m_pboSupported);
    texture.SetMimmap(m_mipMapMode);
    texture.SetDetailedLog(m_detailedLog);
}

void RenderBase::deleteBackground() {
    if (!m_background)
        return;
    m_background->Delete();
    m_background.reset();
}

bool RenderBase::SetBgImage(const uint8_t* pixels, int width, int height, int bitsPerPixel) {
    // The old picture goes first, so a refused or failed call leaves the gradient and never the
    // previous picture.
    deleteBackground();
    if (!pixels || width <= 0 || height <= 0 || !TestTexture(width, height))
        return false;
    std::unique_ptr<TextureBase> texture = AllocateTexture();
    if (!texture)
        return false;
    texture->Create(width, height, bitsPerPixel);
    texture->SetPBOSupport(false);
    texture->SetMimmap(m_mipMapMode);
    texture->NewImage(pixels);
    m_background = std::move(texture);
    return true;
}

void RenderBase::RenderBackGround() {
    if (m_background) {
        const float ex = m_background->extentX(), ey = m_background->extentY();
        // The bottom corners take v = ey and the top corners v = 0, which puts the picture's row 0
        // at the top.
        const TexturedCorners corners = {-1, -1, 0, 0,  ey, -1, 1,  0, 0,  0,
                                         1,  1,  0, ex, 0,  1,  -1, 0, ex, ey};
        DrawRect(corners, m_background.get());
        return;
    }
    // The gradient carries the current alpha in its corners: 128 becomes about 0.502.
    const float a = float(m_alpha) / 255.0f;
    const float* c = m_backgroundColours;
    // Corner colours: top-left c[0..2], top-right c[3..5], bottom-left c[6..8], bottom-right c[9..11].
    const ColouredCorners corners = {-1, -1, 0, c[6], c[7],  c[8],  a, -1, 1,  0, c[0], c[1], c[2], a,
                                     1,  1,  0, c[3], c[4],  c[5],  a, 1,  -1, 0, c[9], c[10], c[11], a};
    DrawRect(corners);
}
