// The effects scene's pieces: texture padding and limits, the layout animation, the scene's quads
// as a recording renderer sees them, and the plain and software renderers' pixels.
#include "Commanders/GlEffectAnimation.h"
#include "Commanders/RenderEffect.h"
#include "Commanders/RenderSimple.h"
#include "Commanders/RenderSoftware.h"
#include "Commanders/TextureSoftware.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records every quad and colour change; its textures are plain TextureBase records.
class RecordingRenderer : public RenderBase {
public:
    explicit RecordingRenderer(bool directAlpha = true) : m_direct(directAlpha) {
        m_maxTextureWidth = m_maxTextureHeight = 2048;
    }
    std::unique_ptr<TextureBase> AllocateTexture() override {
        auto texture = std::make_unique<TextureBase>();
        TextureInitialize(*texture);
        ++allocated;
        return texture;
    }
    bool DirectAlphaSupported() override { return m_direct; }
    void DrawRect(const TexturedCorners& corners, TextureBase* texture) override {
        Quad quad;
        std::memcpy(quad.values.data(), corners, sizeof corners);
        quad.texture = texture;
        quad.alpha = m_alpha;
        quads.push_back(quad);
        events.push_back(texture == background() ? "image" : "quad");
    }
    void DrawRect(const ColouredCorners&) override { events.push_back("gradient@" + std::to_string(m_alpha)); }
    const TextureBase* background() const { return m_background.get(); }

    struct Quad {
        std::array<float, 20> values;
        TextureBase* texture;
        int alpha;
        float x(int k) const { return values[5 * k]; }
        float y(int k) const { return values[5 * k + 1]; }
        float u(int k) const { return values[5 * k + 3]; }
        float v(int k) const { return values[5 * k + 4]; }
    };
    std::vector<Quad> quads;
    std::vector<std::string> events;
    int allocated = 0;

private:
    bool m_direct;
};

TEST(EffectsTextures, PaddingLimitsAndBackground) {
    struct Case {
        int width, height, paddedWidth, paddedHeight;
        float extentX, extentY;
    } cases[] = {{640, 480, 1024, 512, 0.625f, 0.9375f}, {512, 512, 512, 512, 1, 1}, {1, 0, 1, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TextureBase texture;
        EXPECT_TRUE(texture.Create(c.width, c.height, 32));
        EXPECT_EQ(texture.paddedWidth(), c.paddedWidth);
        EXPECT_EQ(texture.paddedHeight(), c.paddedHeight);
        EXPECT_FLOAT_EQ(texture.extentX(), c.extentX);
        EXPECT_FLOAT_EQ(texture.extentY(), c.extentY);
    }
    TextureSoftware flat;
    flat.Create(640, 480, 24);
    EXPECT_EQ(flat.paddedWidth(), 640);
    EXPECT_FLOAT_EQ(flat.extentY(), 1);

    RenderSoftware renderer;
    EXPECT_FALSE(renderer.TestTexture(16, 16)); // nothing before Create
    renderer.Create(64, 48);
    EXPECT_TRUE(renderer.TestTexture(4096, 4096));
    EXPECT_FALSE(renderer.TestTexture(4097, 4096));
    EXPECT_FALSE(renderer.TestTexture(4096, 4097));

    std::vector<uint8_t> picture(8 * 8 * 4, 0x40);
    EXPECT_TRUE(renderer.SetBgImage(picture.data(), 8, 8, 32));
    EXPECT_TRUE(renderer.hasBackgroundImage());
    // Too large for the renderer: the old picture goes too, the gradient is drawn from then on.
    EXPECT_FALSE(renderer.SetBgImage(picture.data(), 5000, 8, 32));
    EXPECT_FALSE(renderer.hasBackgroundImage());

    RenderBase base;
    bool flip = false;
    EXPECT_TRUE(base.RenderBegin(nullptr));
    EXPECT_FALSE(base.RenderEnd());
    EXPECT_FALSE(base.GetBuffer(nullptr, flip));
}

TEST(EffectsAnimation, ProgressRedirectAndCameraCounts) {
    GlEffectAnimation animation;
    animation.FinishAnimation();
    for (float value : animation.CurrentState(0).values)
        EXPECT_EQ(value, 0);

    animation.SetDesktopState(GlEffectAnimation::DesktopFull, false);
    animation.SetDesktopState(GlEffectAnimation::DesktopOutRight, true);
    animation.CalculateSpeed();
    const float expected[] = {0.4f, 0.8f, 1.0f};
    for (float progress : expected) {
        animation.AplyAnimation(0.4f);
        EXPECT_FLOAT_EQ(animation.AnimationTime(), progress);
    }
    const FrameState& out = GlEffectAnimation::desktopState(GlEffectAnimation::DesktopOutRight);
    for (int i = 0; i < FrameState::kValues; ++i)
        EXPECT_EQ(animation.CurrentState(0).values[i], out.values[i]) << i; // exactly, not 1.2 of the way

    // Redirect midway: from the halfway point of 0 -> 2 back towards 0 over a full second.
    animation.SetDesktopState(GlEffectAnimation::DesktopFull, false);
    animation.CalculateSpeed();
    animation.AplyAnimation(0.5f);
    const float halfway = animation.CurrentState(0).values[0]; // left-bottom x: -1 -> 1.4
    EXPECT_NEAR(halfway, 0.2f, 1e-5);
    animation.SetDesktopState(GlEffectAnimation::DesktopFull, true);
    animation.CalculateSpeed();
    EXPECT_EQ(animation.AnimationTime(), 0);
    animation.AplyAnimation(0.5f);
    EXPECT_NEAR(animation.CurrentState(0).values[0], (0.2f + -1.0f) / 2, 1e-5);

    struct Case {
        int count;
        bool touched[3];
    } cases[] = {{1, {true, false, false}}, {2, {true, true, false}}, {3, {true, true, true}}, {4, {false, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        GlEffectAnimation cameras;
        cameras.SetCameraCount(c.count);
        cameras.SetCameraState(GlEffectAnimation::CameraSmall, false);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(cameras.CurrentState(k + 1).values[0] != 0, c.touched[k]) << "slot " << k + 1;
    }
}

TEST(EffectsScene, QuadsScaleFlipAndReflection) {
    RecordingRenderer renderer;
    RenderEffect scene;
    scene.Create(&renderer);
    std::vector<uint8_t> pixels(64 * 32 * 4, 0);
    scene.SetFrame(0, pixels.data(), 64, 32, 32, false);
    scene.SetFrame(1, pixels.data(), 64, 32, 32, true);
    scene.SetFrame(7, pixels.data(), 64, 32, 32, false); // refused
    scene.SetFrameState(0, GlEffectAnimation::desktopState(GlEffectAnimation::DesktopFull));
    // x -1.2 .. -0.3, y -0.45 .. 0.45, horizontal scale 0.6.
    scene.SetFrameState(1, FrameState(-1.2f, -0.45f, 0, -1.2f, 0.45f, 0, -0.3f, 0.45f, 0, -0.3f, -0.45f, 0, 0.6f, 1));
    scene.DrawAll();
    ASSERT_EQ(renderer.events, (std::vector<std::string>{"gradient@255", "quad", "quad", "quad"}));

    // The screen's reflection hangs from y -1 down to -3, upside down, at half strength.
    const auto& mirror = renderer.quads[0];
    EXPECT_EQ(mirror.alpha, 128);
    EXPECT_FLOAT_EQ(mirror.y(1), -3);
    EXPECT_FLOAT_EQ(mirror.y(2), -3);
    EXPECT_FLOAT_EQ(mirror.v(0), 1 - 1.0f / 32);
    EXPECT_FLOAT_EQ(mirror.v(1), 0);

    // The camera at x -1.2 .. -0.3 and scale 0.6 is drawn from -1.02 to -0.48 and shows the middle
    // 60 % of the picture; flipped, so its first stored row is at the bottom edge.
    const auto& camera = renderer.quads[2];
    EXPECT_EQ(camera.alpha, 255);
    EXPECT_NEAR(camera.x(0), -1.02f, 1e-5);
    EXPECT_NEAR(camera.x(3), -0.48f, 1e-5);
    EXPECT_NEAR(camera.u(0), 0.2f, 1e-5);
    EXPECT_NEAR(camera.u(2), 0.8f, 1e-5);
    EXPECT_FLOAT_EQ(camera.v(0), 0); // left-bottom shows the first stored row
    EXPECT_FLOAT_EQ(camera.v(1), 1);

    // A new size rebuilds the texture; the same size reuses it.
    scene.SetFrame(0, pixels.data(), 64, 32, 32, false);
    EXPECT_EQ(renderer.allocated, 2);
    scene.SetFrame(0, nullptr, 32, 32, 32, false);
    EXPECT_EQ(renderer.allocated, 3);

    // Without per-quad alpha the reflection is drawn opaque and faded by the background once more.
    RecordingRenderer blended(false);
    RenderEffect second;
    second.Create(&blended);
    second.SetFrame(0, pixels.data(), 64, 32, 32, false);
    second.DrawAll();
    EXPECT_EQ(blended.events, (std::vector<std::string>{"gradient@255", "quad", "gradient@128", "quad"}));
}

// Every panel of every settled layout, for one to three cameras, shows its whole picture inside
// the output: the corners, scaled and seen through the perspective, lie within x and y -1 to 1,
// and the texture's full width and height are drawn. (The screen is moved out in the camera-only
// layout and the cameras are hidden in the screen-only one.)
TEST(EffectsScene, SettledLayoutsShowEveryPanelWholeInsideThePicture) {
    struct Layout {
        const char* name;
        int screen, camera;
        bool screenShown, camerasShown;
    };
    const Layout layouts[] = {
        {"screen only", GlEffectAnimation::DesktopFull, GlEffectAnimation::CameraHiddenLeft, true, false},
        {"camera only", GlEffectAnimation::DesktopOutRight, GlEffectAnimation::CameraOnly, false, true},
        {"2D mix", GlEffectAnimation::DesktopFull, GlEffectAnimation::CameraSmall, true, true},
        {"3D mix", GlEffectAnimation::Desktop3d, GlEffectAnimation::Camera3d, true, true},
    };
    std::vector<uint8_t> pixels(64 * 32 * 4, 0);
    for (const Layout& layout : layouts)
        for (int cameras = 1; cameras <= 3; ++cameras) {
            SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(cameras) + " camera(s)");
            RecordingRenderer renderer;
            RenderEffect scene;
            scene.Create(&renderer);
            if (layout.screenShown) {
                scene.SetFrame(0, pixels.data(), 64, 32, 32, false);
                scene.SetFrameState(0, GlEffectAnimation::desktopState(layout.screen));
            }
            for (int camera = 0; layout.camerasShown && camera < cameras; ++camera) {
                scene.SetFrame(camera + 1, pixels.data(), 64, 32, 32, false);
                scene.SetFrameState(camera + 1, GlEffectAnimation::cameraState(cameras, camera, layout.camera));
            }
            scene.DrawAll();
            for (const RecordingRenderer::Quad& quad : renderer.quads) {
                if (quad.alpha != 255 || quad.texture == renderer.background())
                    continue; // the translucent reflection
                for (int k = 0; k < 4; ++k) {
                    const float depth = 1 - quad.values[size_t(5 * k + 2)];
                    EXPECT_GE(quad.x(k) / depth, -1.0f) << "corner " << k;
                    EXPECT_LE(quad.x(k) / depth, 1.0f) << "corner " << k;
                    EXPECT_GE(quad.y(k) / depth, -1.0f) << "corner " << k;
                    EXPECT_LE(quad.y(k) / depth, 1.0f) << "corner " << k;
                }
                EXPECT_FLOAT_EQ(quad.u(0), 0);
                EXPECT_FLOAT_EQ(quad.u(2), 1);
                EXPECT_FLOAT_EQ(std::abs(quad.v(1) - quad.v(0)), 1);
            }
        }
}

// The one-camera 3D mix as the software renderer draws it, kept as a PNG in pictures/effects for
// review: the camera's picture has a red frame and a white block at its top-left corner (where the
// simulated camera writes its frame counter), and both show whole, clear of the picture's edge.
TEST(EffectsSoftwareRenderer, TheOneCamera3DMixShowsTheCameraFramedInsideThePicture) {
    const int W = 640, H = 360, CW = 160, CH = 120;
    std::vector<uint8_t> screen(size_t(W) * H * 4);
    for (size_t i = 0; i < screen.size(); i += 4)
        screen[i] = 160, screen[i + 1] = 110, screen[i + 2] = 40, screen[i + 3] = 255; // blue
    std::vector<uint8_t> camera(size_t(CW) * CH * 4);
    for (int y = 0; y < CH; ++y)
        for (int x = 0; x < CW; ++x) {
            uint8_t* p = &camera[(size_t(y) * CW + x) * 4];
            const bool frame = x < 4 || y < 4 || x >= CW - 4 || y >= CH - 4;
            const bool counter = x >= 8 && x < 40 && y >= 8 && y < 20;
            p[0] = counter ? 255 : frame ? 0 : 60;
            p[1] = counter ? 255 : frame ? 0 : 120;
            p[2] = counter || frame ? 255 : 60;
            p[3] = 255;
        }
    RenderSoftware renderer;
    renderer.Create(W, H);
    const float gradient[12] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    renderer.SetBackground(gradient);
    RenderEffect scene;
    scene.Create(&renderer);
    scene.SetFrame(0, screen.data(), W, H, 32, false);
    scene.SetFrame(1, camera.data(), CW, CH, 32, false);
    scene.SetFrameState(0, GlEffectAnimation::desktopState(GlEffectAnimation::Desktop3d));
    scene.SetFrameState(1, GlEffectAnimation::cameraState(1, 0, GlEffectAnimation::Camera3d));
    std::vector<uint8_t> output(size_t(W) * H * 4, 0);
    ASSERT_TRUE(renderer.RenderBegin(output.data()));
    scene.DrawAll();
    renderer.RenderEnd();
    bool flip = false;
    ASSERT_TRUE(renderer.GetBuffer(output.data(), flip));
    QImage picture = QImage(output.data(), W, H, W * 4, QImage::Format_RGB32).mirrored(false, flip);
    const QString folder = QStringLiteral(OSTRIVANE_BINARY_DIR "/pictures/effects");
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/mix3d-one-camera.png")));

    // Columns that show the camera's red frame, and the white counter block.
    const auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
    const auto white = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
    int firstRed = W, firstWhite = W;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (red(picture.pixel(x, y)))
                firstRed = std::min(firstRed, x);
            if (white(picture.pixel(x, y)))
                firstWhite = std::min(firstWhite, x);
        }
    EXPECT_GT(firstRed, 0) << "the camera's frame starts inside the picture";
    EXPECT_LT(firstRed, W / 10);
    // The frame's left bar, then the counter block: a cut picture starts in the block.
    EXPECT_GT(firstWhite, firstRed + 1);
    EXPECT_LT(firstWhite, W / 5);
}

// A picture whose every pixel encodes its upright row in red and its column in green.
std::vector<uint8_t> rowColumnPicture(int width, int height, bool storedBottomUp) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int stored = 0; stored < height; ++stored) {
        const int upright = storedBottomUp ? height - 1 - stored : stored;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(stored) * width + x) * 4];
            p[0] = 0, p[1] = uint8_t(x), p[2] = uint8_t(upright), p[3] = 255;
        }
    }
    return pixels;
}

TEST(EffectsPlainRenderer, RectanglesGradientAndFlip) {
    const int W = 640, H = 480;
    struct Case {
        const char* name;
        FrameState state;
        int left, top, width, height;
    } cases[] = {
        {"full screen", GlEffectAnimation::desktopState(GlEffectAnimation::DesktopFull), 0, 0, 640, 480},
        {"2D mix small picture", GlEffectAnimation::cameraState(1, 0, GlEffectAnimation::CameraSmall), 0, 360, 160, 120},
        {"3D screen", GlEffectAnimation::desktopState(GlEffectAnimation::Desktop3d), 172, 27, 468, 425},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float* s = c.state.values;
        const RenderBase::TexturedCorners corners = {s[0], s[1], s[2], 0, 1, s[3], s[4],  s[5],  0, 0,
                                                     s[6], s[7], s[8], 1, 0, s[9], s[10], s[11], 1, 1};
        const RenderSimple::Placement p = RenderSimple::place(corners, W, H, 320, 240, false);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.sourceX, 0);
        EXPECT_EQ(p.sourceY, 0);
        EXPECT_EQ(p.sourceWidth, 320);
        EXPECT_EQ(p.sourceHeight, 240);
    }

    RenderSimple renderer;
    renderer.Create(W, H);
    std::vector<uint8_t> output(size_t(W) * H * 4, 0);
    renderer.RenderBegin(output.data());
    EXPECT_EQ(output[0], 76);
    EXPECT_EQ(output[size_t(479) * W * 4], 0);
    EXPECT_EQ(output[3], 255);

    // A flipped 64 x 48 picture drawn full screen comes out upright: the top row shows upright
    // row 0, the bottom row upright row 47.
    RenderEffect scene;
    scene.Create(&renderer);
    const std::vector<uint8_t> flipped = rowColumnPicture(64, 48, true);
    scene.SetFrame(0, flipped.data(), 64, 48, 32, true);
    scene.SetFrameState(0, GlEffectAnimation::desktopState(GlEffectAnimation::DesktopFull));
    scene.DrawAll();
    renderer.RenderEnd();
    auto at = [&](int x, int y) { return &output[(size_t(y) * W + x) * 4]; };
    EXPECT_EQ(at(0, 0)[2], 0);
    EXPECT_EQ(at(0, H - 1)[2], 47);
    EXPECT_EQ(at(W - 1, H / 2)[1], 63);
    bool flip = true;
    EXPECT_TRUE(renderer.GetBuffer(output.data(), flip));
    EXPECT_FALSE(flip);

    // The 3D screen position is drawn upright into its rectangle; its reflection, translucent in
    // the other renderers, is not drawn: below the rectangle the gradient stays.
    std::vector<uint8_t> threeD(size_t(W) * H * 4, 0);
    renderer.RenderBegin(threeD.data());
    const std::vector<uint8_t> gradientOnly = threeD;
    scene.SetFrameState(0, GlEffectAnimation::desktopState(GlEffectAnimation::Desktop3d));
    scene.DrawAll();
    renderer.RenderEnd();
    auto pixel = [&](const std::vector<uint8_t>& picture, int x, int y) {
        return std::vector<uint8_t>(&picture[(size_t(y) * W + x) * 4], &picture[(size_t(y) * W + x) * 4 + 4]);
    };
    EXPECT_EQ(pixel(threeD, 400, 470), pixel(gradientOnly, 400, 470));
    EXPECT_EQ(pixel(threeD, 100, 240), pixel(gradientOnly, 100, 240)); // left of x 172
    EXPECT_EQ(threeD[(size_t(27) * W + 172) * 4 + 2], 0); // the picture's first upright row
    EXPECT_EQ(threeD[(size_t(451) * W + 639) * 4 + 2], 47);

    // Translucent quads (reflections) are left out.
    std::vector<uint8_t> untouched(size_t(W) * H * 4, 0);
    renderer.RenderBegin(untouched.data());
    const std::vector<uint8_t> before = untouched;
    renderer.SetCurrentColor(255, 255, 255, 128);
    const RenderBase::TexturedCorners full = {-1, -1, 0, 0, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};
    renderer.DrawRect(full, scene.slot(0).texture.get());
    EXPECT_EQ(untouched, before);
}

TEST(EffectsSoftwareRenderer, DrawsStraightIntoTheFrameBottomRowFirst) {
    const int W = 64, H = 48;
    RenderSoftware renderer;
    renderer.Create(W, H);
    RenderEffect scene;
    scene.Create(&renderer);
    const std::vector<uint8_t> picture = rowColumnPicture(W, H, false);
    scene.SetFrame(0, picture.data(), W, H, 32, false);
    scene.SetFrameState(0, GlEffectAnimation::desktopState(GlEffectAnimation::DesktopFull));
    std::vector<uint8_t> output(size_t(W) * H * 4, 0);
    ASSERT_TRUE(renderer.RenderBegin(output.data()));
    scene.DrawAll();
    EXPECT_TRUE(renderer.RenderEnd());
    bool flip = false;
    EXPECT_TRUE(renderer.GetBuffer(output.data(), flip));
    EXPECT_TRUE(flip);
    // Row 0 of the buffer is the picture's bottom row.
    auto at = [&](int x, int y) { return &output[(size_t(y) * W + x) * 4]; };
    EXPECT_NEAR(at(W / 2, 0)[2], H - 1, 1);
    EXPECT_NEAR(at(W / 2, H - 1)[2], 0, 1);
    EXPECT_NEAR(at(W - 1, H / 2)[1], W - 1, 1);
}

} // namespace
