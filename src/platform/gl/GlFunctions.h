#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// The GL entry points beyond 1.1 that the renderer and the context use, looked up from the driver
// once a context is current. A pointer is null when the driver lacks the function.
struct GlFunctions {
    PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
    PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
    PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
    PFNGLMAPBUFFERARBPROC glMapBufferARB = nullptr;
    PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB = nullptr;
    PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
    PFNGLGENERATEMIPMAPEXTPROC glGenerateMipmapEXT = nullptr;
    PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage = nullptr;
    PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus = nullptr;

    bool hasPixelBuffers() const {
        return glGenBuffersARB && glBindBufferARB && glBufferDataARB && glMapBufferARB && glUnmapBufferARB &&
               glDeleteBuffersARB;
    }
    bool hasFramebuffers() const {
        return glGenFramebuffers && glBindFramebuffer && glDeleteFramebuffers && glGenRenderbuffers &&
               glBindRenderbuffer && glRenderbufferStorage && glDeleteRenderbuffers && glFramebufferRenderbuffer &&
               glCheckFramebufferStatus;
    }
};

// The driver's functions; filled on the first call with a current context.
const GlFunctions& glFunctions();
// True when the current context's extension string names `extension`.
bool glHasExtension(const char* extension);
