/*
 * Draws quads through OpenGL and reads the picture back into memory. Create sets the projection
 * and the lasting states; RenderBegin and RenderEnd then enclose the drawing calls of a frame, and
 * GetBuffer fetches its pixels. The read-back alternates between two pack buffers, whose names,
 * indices and started flag are shared by CheckPboBuffers, GetBuffer and DestroyPBO. A name of -1
 * means that no buffer exists, and GetBuffer makes the pair again when it finds them so.
 */
#include "Commanders/RenderGl.h"

#include "Commanders/GlErrorLog.h"
#include "Commanders/TextureGl.h"
#include "Control/DebugLog.h"
#include "platform/gl/GlFunctions.h"

#include <cstring>

RenderGl::RenderGl() : m_drawBuffer(GL_BACK) {
    m_type = OpenGlType;
    m_detailedLog = true;
    m_usePbo = true;
}

RenderGl::~RenderGl() = default;

void RenderGl::checkError(const char* step) const {
    if (m_detailedLog)
        logGlError(step);
}

std::unique_ptr<TextureBase> RenderGl::AllocateTexture() {
    auto texture = std::make_unique<TextureGl>();
    TextureInitialize(*texture);
    return texture;
}

bool RenderGl::Create(int width, int height) {
    RenderBase::Create(width, height);
    glViewport(0, 0, width, height);
    checkError("RenderGl:: glViewport");
    glMatrixMode(GL_PROJECTION);
    checkError("RenderGl:: glMatrixMode(GL_PROJECTION)");
    glLoadIdentity();
    checkError("RenderGl:: glLoadIdentity()");
    glFrustum(-1, 1, -1, 1, 1, 1000);
    checkError("RenderGl:: glFrustum");
    glMatrixMode(GL_MODELVIEW);
    checkError("RenderGl:: glMatrixMode");
    glLoadIdentity();
    checkError("RenderGl:: glLoadIdentity");
    // Without depth writes or a depth test, the order of the drawing calls alone decides what
    // covers what.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    checkError("RenderGl:: glDisable");
    // A reflected quad has its corners in the opposite winding, so culling could drop it.
    glDisable(GL_CULL_FACE);
    checkError("RenderGl:: glDisable");
    // Stays 0 if the query fails, and TestTexture then refuses every size.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    checkError("RenderGl:: glGetIntegerv(GL_MAX_TEXTURE_SIZE)");
    m_maxTextureWidth = m_maxTextureHeight = largest;
    return true;
}

void RenderGl::Destroy() { deleteBackground(); }

bool RenderGl::InitPBO() {
    if (!m_silent) {
        DebugLog(m_pboSupported ? "RenderGl: PBO supported" : "RenderGl: PBO NOT supported");
        DebugLog(m_fboSupported ? "RenderGl: FBO supported" : "RenderGl: FBO NOT supported");
    }
    // Clearing the support flag is what switches GetBuffer to the direct read and turns the buffer
    // methods into no-ops.
    if (!m_usePbo) {
        if (!m_silent)
            DebugLog("RenderGl: Disable PBO because of not using");
        m_pboSupported = false;
    }
    m_pbo[0] = m_pbo[1] = -1;
    CheckPboBuffers();
    return true;
}

void RenderGl::CheckPboBuffers() {
    if (!m_pboSupported || m_pbo[0] != -1 || m_pbo[1] != -1)
        return;
    const GlFunctions& gl = glFunctions();
    DebugLog("RenderGl:: Init PBO");
    // Four bytes per pixel: 1280 x 720 needs 3,686,400 bytes in each buffer.
    m_readBufferSize = long(m_width) * m_height * 4;
    m_readIndex = 0;
    m_mapIndex = 1;
    GLuint names[2] = {0, 0};
    gl.glGenBuffersARB(2, names);
    for (int i = 0; i < 2; ++i) {
        gl.glBindBufferARB(GL_PIXEL_PACK_BUFFER, names[i]);
        gl.glBufferDataARB(GL_PIXEL_PACK_BUFFER, m_readBufferSize, nullptr, GL_STREAM_READ);
        // Kept as int so that -1 can stand for no buffer.
        m_pbo[i] = int(names[i]);
    }
    // New buffers hold no picture yet, so the next GetBuffer must report false.
    m_readStarted = false;
    gl.glBindBufferARB(GL_PIXEL_PACK_BUFFER, 0);
    checkError("RenderGl:: glBufferDataARB");
}

void RenderGl::DestroyPBO() {
    if (!m_pboSupported || m_pbo[0] == -1)
        return;
    const GlFunctions& gl = glFunctions();
    gl.glBindBufferARB(GL_PIXEL_PACK_BUFFER, 0);
    checkError("RenderGl:: glBindBufferARB");
    const GLuint names[2] = {GLuint(m_pbo[0]), GLuint(m_pbo[1])};
    gl.glDeleteBuffersARB(2, names);
    checkError("RenderGl:: glDeleteBuffersARB");
    // Back to the unmade state: a second call does nothing, and a later GetBuffer starts over with
    // fresh buffers.
    m_pbo[0] = m_pbo[1] = -1;
    m_readStarted = false;
}

bool RenderGl::GetBuffer(uint8_t* buffer, bool& flip) {
    // OpenGL delivers the bottom row first.
    flip = true;
    glReadBuffer(m_drawBuffer);
    checkError("RenderGl:: glReadBuffer(GL_BACK)");
    if (!m_pboSupported) {
        if (buffer)
            glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, buffer);
        checkError("RenderGl:: GetBuffer");
        return true;
    }
    const GlFunctions& gl = glFunctions();
    // Needed after EffectFinish, which destroys the buffers while the renderer stays usable.
    CheckPboBuffers();
    // Valid only when the buffer copied below had a picture read into it at the previous call.
    const bool existed = m_readStarted;
    m_readStarted = true;
    // The indices start at 0 and 1. The first call reads into buffer 1 and maps the still empty
    // buffer 0, so it returns false. The second reads into buffer 0 and maps buffer 1, which
    // delivers the first call's picture.
    std::swap(m_readIndex, m_mapIndex);
    // Start this frame's transfer, then copy the one started at the previous call.
    gl.glBindBufferARB(GL_PIXEL_PACK_BUFFER, GLuint(m_pbo[m_readIndex]));
    // With a pack buffer bound, the null pointer is offset 0 in that buffer, and the call need not
    // wait for the pixels.
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.glBindBufferARB(GL_PIXEL_PACK_BUFFER, GLuint(m_pbo[m_mapIndex]));
    if (const void* mapped = gl.glMapBufferARB(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) {
        if (buffer)
            std::memcpy(buffer, mapped, size_t(m_readBufferSize));
        gl.glUnmapBufferARB(GL_PIXEL_PACK_BUFFER);
    }
    // While a pack buffer is bound, glReadPixels treats its pointer as an offset, so the binding
    // must not outlive this method.
    gl.glBindBufferARB(GL_PIXEL_PACK_BUFFER, 0);
    checkError("RenderGl:: GetBuffer");
    return existed;
}

bool RenderGl::RenderBegin(uint8_t*) {
    glDrawBuffer(m_drawBuffer);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Paired with the glPopMatrix in RenderEnd; an unmatched RenderBegin would leave the matrix
    // stack one deeper.
    glPushMatrix();
    glColor4f(1, 1, 1, 1);
    // The plane z = 0 on the near plane: a point (x, y, z) lands at (x, y) / (1 - z).
    glTranslatef(0, 0, -1);
    return true;
}

bool RenderGl::RenderEnd() {
    glPopMatrix();
    return true;
}

void RenderGl::SetCurrentColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    // The base keeps the colour so that the coloured DrawRect can restore it.
    RenderBase::SetCurrentColor(red, green, blue, alpha);
    glColor4ub(red, green, blue, alpha);
    if (alpha == 255) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    // At alpha 128 the result is about 50.2% new colour and 49.8% of what was there.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void RenderGl::DrawRect(const TexturedCorners& c, TextureBase* texture) {
    auto* picture = static_cast<TextureGl*>(texture);
    // Without a texture name the quad is still drawn, in the plain current colour.
    const bool bound = picture && picture->name() != -1;
    if (bound) {
        glBindTexture(GL_TEXTURE_2D, GLuint(picture->name()));
        glEnable(GL_TEXTURE_2D);
    }
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        // Each corner takes five floats: for k = 2 the position is c[10] to c[12] and the texture
        // coordinates are c[13] and c[14].
        glTexCoord2f(c[5 * k + 3], c[5 * k + 4]);
        glVertex3f(c[5 * k], c[5 * k + 1], c[5 * k + 2]);
    }
    glEnd();
    if (bound) {
        // Texturing is left off between quads, or the gradient's coloured quads would be textured
        // as well.
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void RenderGl::DrawRect(const ColouredCorners& c) {
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        glColor4f(c[7 * k + 3], c[7 * k + 4], c[7 * k + 5], c[7 * k + 6]);
        glVertex3f(c[7 * k], c[7 * k + 1], c[7 * k + 2]);
    }
    glEnd();
    // The corner colours replaced OpenGL's current colour; without this the next textured quad
    // would be tinted by the last corner.
    glColor4ub(m_red, m_green, m_blue, m_alpha);
}
