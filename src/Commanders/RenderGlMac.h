#pragma once

#include "Commanders/RenderGl.h"

#include <memory>

class GlContext;

// The OpenGL renderer in an off-screen context of the output size (no window): what the effects
// stage makes for the OpenGL method. Destroy may run on the thread that destroys the stage; it
// makes the context current there first, and a second Destroy releases nothing twice.
class RenderGlMac : public RenderGl {
public:
    RenderGlMac();
    ~RenderGlMac() override;

    bool InitPBO() override;
    bool Create(int width, int height) override;
    void Destroy() override;
    bool RenderBegin(uint8_t* buffer) override;
    bool RenderEnd() override;
    void Activate() override;

    // "surfaceless" or "pbuffer" once made; empty before.
    const char* platform() const;

private:
    std::unique_ptr<GlContext> m_context;
};
