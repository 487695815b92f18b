/*
 * Fills a table of GL entry points through eglGetProcAddress and answers questions about the
 * extension string. The table is loaded once, on the first glFunctions call, and shared by all
 * callers; an entry found null then stays null, so callers check hasPixelBuffers or
 * hasFramebuffers first.
 */
#include "platform/gl/GlFunctions.h"

#include <EGL/egl.h>

#include <cstring>
#include <mutex>

namespace {

template <typename T> void lookUp(T& pointer, const char* name) {
    pointer = reinterpret_cast<T>(eglGetProcAddress(name));
}

// The two names must stand for functions of the same signature, as the pointer keeps the type T
// whichever name is found.
template <typename T> void lookUp(T& pointer, const char* name, const char* fallback) {
    lookUp(pointer, name);
    if (!pointer)
        lookUp(pointer, fallback);
}

GlFunctions load() {
    GlFunctions f;
    lookUp(f.glGenBuffersARB, "glGenBuffersARB", "glGenBuffers");
    lookUp(f.glBindBufferARB, "glBindBufferARB", "glBindBuffer");
    lookUp(f.glBufferDataARB, "glBufferDataARB", "glBufferData");
    lookUp(f.glMapBufferARB, "glMapBufferARB", "glMapBuffer");
    lookUp(f.glUnmapBufferARB, "glUnmapBufferARB", "glUnmapBuffer");
    lookUp(f.glDeleteBuffersARB, "glDeleteBuffersARB", "glDeleteBuffers");
    lookUp(f.glGenerateMipmapEXT, "glGenerateMipmapEXT", "glGenerateMipmap");
    lookUp(f.glGenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
    lookUp(f.glBindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
    lookUp(f.glDeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    lookUp(f.glGenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
    lookUp(f.glBindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
    lookUp(f.glRenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
    lookUp(f.glDeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
    lookUp(f.glFramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
    lookUp(f.glCheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    return f;
}

} // namespace

const GlFunctions& glFunctions() {
    // EGL's look-up answers without a current context on Mesa, and the entry points are the same
    // for every context of the process.
    static const GlFunctions functions = load();
    return functions;
}

bool glHasExtension(const char* extension) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all)
        return false;
    const size_t length = std::strlen(extension);
    // Only a whole word counts, since one name may begin another. Looking for GL_EXT_texture in
    // "GL_EXT_texture3D GL_EXT_texture", the first hit is followed by '3' and passed over; the
    // second has a space before it and the end of the string after it.
    for (const char* at = std::strstr(all, extension); at; at = std::strstr(at + 1, extension))
        if ((at == all || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}
