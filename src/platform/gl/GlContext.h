#pragma once

#include <memory>
#include <string>

// An off-screen desktop OpenGL drawing context of a fixed size, with no window: a compatibility
// context (the renderer's GL 1.x calls) on the surfaceless platform when the driver has it, else
// on a pbuffer of the default display, drawing into a framebuffer object of the output size.
// Made on one thread; current on the thread that last called makeCurrent. destroy may run on any
// thread: it makes the context current there first.
class GlContext {
public:
    // Null, with the reason in `error`, when no context could be made.
    static std::unique_ptr<GlContext> create(int width, int height, std::string& error);
    // Tests make the next creates fail as a machine without EGL would.
    static void setFailureForTests(bool fail);

    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool makeCurrent();
    void releaseCurrent();
    // Sends the drawing to the driver (there is no drawable to swap).
    void flush();
    void destroy();

    // The colour attachment the renderer draws into and reads from (a GLenum).
    unsigned colourBuffer() const;
    // "surfaceless" or "pbuffer".
    const char* platform() const;
    int width() const { return m_width; }
    int height() const { return m_height; }

    struct Native;

private:
    GlContext() = default;

    std::unique_ptr<Native> m_native;
    int m_width = 0;
    int m_height = 0;
};
