// Writes pictures for people to look at into <build>/pictures/: a 1080p test picture scaled by
// every kernel, an anaglyph of a synthetic stereo pair and a page of direct drawing. The checks
// here are light; the pictures are the point.
#include "ImageProcessing/Anaglyph.h"
#include "ImageProcessing/DirectDraw.h"
#include "ImageProcessing/ImageResize.h"

#include "PngWriter.h"
#include "TestPictures.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string picturesDir() {
    // Creating a directory that already exists is no error, so every test can call this in any
    // order.
    const std::string dir = std::string(OSTRIVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

// Zone plate on the left (aliasing shows at once), colour bars and ramps on the right, labels.
TestPicture makeTestPicture(int w, int h) {
    TestPicture p(h, 4 * w, 4 * w, 0);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = p.row(y);
        for (int x = 0; x < w; ++x) {
            uint8_t* px = row + 4 * x;
            if (x < w / 2) {
                // The rings are centred in the left half. The phase grows with the squared
                // distance, so they get narrower outwards: 480 pixels from the centre it advances
                // 2 x 480 x 0.0009 = 0.86 radians per pixel, about 7 pixels a ring.
                const double dx = x - w / 4.0, dy = y - h / 2.0;
                const uint8_t v =
                    static_cast<uint8_t>(127.5 + 127.5 * std::cos((dx * dx + dy * dy) * 0.0009));
                px[0] = px[1] = px[2] = v;
            } else if (y < h / 2) {
                static const uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                                   {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
                // The integer division spreads eight equal bars over the right half: at w = 1920
                // each is 120 columns wide, and the last offset, 959, gives 7672 / 960 = 7, still
                // inside the table. Entries are in B, G, R order, so {0, 255, 255} is yellow.
                const uint8_t* c = bars[(x - w / 2) * 8 / (w / 2)];
                px[0] = c[0], px[1] = c[1], px[2] = c[2];
            } else {
                // Dividing by one less than the width lets the ramp reach full value in the last
                // column: 959 * 255 / 959 = 255.
                const int t = (x - w / 2) * 255 / (w / 2 - 1);
                // Four bands of equal height, from the top: blue, green, red and grey. At h = 1080
                // each is 135 rows high.
                const int band = (y - h / 2) * 4 / (h / 2);
                px[0] = static_cast<uint8_t>(band == 0 || band == 3 ? t : 0);
                px[1] = static_cast<uint8_t>(band == 1 || band == 3 ? t : 0);
                px[2] = static_cast<uint8_t>(band == 2 || band == 3 ? t : 0);
            }
            px[3] = 255;
        }
    }
    for (int i = 0; i < 3; ++i) {
        DrawTextDirect(p.data(), w, h, 4, "Ostrivane 1920x1080 test picture: AaBbGg 0123456789", -1, 40,
                       40 + 20 * i, 0xFF000000u, 0xFFFFFFFFu, 1);
    }
    return p;
}

TEST(ReviewPictures, TestPictureScaledByEveryKernel) {
    const int w = 1920, h = 1080;
    const TestPicture src = makeTestPicture(w, h);
    const std::string dir = picturesDir();
    ASSERT_TRUE(WritePng(dir + "/scale_source_1080p.png", src.data(), w, h, src.stride));
    struct Kernel {
        const char* name;
        ResizeKernel fn;
    } kernels[] = {
        {"nearest", ResizeNearest_32},
        {"bilinear_plain", ResizeBiline_32},
        {"bilinear_sse2", ResizeBiline_32_sse2},
        {"area2x_plain", ResizeBicube_32_2x},
        {"area2x_sse2", ResizeBicube_32_2x_sse2},
        {"area2x_mmx", ResizeBicube_32_2x_mmx},
        {"area3x_plain", ResizeBicube_32_3x},
        {"area3x_sse2", ResizeBicube_32_3x_sse2},
        {"area3x_mmx", ResizeBicube_32_3x_mmx},
    };
    // The source shrinks by 1.5 and by 3, so each kernel is seen at a fractional and at a whole
    // ratio.
    for (auto [dw, dh] : {std::pair{1280, 720}, std::pair{640, 360}}) {
        for (const Kernel& k : kernels) {
            // The target starts white, so pixels a kernel fails to write stand out in the dark
            // parts of the picture.
            TestPicture dst(dh, 4 * dw, 4 * dw, 255);
            k.fn(src.data(), w, h, src.stride, 0, 0, w, h, dst.data(), dw, dh, dst.stride);
            const std::string name = dir + "/scale_" + std::to_string(dh) + "p_" + k.name + ".png";
            ASSERT_TRUE(WritePng(name, dst.data(), dw, dh, dst.stride)) << name;
            // The white bar stays white-ish, the black bar black-ish, whatever the kernel.
            EXPECT_GT(dst.row(dh / 8)[4 * (dw / 2 + dw / 32)], 240) << name;
            // Both samples sit in the middle of a bar, where a filter has no other colour within
            // reach. At dw = 1280 the bars are 80 wide and the columns are 680 and 1240; row 90
            // matches source row 135, below the labels. Only the blue byte is compared.
            EXPECT_LT(dst.row(dh / 8)[4 * (dw - dw / 32)], 10) << name;
        }
    }
}

// A checkerboard room with a ball floating in front: the ball is shifted between the eyes.
TestPicture stereoView(int w, int h, int disparity) {
    TestPicture p(h, 4 * w, 4 * w, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.row(y) + 4 * x;
            // The 40-pixel squares do not depend on the disparity, so the room is the same in both
            // views and only the ball gains depth.
            const bool light = ((x / 40) + (y / 40)) % 2 == 0;
            px[0] = light ? 200 : 90, px[1] = light ? 190 : 80, px[2] = light ? 170 : 60;
            const double dx = x - (w / 2.0 + disparity), dy = y - h / 2.0;
            if (dx * dx + dy * dy < 120.0 * 120.0) {
                // Lit from the upper left. Inside the radius of 120, -dx - dy stays within about
                // 170 either way, so the shade runs from 0.10 to 1.00 and the ball never turns
                // fully black.
                const double shade = 0.55 + 0.45 * (-dx - dy) / 170.0;
                px[0] = static_cast<uint8_t>(std::clamp(60 * shade, 0.0, 255.0));
                px[1] = static_cast<uint8_t>(std::clamp(160 * shade, 0.0, 255.0));
                px[2] = static_cast<uint8_t>(std::clamp(250 * shade, 0.0, 255.0));
            }
            px[3] = 255;
        }
    }
    return p;
}

TEST(ReviewPictures, AnaglyphOfAStereoPair) {
    const int w = 960, h = 540;
    // The ball's centre is at x = 504 for the left eye and 456 for the right. Being further right
    // in the left view is what brings it in front of the room.
    const TestPicture left = stereoView(w, h, 24), right = stereoView(w, h, -24);
    TestPicture out(h, 4 * w, 4 * w, 255);
    AnaglyphFrom2Bgr(out.data(), 1, out.stride, left.data(), 1, left.stride, right.data(), 1, right.stride, w,
                     h);
    const std::string dir = picturesDir();
    ASSERT_TRUE(WritePng(dir + "/anaglyph_left.png", left.data(), w, h, left.stride));
    ASSERT_TRUE(WritePng(dir + "/anaglyph_right.png", right.data(), w, h, right.stride));
    ASSERT_TRUE(WritePng(dir + "/anaglyph.png", out.data(), w, h, out.stride));
    // Left of the ball only the left eye sees it: the red channel carries the ball's colour there.
    const uint8_t* onlyLeft = out.row(h / 2) + 4 * (w / 2 + 24 - 130);
    // This point is in the light corner square of both views, well clear of the ball.
    const uint8_t* neither = out.row(20) + 4 * 20;
    EXPECT_NE(onlyLeft[2], neither[2]);
}

TEST(ReviewPictures, DirectDrawing) {
    const int w = 640, h = 360;
    TestPicture page(h, 4 * w, 4 * w, 0);
    // Covers the whole page, so every later shape is drawn over an opaque background.
    DrawImageFillColorRect32(page.data(), w, h, page.stride, 0, 0, w, h, 40, 44, 52, 255);
    DrawImageFillColorRect32(page.data(), w, h, page.stride, 20, 20, 200, 120, 200, 60, 40, 255);
    DrawImageFillColorRect32(page.data(), w, h, page.stride, -30, 300, 100, 100, 60, 200, 90, 255); // clipped
    DrawImageColorRect(page.data(), w, h, page.stride, 1, 120, 70, 200, 120, 40, 120, 255, 128);    // blended
    // Sixteen spokes, 22.5 degrees apart, cover flat, upright, shallow and steep lines in both
    // directions. With a length of 140 around (470, 180) they stay inside the page.
    for (int i = 0; i < 16; ++i) {
        const double a = i * 3.14159265 / 8;
        DrawImageLine32(page.data(), w, h, 470, 180, 470 + static_cast<int>(140 * std::cos(a)),
                        180 + static_cast<int>(140 * std::sin(a)), 0xFFFFE040u);
    }
    const char* lines[] = {"Direct drawing: text, lines and rectangles",
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789",
                           "abcdefghijklmnopqrstuvwxyz !?#%&*()[]{}<>"};
    for (int i = 0; i < 3; ++i) {
        DrawTextDirect(page.data(), w, h, 4, lines[i], -1, 20, 170 + 20 * i, 0xFFFFFFFFu, 0x00000000u, 1);
    }
    // Each letter is one byte, written as an escape so that the text does not depend on the
    // encoding of the source file. The closing 0 is needed because an array built from single
    // characters gets no terminator of its own.
    const char cyrillic[] = {'\xCF', '\xF0', '\xE8', '\xE2', '\xE5', '\xF2',
                             ',',    ' ',    '\xEC', '\xE8', '\xF0', 0};
    DrawTextDirect(page.data(), w, h, 4, cyrillic, -1, 20, 240, 0xFF40FFFFu, 0x80000000u, 1);
    DrawTextDirect(page.data(), w, h, 4, "clipped at the right edge of the picture", -1, 400, 330,
                   0xFFFFFFFFu, 0xFF0000C0u, 1);
    // A small translucent badge blitted with its own alpha.
    TestPicture badge(40, 4 * 80, 4 * 80, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            uint8_t* p = badge.row(y) + 4 * x;
            // Alpha rises from 0 at the left edge to 79 * 3 = 237 at the right, so the white badge
            // fades in and the product never overflows the byte.
            p[0] = 255, p[1] = 255, p[2] = 255, p[3] = static_cast<uint8_t>(x * 3);
        }
    DrawImage_32_32(page.data(), w, h, page.stride, badge.data(), 80, 40, badge.stride, 540, 20);
    ASSERT_TRUE(WritePng(picturesDir() + "/direct_drawing.png", page.data(), w, h, page.stride));
}

} // namespace
