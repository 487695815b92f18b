/*
 * Draws straight into the caller's 32-bit buffer, without a drawing context. RenderBegin remembers
 * the buffer and fills it with the gradient; DrawRect turns a quad into two rectangles with place,
 * rescales the source into m_scratch and copies that to the output. RenderEnd forgets the buffer,
 * so DrawRect has an effect only between the two calls.
 */
#include "Commanders/RenderSimple.h"

#include "Commanders/TextureSoftware.h"
#include "ImageProcessing/DirectDraw.h"
#include "ImageProcessing/ImageResize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

RenderSimple::RenderSimple() { m_type = SimpleType; }

RenderSimple::~RenderSimple() { RenderSimple::Destroy(); }

std::unique_ptr<TextureBase> RenderSimple::AllocateTexture() {
    auto texture = std::make_unique<TextureSoftware>();
    TextureInitialize(*texture);
    return texture;
}

bool RenderSimple::Create(int width, int height) {
    RenderBase::Create(width, height);
    Destroy();
    m_maxTextureWidth = kMaxTexture;
    m_maxTextureHeight = kMaxTexture;
    return true;
}

void RenderSimple::Destroy() {
    deleteBackground();
    m_output = nullptr;
    m_scratch.clear();
    m_scratch.shrink_to_fit();
}

bool RenderSimple::GetBuffer(uint8_t*, bool& flip) {
    // The pixels are already in the buffer given to RenderBegin; only the row order remains to be
    // told.
    flip = false;
    return true;
}

bool RenderSimple::RenderBegin(uint8_t* buffer) {
    m_output = buffer;
    if (!buffer || m_height <= 0 || m_width <= 0)
        return true;
    // 76 in 16.16 fixed point down to about 0: the 0.3-to-black gradient of the other renderers.
    int level = 76 * 65536;
    // For a height of 720 the step is -6917, so row 360 has level 2490616, a grey of 38, and the
    // last row is 0. The fraction bits keep the fade even where it falls by less than one grey per
    // row.
    const int step = -(76 * 65536) / m_height;
    uint32_t* row = reinterpret_cast<uint32_t*>(buffer);
    for (int y = 0; y < m_height; ++y, row += m_width, level += step) {
        const uint32_t grey = uint32_t(std::max(level, 0) >> 16);
        const uint32_t pixel = 0xFF000000u | grey << 16 | grey << 8 | grey;
        std::fill(row, row + m_width, pixel);
    }
    return true;
}

bool RenderSimple::RenderEnd() {
    m_output = nullptr;
    return RenderBase::RenderEnd();
}

void RenderSimple::CheckTextureResizeBuffer(int width, int height) {
    const size_t needed = size_t(width) * size_t(height) * 4;
    // Grows only, so smaller quads reuse the memory; the old contents are not kept.
    if (needed > m_scratch.size())
        m_scratch.assign(needed, 0);
}

RenderSimple::Placement RenderSimple::place(const TexturedCorners& c, int W, int H, int tw, int th,
                                            bool flipped) {
    Placement p;
    float px[4], py[4], u[4], v[4];
    for (int k = 0; k < 4; ++k) {
        // The same perspective division as in the OpenGL renderer: at z = -1 a corner with x = 1
        // lands at 0.5.
        const float depth = 1 - c[5 * k + 2];
        px[k] = c[5 * k] / depth;
        py[k] = c[5 * k + 1] / depth;
        u[k] = c[5 * k + 3];
        v[k] = c[5 * k + 4];
    }
    // Maps -1..1 to pixels. With W = 640, edge middles at -0.5 and 0.5 give 160 and 480, a width
    // of 320. Vertically the sign turns, because output rows count downwards: with H = 480, a top
    // edge at 0.5 gives row 120.
    const int left = int(((px[0] + px[1]) / 2 + 1) * W / 2);
    const int right = int(((px[2] + px[3]) / 2 + 1) * W / 2);
    const int top = int((1 - (py[1] + py[2]) / 2) * H / 2);
    const int bottom = int((1 - (py[0] + py[3]) / 2) * H / 2);
    // Exchanged edges still give a positive size; for the vertical case the reflected flag
    // remembers the exchange.
    p.left = std::min(left, right);
    p.top = std::min(top, bottom);
    p.width = std::abs(right - left);
    p.height = std::abs(bottom - top);
    p.reflected = (py[1] + py[2]) < (py[0] + py[3]);
    // A flipped picture comes with its vertical coordinates exchanged; the rectangle is taken in
    // the upright picture and its rows are then read bottom-up.
    p.bottomUp = flipped;
    if (flipped) {
        std::swap(v[0], v[1]);
        std::swap(v[3], v[2]);
    }
    // With u from 0.25 to 0.75 and tw = 640, sourceX is 160 and sourceWidth is 640 - 160 - 160 =
    // 320. With v at 0.75 below and 0.25 above and th = 480, sourceY is 120 and sourceHeight is
    // 480 - 120 - 120 = 240.
    p.sourceX = int((u[0] + u[1]) / 2 * tw);
    p.sourceY = int((1 - (v[0] + v[3]) / 2) * th);
    p.sourceWidth = int(tw - p.sourceX - (1 - (u[2] + u[3]) / 2) * tw);
    p.sourceHeight = int(th - (v[1] + v[2]) / 2 * th - p.sourceY);
    return p;
}

void RenderSimple::DrawRect(const TexturedCorners& corners, TextureBase* texture) {
    auto* picture = static_cast<TextureSoftware*>(texture);
    // The alpha test also stops the scene's second, half-transparent background pass when the
    // background is a picture.
    if (m_alpha != 255 || !m_output || !picture || !picture->pixels() || m_width <= 0 || m_height <= 0)
        return;
    const int tw = picture->width(), th = picture->height();
    Placement p = place(corners, m_width, m_height, tw, th, picture->Flip());
    // Reflections are translucent in the other renderers; this one draws only opaque pictures.
    if (p.reflected)
        return;
    // Keep the source rectangle inside the picture, whatever the coordinates said.
    p.sourceX = std::clamp(p.sourceX, 0, tw);
    p.sourceY = std::clamp(p.sourceY, 0, th);
    // Limited after the origin is clamped, because the room left depends on it; sizes that end at
    // zero or below are refused next.
    p.sourceWidth = std::min(p.sourceWidth, tw - p.sourceX);
    p.sourceHeight = std::min(p.sourceHeight, th - p.sourceY);
    if (p.width <= 0 || p.height <= 0 || p.sourceWidth <= 0 || p.sourceHeight <= 0)
        return;
    // A quad far outside the output is not worth its scratch buffer.
    if (p.left >= m_width || p.top >= m_height || p.left + p.width <= 0 || p.top + p.height <= 0)
        return;
    // The limit is 67,108,864 pixels, or 256 MiB of scratch. The product is taken in 64 bits
    // because two large int sides could overflow.
    if (int64_t(p.width) * p.height > int64_t(4) * kMaxTexture * kMaxTexture)
        return;
    CheckTextureResizeBuffer(p.width, p.height);
    const int rowBytes = picture->rowBytes();
    const uint8_t* source = picture->pixels();
    int sourceRowBytes = rowBytes;
    int sourceY = p.sourceY;
    // With th = 480 and sourceY = 120 the read starts at stored row 359 and the negative stride
    // steps back through memory. The row offset is then already in the pointer, so sourceY becomes
    // 0.
    if (p.bottomUp) {
        // Upright row y is stored at th - 1 - y: start at the rectangle's top row, walk upwards.
        source += size_t(th - 1 - p.sourceY) * rowBytes;
        sourceRowBytes = -rowBytes;
        sourceY = 0;
    }
    ResizeNearest_32(source, tw, p.sourceHeight, sourceRowBytes, p.sourceX, sourceY, p.sourceWidth,
                     p.sourceHeight, m_scratch.data(), p.width, p.height, p.width * 4);
    DrawImage_32_32_copy(m_output, m_width, m_height, m_width * 4, m_scratch.data(), p.width, p.height,
                         p.width * 4, p.left, p.top);
}
