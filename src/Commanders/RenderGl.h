#pragma once

#include "Commanders/RenderBase.h"

// The OpenGL renderer over GL 1.x immediate mode: the frustum (-1, 1, -1, 1, 1, 1000) with the
// scene one unit away, blending for translucent colours, and a read-back through two pixel-pack
// buffers that runs one frame behind (or a synchronous glReadPixels without them). The context
// is its subclass's; every call runs with that context current on the processing chain's thread.
class RenderGl : public RenderBase {
public:
    RenderGl();
    ~RenderGl() override;

    bool InitPBO() override;
    void DestroyPBO() override;
    std::unique_ptr<TextureBase> AllocateTexture() override;
    void EffectFinish() override { DestroyPBO(); }
    bool Create(int width, int height) override;
    void Destroy() override;
    bool GetBuffer(uint8_t* buffer, bool& flip) override;
    void DrawRect(const TexturedCorners& corners, TextureBase* texture) override;
    void DrawRect(const ColouredCorners& corners) override;
    bool RenderBegin(uint8_t* buffer) override;
    bool RenderEnd() override;
    void SetCurrentColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) override;

    void CheckPboBuffers();
    void SetSilentMode(bool on) { m_silent = on; }
    void SetDetailedLog(bool on) { m_detailedLog = on; }

protected:
    void checkError(const char* step) const;

    unsigned m_drawBuffer; // GL_BACK, or the colour attachment of an off-screen context
    long m_readBufferSize = 0;
    int m_readIndex = 0;
    int m_mapIndex = 1;
    int m_pbo[2] = {-1, -1};
    bool m_readStarted = false; // a picture is on its way into the buffer to map next
    bool m_silent = false;
};
