/*
 * Keeps a picture in an OpenGL texture. Create reserves the padded storage and, where pixel
 * buffers are available, an unpack buffer; NewImage then replaces the picture's part of that
 * storage, through the buffer for 32-bit pictures and straight from memory for 24-bit ones. Create
 * overwrites the stored names, so Delete must come before a second Create.
 */
#include "Commanders/TextureGl.h"

#include "Commanders/GlErrorLog.h"
#include "platform/gl/GlFunctions.h"

#include <cstring>

void TextureGl::Delete() {
    const GlFunctions& gl = glFunctions();
    if (m_pboSupport && m_unpackBuffer != -1 && gl.hasPixelBuffers()) {
        gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER, 0);
        const GLuint buffer = GLuint(m_unpackBuffer);
        gl.glDeleteBuffersARB(1, &buffer);
    }
    // Resetting both names to -1 makes a repeated Delete harmless, as when the destructor follows
    // an explicit call.
    m_unpackBuffer = -1;
    if (m_name != -1) {
        const GLuint name = GLuint(m_name);
        glDeleteTextures(1, &name);
    }
    m_name = -1;
}

bool TextureGl::Create(int width, int height, int bitsPerPixel) {
    TextureBase::Create(width, height, bitsPerPixel);
    const GlFunctions& gl = glFunctions();
    const bool pbo = m_pboSupport && gl.hasPixelBuffers();
    // With an unpack buffer bound, the null passed to glTexImage2D below would mean offset 0 in
    // that buffer instead of no data.
    if (pbo)
        gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER, 0);
    GLuint name = 0;
    glGenTextures(1, &name);
    if (m_detailedLog)
        logGlError("GlTexture:: glGenTextures");
    m_name = int(name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (m_detailedLog)
        logGlError("GlTexture:: glBindTexture");
    if (m_mipMapMode <= 0) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Mode 1 lets the driver rebuild the smaller levels whenever the base level changes; from
        // mode 2 on they are requested by explicit calls.
        if (m_mipMapMode == 1)
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    if (m_detailedLog)
        logGlError("GlTexture:: glTexParameteri");
    glTexImage2D(GL_TEXTURE_2D, 0, 4, m_paddedWidth, m_paddedHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (m_detailedLog)
        logGlError("GlTexture:: glTexImage2D");
    if (m_mipMapMode >= 2 && gl.glGenerateMipmapEXT)
        gl.glGenerateMipmapEXT(GL_TEXTURE_2D);
    if (pbo) {
        // Sized for the picture itself, not the padded storage, at four bytes a pixel: 1920x1080
        // takes 8294400 bytes.
        m_unpackSize = long(width) * height * 4;
        GLuint buffer = 0;
        gl.glGenBuffersARB(1, &buffer);
        m_unpackBuffer = int(buffer);
        gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER, buffer);
        gl.glBufferDataARB(GL_PIXEL_UNPACK_BUFFER, m_unpackSize, nullptr, GL_STREAM_DRAW);
        gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER, 0);
        if (m_detailedLog)
            logGlError("GlTexture:: glGenBuffersARB");
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void TextureGl::NewImage(const uint8_t* pixels) {
    if (!pixels || m_name == -1 || (m_bits != 24 && m_bits != 32))
        return;
    const GlFunctions& gl = glFunctions();
    glBindTexture(GL_TEXTURE_2D, GLuint(m_name));
    if (m_detailedLog)
        logGlError("GlTexture:: glBindTexture");
    if (m_mipMapMode >= 2 && gl.glGenerateMipmapEXT)
        gl.glGenerateMipmapEXT(GL_TEXTURE_2D);
    if (m_pboSupport && m_bits == 32 && m_unpackBuffer != -1) {
        gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER, GLuint(m_unpackBuffer));
        // Giving the buffer new, empty storage lets the driver hand out fresh memory, so mapping
        // need not wait for a transfer of the previous picture. If mapping fails, the upload is
        // skipped.
        gl.glBufferDataARB(GL_PIXEL_UNPACK_BUFFER, m_unpackSize, nullptr, GL_STREAM_DRAW);
        if (void* mapped = gl.glMapBufferARB(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY)) {
            std::memcpy(mapped, pixels, size_t(m_unpackSize));
            gl.glUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER);
            // The null is offset 0 in the bound buffer, which must be unmapped before GL may read
            // from it.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                            nullptr);
        }
        // Left bound, it would turn the memory pointer of a later direct upload into a buffer
        // offset.
        gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER, 0);
    } else {
        // 24-bit rows are packed: three bytes a pixel, no row padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, m_bits == 24 ? 1 : 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, m_bits == 24 ? GL_BGR : GL_BGRA,
                        GL_UNSIGNED_BYTE, pixels);
        // Back to GL's default, which other uploads in this context may count on.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    if (m_detailedLog)
        logGlError("GlTexture:: glTexSubImage2D");
    glBindTexture(GL_TEXTURE_2D, 0);
    if (m_detailedLog)
        logGlError("GlTexture:: NewImage");
}
