/*
 * Checks the colour correction stage on two levels: the matrix computed from luma, chroma and
 * angle, and what happens to real frames sent through a started stage. Settings travel as a
 * command through the root, frames go straight into the stage, and a recorder on its output pin
 * keeps what comes out. A correction stays in force until another valid command replaces it, so
 * the order of the set calls within a test matters.
 */
#include "Commanders/ColorCorrectionCommander.h"
#include "StageRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A started stage wired to a recorder. The root is declared first because the stage and the
// recorder are constructed with its address. Events caused by the start are cleared, so a test
// sees only what it provoked.
struct Chain {
    Chain() {
        root.addCommandTarget(&stage);
        stage.ConnectTo(recorder, 0, 0);
        sendCode(stage, CommandPacket::Start);
        recorder.events.clear();
    }
    // Sent through the root rather than to the stage, so it arrives only because the constructor
    // registered the stage as a command target.
    void set(double luma, double chroma, double angle, int standard = 0) {
        ColorCorrectionSettingsCmd command;
        command.lumaFactor = luma;
        command.chromaFactor = chroma;
        command.chromaAngle = angle;
        command.standard = standard;
        root.execCommand(&command);
    }
    // One pixel (blue, green, red) through the stage as a frame of `format`.
    std::vector<int> pixel(VideoFrame::Format format, int b, int g, int r) {
        // Only the first three bytes of the 2x2 frame are set. In a planar format such as YUV12
        // they are simply three luma samples, which is enough to show whether the stage touched
        // them.
        VideoFrame* frame = makeFrame(format, 2, 2);
        frame->data[0] = char(b);
        frame->data[1] = char(g);
        frame->data[2] = char(r);
        stage.ReceivePacket(frame, 0);
        const auto* out = reinterpret_cast<const unsigned char*>(recorder.frames.back()->data);
        return {out[0], out[1], out[2]};
    }
    StageRoot root;
    ColorCorrectionCommander stage{&root};
    StageRecorder recorder{&root};
};

using Rows = std::vector<std::vector<double>>;

// The matrix is addressed as (input, output), so the indices are exchanged here to give one row
// per output channel.
Rows rowsOf(const CMatrix3x3<double>& matrix) {
    Rows rows(3, std::vector<double>(3));
    for (int output = 0; output < 3; ++output)
        for (int input = 0; input < 3; ++input)
            rows[output][input] = matrix.at(input, output);
    return rows;
}

TEST(ColorCorrectionCommander, MatricesOfTheWindowsSettings) {
    struct Case {
        const char* name;
        double luma, chroma, angle;
        Rows rows; // output blue, green, red
        double tolerance;
    };
    const double pi2 = std::numbers::pi / 2;
    // With luma 1.2 the identity gains 0.2 times each weight: 0.2 * 0.114 = 0.0228, 0.2 * 0.587 =
    // 0.1174 and 0.2 * 0.299 = 0.0598. With chroma 0 each output is the plain weighted sum, hence
    // grey.
    const Case cases[] = {
        {"identity", 1, 1, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-12},
        {"luma 1.2",
         1.2,
         1,
         0,
         {{1.0228, 0.1174, 0.0598}, {0.0228, 1.1174, 0.0598}, {0.0228, 0.1174, 1.0598}},
         1e-9},
        {"chroma 0", 1, 0, 0, {{0.114, 0.587, 0.299}, {0.114, 0.587, 0.299}, {0.114, 0.587, 0.299}}, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = rowsOf(ColorCorrectionCommander::CalcColorAdjustment_BGR(
            0.114, 0.587, 0.299, c.luma, c.chroma, c.angle));
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(rows[r][col], c.rows[r][col], c.tolerance) << r << "," << col;
    }
    const Rows turned =
        rowsOf(ColorCorrectionCommander::CalcColorAdjustment_BGR(0.114, 0.587, 0.299, 1, 1, pi2));
    EXPECT_NEAR(turned[2][0], 1, 1e-12); // the new red is the old blue
    EXPECT_NEAR(turned[2][1], 0, 1e-12);
    EXPECT_NEAR(turned[2][2], 0, 1e-12);
}

TEST(ColorCorrectionCommander, FramesTakeTheCorrectionInForce) {
    Chain chain;
    EXPECT_EQ(chain.pixel(VideoFrame::RGB32, 10, 200, 90),
              (std::vector<int>{10, 200, 90})); // before any command

    chain.set(1, 0, 0);
    // 1.14 + 117.4 + 26.91 = 145.45, which rounds to 145.
    const int grey = int(std::floor(0.114 * 10 + 0.587 * 200 + 0.299 * 90 + 0.5));
    EXPECT_EQ(chain.pixel(VideoFrame::RGB32, 10, 200, 90), (std::vector<int>{grey, grey, grey}));
    EXPECT_EQ(chain.pixel(VideoFrame::RGB24, 10, 200, 90), (std::vector<int>{grey, grey, grey}));
    // Only RGB32 and RGB24 are corrected; these two formats come through unchanged although the
    // grey setting is in force.
    EXPECT_EQ(chain.pixel(VideoFrame::BGR32, 10, 200, 90), (std::vector<int>{10, 200, 90}));
    EXPECT_EQ(chain.pixel(VideoFrame::YUV12, 10, 200, 90), (std::vector<int>{10, 200, 90}));

    // An unknown standard and a non-finite value leave the correction as it was.
    chain.set(1, 1, 0, 2);
    // The refused commands carry values that would otherwise bring the colours back, so a pixel
    // that is still grey proves each one was ignored as a whole.
    chain.set(std::numeric_limits<double>::quiet_NaN(), 1, 0);
    chain.set(1, 1, std::numeric_limits<double>::infinity());
    EXPECT_EQ(chain.pixel(VideoFrame::RGB32, 10, 200, 90), (std::vector<int>{grey, grey, grey}));

    // Switched off in the window: the identity, bit-exact for every value.
    chain.set(1, 1, 0);
    VideoFrame* frame = makeFrame(VideoFrame::RGB32, 64, 4);
    for (unsigned i = 0; i < frame->length; ++i)
        frame->data[i] = char(i);
    chain.stage.ReceivePacket(frame, 0);
    const VideoFrame& out = *chain.recorder.frames.back();
    // The comparison runs over the full length, so the fourth byte of each pixel has to survive as
    // well.
    for (unsigned i = 0; i < out.length; ++i)
        ASSERT_EQ(static_cast<unsigned char>(out.data[i]), i & 0xff) << i;
}

TEST(ColorCorrectionCommander, DropsWhatItMustNotRead) {
    Chain chain;
    chain.set(1, 0, 0);
    VideoFrame* shortFrame = makeFrame(VideoFrame::RGB32, 16, 16);
    // A single missing byte is enough for the frame to be dropped instead of read past its end.
    shortFrame->length -= 1;
    chain.stage.ReceivePacket(shortFrame, 0);
    VideoFrame* narrowRows = makeFrame(VideoFrame::RGB24, 16, 16);
    // 47 bytes, where 16 pixels of three bytes need 48.
    narrowRows->bytesPerLine = 16 * 3 - 1;
    chain.stage.ReceivePacket(narrowRows, 0);
    EXPECT_TRUE(chain.recorder.frames.empty());

    // A second stage that never gets a start command, linked to the same recorder, which must stay
    // empty.
    ColorCorrectionCommander idle(&chain.root);
    idle.ConnectTo(chain.recorder, 0, 0);
    idle.ReceivePacket(makeFrame(VideoFrame::RGB32, 4, 4), 0); // before the start
    EXPECT_TRUE(chain.recorder.frames.empty());
}

} // namespace
