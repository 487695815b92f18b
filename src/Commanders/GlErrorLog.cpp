/*
 * Takes one pending GL error per call and logs it through a shared limiter.
 */
#include "Commanders/GlErrorLog.h"

#include "Control/RateLimitedLog.h"

#include <GL/gl.h>

void logGlError(const char* step) {
    static RateLimitedLog s_glErrors;
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        s_glErrors.log("%s %d", step, int(error));
}
