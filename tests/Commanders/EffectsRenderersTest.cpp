// The OpenGL renderer on the machine's driver (llvmpipe in CI) against the software renderer: the
// same scene per layout mode, over the gradient and over a background picture, written as PNGs to
// <build>/pictures/effects/ for review; and the read-back's one-frame delay.
#include "Commanders/GlEffectAnimation.h"
#include "Commanders/RenderEffect.h"
#include "Commanders/RenderGlMac.h"
#include "Commanders/RenderSimple.h"
#include "Commanders/RenderSoftware.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Generates pictures in code, draws them as one two-panel scene through several renderers, and
// checks that the OpenGL result stays numerically close to the software one. drawLayout runs the
// same sequence for each renderer and returns rows top first, so psnr can compare results byte by
// byte and savePicture can write them directly. W and H fix the output size for these three steps.
// The second test bypasses the scene and drives the OpenGL renderer itself, checking which
// read-backs deliver a frame and in what row order.
constexpr int W = 320, H = 240;

// Smooth pictures: a filtering difference between renderers costs little.
std::vector<uint8_t> smoothPicture(int width, int height, int bytesPerPixel, int seed) {
    std::vector<uint8_t> pixels(size_t(width) * height * bytesPerPixel);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * bytesPerPixel];
            p[0] = uint8_t(seed + 200 * x / width);
            p[1] = uint8_t(255 * y / height);
            // Stays within a byte for the seeds used: with seed 90 at 160 x 120 it falls from 165
            // to 165 - 148 = 17.
            p[2] = uint8_t(255 - seed - 150 * (x + y) / (width + height));
            if (bytesPerPixel == 4)
                p[3] = 255;
        }
    return pixels;
}

// mode only labels the trace and the PNG names; screen and camera choose the positions that are
// drawn.
struct Layout {
    int mode, screen, camera;
};
const Layout kLayouts[] = {
    {0, GlEffectAnimation::DesktopFull, GlEffectAnimation::CameraHiddenLeft},
    {1, GlEffectAnimation::DesktopOutRight, GlEffectAnimation::CameraOnly},
    {2, GlEffectAnimation::DesktopFull, GlEffectAnimation::CameraSmall},
    {4, GlEffectAnimation::Desktop3d, GlEffectAnimation::Camera3d},
};

// Draws one layout and returns the picture top row first.
std::vector<uint8_t> drawLayout(RenderBase& renderer, const Layout& layout, bool backgroundPicture) {
    // Static, so each renderer is fed the very same bytes and the pictures are built once.
    static const std::vector<uint8_t> screen = smoothPicture(400, 300, 4, 10);
    static const std::vector<uint8_t> camera = smoothPicture(160, 120, 3, 90);
    static const std::vector<uint8_t> background = smoothPicture(64, 48, 4, 40);
    const float gradient[12] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0, 0, 0, 0, 0, 0};
    renderer.Activate();
    renderer.SetBackground(gradient);
    // Renderers are reused from call to call, so the gradient case must clear the picture left by
    // the layout before it.
    if (backgroundPicture)
        EXPECT_TRUE(renderer.SetBgImage(background.data(), 64, 48, 32));
    else
        renderer.SetBgImage(nullptr, 0, 0, 32);
    RenderEffect scene;
    scene.Create(&renderer);
    scene.SetFrame(0, screen.data(), 400, 300, 32, false);
    scene.SetFrame(1, camera.data(), 160, 120, 24, false);
    scene.SetFrameState(0, GlEffectAnimation::desktopState(layout.screen));
    scene.SetFrameState(1, GlEffectAnimation::cameraState(1, 0, layout.camera));
    std::vector<uint8_t> output(size_t(W) * H * 4, 0);
    bool flip = false;
    // Twice: a renderer that reads back one frame late delivers on the second call.
    for (int pass = 0; pass < 2; ++pass) {
        // RenderBegin and GetBuffer get the same buffer because some renderers draw straight into
        // it, while others fill it only on read-back.
        renderer.RenderBegin(output.data());
        scene.DrawAll();
        renderer.RenderEnd();
        renderer.GetBuffer(output.data(), flip);
    }
    // OpenGL calls act on the current context, so the renderer is made active again before the
    // scene lets go of its textures.
    renderer.Activate();
    scene.Destroy();
    if (!flip)
        return output;
    // flip means row 0 is the bottom row: upright row 0 is copied from row 239.
    std::vector<uint8_t> upright(output.size());
    for (int y = 0; y < H; ++y)
        std::copy_n(&output[size_t(H - 1 - y) * W * 4], W * 4, &upright[size_t(y) * W * 4]);
    return upright;
}

// Both pictures must have the same size. An even difference of 8 per channel gives a mean square
// of 64 and about 30.07 dB, just above the limit of 30 used below.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    long count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // The fourth byte is not colour, and the saved RGB32 pictures ignore it too.
        if (i % 4 == 3)
            continue;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++count;
    }
    const double mse = sum / double(count);
    // Equal pictures would divide by zero, so they score a fixed 99.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

void savePicture(const std::vector<uint8_t>& pixels, const std::string& name) {
    const QString folder = QStringLiteral(OSTRIVANE_BINARY_DIR "/pictures/effects");
    QDir().mkpath(folder);
    // QImage wraps the caller's pixels without copying them; they outlive it here.
    QImage image(pixels.data(), W, H, W * 4, QImage::Format_RGB32);
    EXPECT_TRUE(image.save(folder + '/' + QString::fromStdString(name) + ".png"));
}

TEST(EffectsOpenGlRenderer, MatchesTheSoftwareRendererInEveryMode) {
    RenderGlMac gl;
    ASSERT_TRUE(gl.Create(W, H));
    ASSERT_TRUE(gl.TestTexture(W, H));
    RenderSoftware software;
    software.Create(W, H);
    RenderSimple plain;
    plain.Create(W, H);
    for (const Layout& layout : kLayouts) {
        for (bool picture : {false, true}) {
            const std::string name =
                "mode" + std::to_string(layout.mode) + (picture ? "_background" : "_gradient");
            SCOPED_TRACE(name);
            const std::vector<uint8_t> byGl = drawLayout(gl, layout, picture);
            const std::vector<uint8_t> bySoftware = drawLayout(software, layout, picture);
            savePicture(byGl, name + "_opengl");
            savePicture(bySoftware, name + "_software");
            // The plain renderer's picture is only saved for viewing, not compared.
            savePicture(drawLayout(plain, layout, picture), name + "_plain");
            EXPECT_GT(psnr(byGl, bySoftware), 30.0);
        }
    }
    gl.Destroy();
    gl.Destroy(); // a second Destroy releases nothing twice
}

TEST(EffectsOpenGlRenderer, ReadBackRunsOneFrameBehindBottomRowFirst) {
    for (bool usePbo : {true, false}) {
        SCOPED_TRACE(usePbo ? "pixel buffers" : "synchronous");
        RenderGlMac gl;
        gl.UsePbo(usePbo);
        ASSERT_TRUE(gl.Create(64, 48));
        // The expected results below depend on the read-back path, so the test stops if the
        // requested one is not in use.
        ASSERT_EQ(gl.PboSupported(), usePbo);
        std::vector<uint8_t> output(64 * 48 * 4, 0);
        auto drawTopHalfRed = [&] {
            gl.Activate();
            gl.RenderBegin(output.data());
            // Seven floats per corner: x, y, z, then red, green, blue, alpha. y runs from 0 to 1,
            // the upper half.
            const RenderBase::ColouredCorners top = {-1, 0, 0, 1, 0, 0, 1, -1, 1, 0, 1, 0, 0, 1,
                                                     1,  1, 0, 1, 0, 0, 1, 1,  0, 0, 1, 0, 0, 1};
            gl.SetCurrentColor(255, 255, 255, 255);
            gl.DrawRect(top);
            gl.RenderEnd();
        };
        bool flip = false;
        std::vector<bool> valid;
        for (int i = 0; i < 3; ++i) {
            drawTopHalfRed();
            valid.push_back(gl.GetBuffer(output.data(), flip));
        }
        // Ends the run between frames, so the next read-back has no earlier frame to deliver.
        gl.EffectFinish();
        for (int i = 0; i < 2; ++i) {
            drawTopHalfRed();
            valid.push_back(gl.GetBuffer(output.data(), flip));
        }
        // With pixel buffers the first call after the start and the first after EffectFinish
        // return false; synchronous reads deliver every time.
        EXPECT_EQ(valid, usePbo ? (std::vector<bool>{false, true, true, false, true})
                                : (std::vector<bool>{true, true, true, true, true}));
        EXPECT_TRUE(flip);
        EXPECT_EQ(output[2], 0);                      // row 0: the bottom, not red
        EXPECT_EQ(output[size_t(47) * 64 * 4 + 2], 255); // the last row: the top, red
    }
}

} // namespace
