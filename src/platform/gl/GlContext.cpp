/*
 * Sets up an OpenGL context that draws off screen into a framebuffer object backed by a
 * renderbuffer. create works through display, config, context, surface and framebuffer, storing
 * each handle in Native as it is made. A step that fails after the display is up writes its reason
 * and calls destroy, which frees just the handles that are set. On success the context is current
 * on the creating thread with its framebuffer bound, and releaseCurrent must run there before
 * another thread can take it with makeCurrent.
 */
#include "platform/gl/GlContext.h"

#include "platform/gl/GlFunctions.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::atomic<bool> s_failForTests{false};

// EGL_NO_DISPLAY asks for the client extensions, which can be read before any display is opened.
// An EGL without that query answers null, which counts as not having the extension.
bool hasClientExtension(const char* name) {
    const char* all = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    return all && std::strstr(all, name);
}

bool hasDisplayExtension(EGLDisplay display, const char* name) {
    const char* all = eglQueryString(display, EGL_EXTENSIONS);
    return all && std::strstr(all, name);
}

// eglGetError reports on the last EGL call of this thread, so this must run right after the
// failing step, before destroy makes EGL calls of its own.
std::string eglErrorText(const char* step) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", step, unsigned(eglGetError()));
    return text;
}

} // namespace

// destroy relies on these null defaults: a handle that still has its default was never made and is
// skipped. surfaceless tells which display was opened, not whether a surface exists.
struct GlContext::Native {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    bool surfaceless = false;
    GLuint framebuffer = 0;
    GLuint colour = 0;
};

void GlContext::setFailureForTests(bool fail) { s_failForTests.store(fail); }

std::unique_ptr<GlContext> GlContext::create(int width, int height, std::string& error) {
    if (s_failForTests.load()) {
        error = "EGL is not available (test)";
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        error = "no off-screen context of size " + std::to_string(width) + "x" + std::to_string(height);
        return nullptr;
    }
    std::unique_ptr<GlContext> made(new GlContext());
    made->m_native = std::make_unique<Native>();
    Native& n = *made->m_native;
    made->m_width = width;
    made->m_height = height;

    if (hasClientExtension("EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            n.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            // A display that fails to initialise is set back to null so that the default display
            // is tried next.
            if (n.display != EGL_NO_DISPLAY && !eglInitialize(n.display, nullptr, nullptr))
                n.display = EGL_NO_DISPLAY;
            n.surfaceless = n.display != EGL_NO_DISPLAY;
        }
    }
    if (n.display == EGL_NO_DISPLAY) {
        n.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (n.display == EGL_NO_DISPLAY || !eglInitialize(n.display, nullptr, nullptr)) {
            error = eglErrorText("eglInitialize");
            // The destructor still runs destroy on this return; the null display makes it skip its
            // EGL calls.
            n.display = EGL_NO_DISPLAY;
            return nullptr;
        }
    }
    // The bound API is per thread and starts as OpenGL ES, so eglCreateContext would make the
    // wrong kind of context without this.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = eglErrorText("eglBindAPI(EGL_OPENGL_API)");
        made->destroy();
        return nullptr;
    }
    // Being current with no surface needs this extension too. A surfaceless display without it
    // still gets a pbuffer, and platform() then still says "surfaceless".
    const bool noSurface = n.surfaceless && hasDisplayExtension(n.display, "EGL_KHR_surfaceless_context");
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, noSurface ? 0 : EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint matching = 0;
    if (!eglChooseConfig(n.display, configAttributes, &config, 1, &matching) || matching < 1) {
        error = eglErrorText("eglChooseConfig");
        made->destroy();
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    n.context = eglCreateContext(n.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (n.context == EGL_NO_CONTEXT) {
        error = eglErrorText("eglCreateContext (compatibility profile)");
        made->destroy();
        return nullptr;
    }
    if (!noSurface) {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        n.surface = eglCreatePbufferSurface(n.display, config, surfaceAttributes);
        if (n.surface == EGL_NO_SURFACE) {
            error = eglErrorText("eglCreatePbufferSurface");
            made->destroy();
            return nullptr;
        }
    }
    // The framebuffer name is still 0 here, so makeCurrent binds none; the GL calls below need the
    // context current.
    if (!made->makeCurrent()) {
        error = eglErrorText("eglMakeCurrent");
        made->destroy();
        return nullptr;
    }
    const GlFunctions& gl = glFunctions();
    // Both GL names are still 0 at this point, so destroy does not call through the pointers that
    // may be null.
    if (!gl.hasFramebuffers()) {
        error = "the driver has no framebuffer objects";
        made->destroy();
        return nullptr;
    }
    gl.glGenFramebuffers(1, &n.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, n.framebuffer);
    gl.glGenRenderbuffers(1, &n.colour);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, n.colour);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, n.colour);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the framebuffer of " + std::to_string(width) + "x" + std::to_string(height) + " is not complete";
        made->destroy();
        return nullptr;
    }
    return made;
}

GlContext::~GlContext() { destroy(); }

// Binds the framebuffer again after each switch, so drawing does not land in the pbuffer or
// nowhere. Without a pbuffer the surface passed is EGL_NO_SURFACE. After destroy it answers false.
bool GlContext::makeCurrent() {
    if (!m_native || m_native->context == EGL_NO_CONTEXT)
        return false;
    if (!eglMakeCurrent(m_native->display, m_native->surface, m_native->surface, m_native->context))
        return false;
    if (m_native->framebuffer)
        glFunctions().glBindFramebuffer(GL_FRAMEBUFFER, m_native->framebuffer);
    return true;
}

void GlContext::releaseCurrent() {
    if (m_native && m_native->display != EGL_NO_DISPLAY)
        eglMakeCurrent(m_native->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GlContext::flush() { glFlush(); }

// A second call returns at once, since the first resets m_native; the failure paths of create need
// this because the destructor calls it again. GL names can only be deleted with their context
// current, hence makeCurrent first.
void GlContext::destroy() {
    if (!m_native)
        return;
    Native& n = *m_native;
    if (n.context != EGL_NO_CONTEXT && makeCurrent()) {
        const GlFunctions& gl = glFunctions();
        if (n.framebuffer) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.glDeleteFramebuffers(1, &n.framebuffer);
        }
        if (n.colour)
            gl.glDeleteRenderbuffers(1, &n.colour);
    }
    n.framebuffer = n.colour = 0;
    if (n.display != EGL_NO_DISPLAY) {
        // EGL puts off destroying a surface or context that is still current, so both are let go
        // on this thread first.
        eglMakeCurrent(n.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (n.surface != EGL_NO_SURFACE)
            eglDestroySurface(n.display, n.surface);
        if (n.context != EGL_NO_CONTEXT)
            eglDestroyContext(n.display, n.context);
    }
    // The display stays initialised: other contexts of the process may use it.
    m_native.reset();
}

unsigned GlContext::colourBuffer() const { return GL_COLOR_ATTACHMENT0; }

const char* GlContext::platform() const { return m_native && m_native->surfaceless ? "surfaceless" : "pbuffer"; }
