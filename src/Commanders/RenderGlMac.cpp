/*
 * Gives the OpenGL renderer a context of its own and ties its lifetime to the renderer's. Create
 * makes the context before any OpenGL call, and Destroy releases what lives in it before the
 * context itself.
 */
#include "Commanders/RenderGlMac.h"

#include "Control/DebugLog.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlFunctions.h"

RenderGlMac::RenderGlMac() { m_type = OpenGlOffscreenType; }

// The qualified name states which Destroy runs, since a destructor does not dispatch to a further
// derived class.
RenderGlMac::~RenderGlMac() { RenderGlMac::Destroy(); }

bool RenderGlMac::Create(int width, int height) {
    if (m_detailedLog)
        DebugLog("OpenGLMac: Create %ix%i", width, height);
    std::string error;
    m_context = GlContext::create(width, height, error);
    if (!m_context) {
        DebugLog("RenderGlMac::Create off-screen context: %s", error);
        return false;
    }
    // Replaces GL_BACK as the buffer that RenderBegin draws to and GetBuffer reads from.
    m_drawBuffer = m_context->colourBuffer();
    if (!RenderGl::Create(width, height))
        return false;
    if (!InitPBO())
        DebugLog("RenderGlMac: InitPBO fails");
    return true;
}

bool RenderGlMac::InitPBO() {
    // Both the extension and its loaded functions are required; otherwise GetBuffer reads
    // directly.
    m_pboSupported = glHasExtension("GL_ARB_pixel_buffer_object") && glFunctions().hasPixelBuffers();
    return RenderGl::InitPBO();
}

void RenderGlMac::Destroy() {
    if (!m_context)
        return;
    // The pack buffers and the background texture belong to this context, so it must be current
    // while they are deleted.
    m_context->makeCurrent();
    DestroyPBO();
    deleteBackground();
    // Forgotten at once: the destructor's Destroy after the stage's own releases nothing twice.
    std::unique_ptr<GlContext> context = std::move(m_context);
    context->destroy();
}

bool RenderGlMac::RenderBegin(uint8_t* buffer) { return RenderGl::RenderBegin(buffer); }

bool RenderGlMac::RenderEnd() {
    if (m_context)
        m_context->flush();
    return RenderGl::RenderEnd();
}

void RenderGlMac::Activate() {
    if (m_context)
        m_context->makeCurrent();
}

const char* RenderGlMac::platform() const { return m_context ? m_context->platform() : ""; }
