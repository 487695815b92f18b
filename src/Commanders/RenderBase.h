#pragma once

#include "Commanders/TextureBase.h"

#include <cstdint>
#include <memory>

// The common base of the effects renderers: the operations the scene and the effects stage call,
// with do-nothing defaults, and what all renderers share (output size, background gradient or
// picture, current colour, texture limits, read-back options). A renderer is made, used and
// destroyed on the processing chain's thread, except Destroy, which the thread that destroys the
// stage may call.
class RenderBase {
public:
    enum Type : int { SimpleType = 1, SoftwareType = 2, OpenGlType = 3, Dx10Type = 4, OpenGlOffscreenType = 6 };
    enum MIPMAP_MODE : int { MipMapNone = 0, MipMapDriver = 1, MipMapExplicit = 2 };

    // Corners are (x, y, z, u, v) or (x, y, z, red, green, blue, alpha) in the order left-bottom,
    // left-top, right-top, right-bottom.
    using TexturedCorners = float[20];
    using ColouredCorners = float[28];

    RenderBase() = default;
    virtual ~RenderBase();
    RenderBase(const RenderBase&) = delete;
    RenderBase& operator=(const RenderBase&) = delete;

    virtual bool InitPBO() { return true; }
    virtual void DestroyPBO() {}
    // A new texture of the renderer's kind, or none.
    virtual std::unique_ptr<TextureBase> AllocateTexture() { return nullptr; }
    virtual void EffectFinish() {}
    // False: translucency is not drawn per quad.
    virtual bool DirectAlphaSupported() { return false; }
    virtual bool Create(int width, int height);
    virtual void Destroy() {}
    // Copies the drawn picture into `buffer` (width x height x 4 bytes); flip tells whether row 0
    // is the bottom. False when the buffer holds no valid picture.
    virtual bool GetBuffer(uint8_t* buffer, bool& flip);
    virtual void DrawRect(const TexturedCorners& corners, TextureBase* texture);
    virtual void DrawRect(const ColouredCorners& corners);
    virtual bool RenderBegin(uint8_t* buffer);
    virtual bool RenderEnd() { return false; }
    // Makes the drawing context current on the calling thread.
    virtual void Activate() {}
    virtual void SetCurrentColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

    int Type() const { return m_type; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int maxTextureWidth() const { return m_maxTextureWidth; }
    int maxTextureHeight() const { return m_maxTextureHeight; }

    // Red, green, blue of the top-left, top-right, bottom-left and bottom-right corners (0 to 1).
    void SetBackground(const float (&colours)[12]);
    bool TestTexture(int width, int height) const;
    void SetMipMap(int mode) { m_mipMapMode = mode; }
    void SetDebugDisplay(bool on) { m_debugDisplay = on; }
    void SetDetailedLog(bool on) { m_detailedLog = on; }
    void UsePbo(bool on) { m_usePbo = on; }
    bool FboSupported() const { return m_fboSupported; }
    bool PboSupported() const { return m_pboSupported; }
    void TextureInitialize(TextureBase& texture) const;
    // The background picture; false (with the gradient from then on) when it is larger than the
    // renderer's largest texture.
    bool SetBgImage(const uint8_t* pixels, int width, int height, int bitsPerPixel);
    bool hasBackgroundImage() const { return m_background != nullptr; }
    // The background picture over the whole output, or the gradient at the current alpha.
    void RenderBackGround();

protected:
    // Frees the background picture; renderers call it from Destroy, in their drawing context.
    void deleteBackground();

    int m_type = 0;
    int m_width = 0;
    int m_height = 0;
    float m_backgroundColours[12] = {};
    std::unique_ptr<TextureBase> m_background;
    int m_maxTextureWidth = 0;
    int m_maxTextureHeight = 0;
    bool m_fboSupported = false;
    bool m_pboSupported = false;
    bool m_usePbo = false;
    int m_mipMapMode = MipMapNone;
    bool m_debugDisplay = false;
    bool m_detailedLog = false;
    uint8_t m_red = 128;
    uint8_t m_green = 128;
    uint8_t m_blue = 128;
    uint8_t m_alpha = 255;
};
