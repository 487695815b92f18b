// The off-screen context on the machine's driver (llvmpipe in CI, without X): made, drawn into,
// read back and destroyed; a failure is reported, not crashed on.
#include "platform/gl/GlContext.h"
#include "platform/gl/GlFunctions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

namespace {

TEST(GlContext, ClearsAndReadsBackItsFramebuffer) {
    std::string error;
    std::unique_ptr<GlContext> context = GlContext::create(32, 16, error);
    ASSERT_NE(context, nullptr) << error;
    ASSERT_TRUE(context->makeCurrent());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    context->flush();
    uint32_t pixel = 0;
    glReadBuffer(context->colourBuffer());
    glReadPixels(31, 15, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, 0xFFFF0000u);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // The compatibility context answers GL 1.x matrix calls without an error.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << version;
    // Destroyed from another thread, as at shut-down.
    context->releaseCurrent();
    std::thread([&] { context->destroy(); }).join();
    EXPECT_FALSE(context->makeCurrent());
}

TEST(GlContext, RefusesWhatItCannotMake) {
    std::string error;
    EXPECT_EQ(GlContext::create(0, 480, error), nullptr);
    EXPECT_NE(error.find("0x480"), std::string::npos);
    GlContext::setFailureForTests(true);
    EXPECT_EQ(GlContext::create(64, 64, error), nullptr);
    GlContext::setFailureForTests(false);
    EXPECT_FALSE(error.empty());
}

} // namespace
