/*
 * Exercises the colourspace converter stage, whose behaviour depends on the pin a frame enters by.
 * Pin 1 is the head, which turns captures into RGB32, halves large ones and merges stereo pictures
 * into anaglyphs; pin 0 is the tail, which makes YUV12 for the encoder; pin 2 passes its frame on.
 * Packets leave by the pin they came in on, which the recorder notes. Picture size and codec are
 * settings written before the start command, so each combination needs a new chain. Log lines are
 * counted too, because some of them are limited to one per broadcast or per stretch of time.
 */
#include "Commanders/ColorspaceConverterCommander.h"
#include "Control/AudioFrame.h"
#include "StageRig.h"

#include <gtest/gtest.h>

namespace {

// A started converter with its three pins wired one to one to a recorder. The settings go into the
// current level before the start command, and the pins and events recorded during the start are
// cleared, so later checks see only the test's own packets. The log comes first among the members,
// so it is already there when the stage is built and outlives it.
struct Converter {
    explicit Converter(int pictureWidth = 1280, int pictureHeight = 720, int codec = 200) {
        const int level = root.all().GetCurrentSettingsLevel();
        root.setGeneral(level, "widget_width", std::to_string(pictureWidth));
        root.setGeneral(level, "widget_height", std::to_string(pictureHeight));
        root.setGeneral(level, "rtmp_video_codec", std::to_string(codec));
        root.addCommandTarget(&stage);
        stage.ConnectTo(recorder, 0, 0);
        stage.ConnectTo(recorder, 1, 1);
        stage.ConnectTo(recorder, 2, 2);
        sendCode(stage, CommandPacket::Start, 1);
        recorder.events.clear();
        recorder.pins.clear();
    }
    VideoFrame& only() {
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(recorder.frames.size(), 1u);
        return *recorder.frames.back();
    }
    StageLog log;
    StageRoot root;
    ColorspaceConverterCommander stage{&root};
    StageRecorder recorder{&root};
};

TEST(ColorspaceConverterCommander, HeadMakesRgb32AndHalvesLargeCaptures) {
    // Halving needs a format that allows it, even dimensions, a known picture size and a half that
    // still covers the picture. 1920x1080 halves to 960x540, enough for 640x360 but too small for
    // 1280x720, so the second case keeps its size.
    struct Case {
        const char* name;
        VideoFrame::Format format;
        int width, height, pictureWidth, pictureHeight;
        int outWidth, outHeight;
    } cases[] = {
        {"HDYC 1080p for a 640x360 picture is halved", VideoFrame::HDYC, 1920, 1080, 640, 360, 960, 540},
        {"HDYC 1080p for a 720p picture keeps its size", VideoFrame::HDYC, 1920, 1080, 1280, 720, 1920, 1080},
        {"UYVY 1366x768 for 320x240 is halved", VideoFrame::UYVY, 1366, 768, 320, 240, 683, 384},
        {"UYVY of odd width is not halved", VideoFrame::UYVY, 1365, 768, 320, 240, 1365, 768},
        {"no picture size, no halving", VideoFrame::UYVY, 1920, 1080, 0, 0, 1920, 1080},
        {"YUVS422 is never halved", VideoFrame::YUVS422, 1920, 1080, 320, 240, 1920, 1080},
        {"V210", VideoFrame::V210, 1280, 720, 320, 240, 1280, 720},
        {"YUV12", VideoFrame::YUV12, 640, 360, 320, 180, 640, 360},
        {"BGR32", VideoFrame::BGR32, 64, 8, 640, 360, 64, 8},
        {"ARGB32", VideoFrame::ARGB32, 64, 8, 640, 360, 64, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Converter chain(c.pictureWidth, c.pictureHeight);
        VideoFrame* frame = makeFrame(c.format, c.width, c.height, 40);
        if (c.format == VideoFrame::V210 || c.format == VideoFrame::ARGB32) {
            // Rows of 16 bytes per 6 pixels; ARGB32 has no bit count in the stages' table.
            frame->bytesPerLine = c.format == VideoFrame::V210 ? (c.width + 5) / 6 * 16 : c.width * 4;
            // The buffer is allocated anew to fit the row size just set. For V210 at 1280 pixels
            // that is (1280 + 5) / 6 = 214 groups of 16 bytes, 3424 bytes per row.
            frame->allocate(unsigned(frame->bytesPerLine * c.height), nullptr);
        }
        // Flip flag, profile and time are given recognisable values, because the converted picture
        // must carry them over from its source.
        frame->flipped = true;
        frame->profileId = 3;
        chain.stage.ReceivePacket(frame, 1);
        ASSERT_EQ(chain.recorder.pins, std::vector<int>{1});
        const VideoFrame& out = chain.only();
        EXPECT_EQ(out.format, VideoFrame::RGB32);
        EXPECT_EQ(out.width, c.outWidth);
        EXPECT_EQ(out.height, c.outHeight);
        EXPECT_EQ(out.bytesPerLine, c.outWidth * 4);
        // The buffer is 16 bytes longer than the pixels: 960 * 540 * 4 + 16 = 2073616 for the
        // first case.
        EXPECT_EQ(out.length, unsigned(c.outWidth * c.outHeight * 4 + 16));
        EXPECT_TRUE(out.flipped);
        EXPECT_EQ(out.profileId, 3);
        EXPECT_EQ(out.time, 40);
    }
}

TEST(ColorspaceConverterCommander, GreyUyvyBecomesGreyRgb) {
    Converter chain(320, 240);
    // One fill byte serves luma and chroma alike. The expected grey is (128 - 16) * 255 / 219 =
    // 130.4, and the tolerance of 2 leaves room for integer rounding.
    VideoFrame* frame = makeFrame(VideoFrame::UYVY, 640, 480, 0, 0x80); // U = V = 128, Y = 128
    chain.stage.ReceivePacket(frame, 1);
    const auto* pixel = reinterpret_cast<const uint8_t*>(chain.only().data);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(pixel[channel], 130, 2) << channel; // (128 - 16) * 255 / 219
}

TEST(ColorspaceConverterCommander, StereoFramesBecomeAnaglyphs) {
    // Side by side halves the width and over-under halves the height, so only the dimension being
    // split has to be even. An odd one is passed at full size with a log line, while a single
    // picture is not checked at all. The row size follows the new width: 640 * 3 = 1920 for
    // 24-bit, 640 * 4 = 2560 for 32-bit.
    struct Case {
        const char* name;
        VideoFrame::Format format;
        ChannelsPacking orientation;
        int width, height;
        int outWidth, outHeight, outBytesPerLine;
        int oddLines;
    } cases[] = {
        {"side by side", VideoFrame::RGB32, ChannelsPacking::SideBySide, 1280, 720, 640, 720, 2560, 0},
        {"side by side swapped, 24-bit", VideoFrame::RGB24, ChannelsPacking::SideBySideSwapped, 1280, 720,
         640, 720, 1920, 0},
        {"over-under", VideoFrame::RGB32, ChannelsPacking::StackedPair, 1280, 720, 1280, 360, 5120, 0},
        {"over-under swapped", VideoFrame::RGB32, ChannelsPacking::StackedPairSwapped, 1280, 720, 1280, 360,
         5120, 0},
        {"side by side of odd width passes", VideoFrame::RGB32, ChannelsPacking::SideBySide, 1281, 720, 1281,
         720, 5124, 1},
        {"over-under of odd height passes", VideoFrame::RGB32, ChannelsPacking::StackedPair, 1280, 721, 1280,
         721, 5120, 1},
        {"odd height side by side is fine", VideoFrame::RGB32, ChannelsPacking::SideBySide, 1280, 721, 640,
         721, 2560, 0},
        {"single picture", VideoFrame::RGB32, ChannelsPacking::Single, 1281, 721, 1281, 721, 5124, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Converter chain;
        // The frame is sent twice so that a log line written per frame would be counted as two.
        for (int repeat = 0; repeat < 2; ++repeat) {
            VideoFrame* frame = makeFrame(c.format, c.width, c.height);
            frame->packing = c.orientation;
            chain.stage.ReceivePacket(frame, 1);
        }
        ASSERT_EQ(chain.recorder.frames.size(), 2u);
        const VideoFrame& out = *chain.recorder.frames.back();
        EXPECT_EQ(out.width, c.outWidth);
        EXPECT_EQ(out.height, c.outHeight);
        EXPECT_EQ(out.bytesPerLine, c.outBytesPerLine);
        // One line per broadcast, not per frame.
        EXPECT_EQ(chain.log.count("has an odd size, passed unchanged"), c.oddLines);
    }
}

TEST(ColorspaceConverterCommander, SwappedOrientationsTakeTheOtherHalfAsTheLeftView) {
    // A random stereo frame as side by side and over-under, and the same views exchanged: the
    // swapped orientation of one must give the plain orientation's anaglyph of the other.
    auto frame = [](bool sideBySide, bool exchanged, bool swapped) {
        // An 8x4 picture holds two 4x4 views side by side or two 8x2 views over-under. It is
        // converted in place, and the returned pointer takes ownership.
        auto* f = makeFrame(VideoFrame::RGB32, 8, 4, 0, 0);
        auto* bytes = reinterpret_cast<uint8_t*>(f->data);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < 4; ++c) {
                    // The view a pixel belongs to and its place in that view.
                    const bool second = sideBySide ? x >= 4 : y >= 2;
                    const int vx = sideBySide ? x % 4 : x, vy = sideBySide ? y : y % 2;
                    // Exchanging moves a view to the other half without altering its pixels. Side
                    // by side at x = 5, y = 2, channel 0, the exchanged frame holds view 0, vx =
                    // 1, vy = 2, so 31 + 106 = 137, the same value the plain frame has at x = 1.
                    const int view = second != exchanged ? 1 : 0;
                    bytes[y * 32 + x * 4 + c] = uint8_t((view * 97 + vx * 31 + vy * 53 + c * 17) % 256);
                }
        f->packing = sideBySide
                         ? (swapped ? ChannelsPacking::SideBySideSwapped : ChannelsPacking::SideBySide)
                         : (swapped ? ChannelsPacking::StackedPairSwapped : ChannelsPacking::StackedPair);
        EXPECT_EQ(ColorspaceConverterCommander::ConvertFrameToAnaglyph(*f),
                  ColorspaceConverterCommander::AnaglyphResult::Converted);
        return std::unique_ptr<VideoFrame>(f);
    };
    for (bool sideBySide : {true, false}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "over-under");
        const auto plain = frame(sideBySide, false, false);
        const auto swapped = frame(sideBySide, true, true);
        // Exchanged views under the plain orientation. This must give a different picture,
        // otherwise the equality check would also pass for a converter that ignores the swap.
        const auto wrong = frame(sideBySide, true, false);
        const int rows = plain->height, rowBytes = plain->width * 4;
        ASSERT_EQ(swapped->width, plain->width);
        ASSERT_EQ(swapped->height, plain->height);
        // Equality has to hold for every compared byte, while a single differing byte is enough
        // for the second flag.
        bool sameAsPlain = true, wrongDiffers = false;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < rowBytes; ++x) {
                if (x % 4 == 3)
                    continue; // the pad byte is neither read nor written
                const auto at = [&](const VideoFrame& f) {
                    // Each frame is addressed with its own row size, so the comparison does not
                    // depend on equal padding.
                    return reinterpret_cast<const uint8_t*>(f.data)[y * f.bytesPerLine + x];
                };
                sameAsPlain &= at(*swapped) == at(*plain);
                wrongDiffers |= at(*wrong) != at(*plain);
            }
        EXPECT_TRUE(sameAsPlain);
        EXPECT_TRUE(wrongDiffers);
    }
}

TEST(ColorspaceConverterCommander, TailMakesYuv12) {
    // Frames enter by pin 0. With codec 200 the RGB formats are converted, YUV12 is already right,
    // and BGR32 is passed on after a complaint; with codec 207 nothing is converted and nothing is
    // logged.
    struct Case {
        const char* name;
        int codec;
        VideoFrame::Format format;
        bool converted;
        int cantConvertLines;
    } cases[] = {
        {"RGB24 to YUV12", 200, VideoFrame::RGB24, true, 0},
        {"RGB32 to YUV12", 200, VideoFrame::RGB32, true, 0},
        {"YUV12 passes", 200, VideoFrame::YUV12, false, 0},
        {"BGR32 passes after the line", 200, VideoFrame::BGR32, false, 1},
        {"codec 207 passes BGR32 silently", 207, VideoFrame::BGR32, false, 0},
        {"codec 207 passes RGB32 unconverted", 207, VideoFrame::RGB32, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Converter chain(640, 360, c.codec);
        VideoFrame* frame = makeFrame(c.format, 640, 360, 80);
        frame->profileId = 2;
        // Set explicitly, so the check on the output shows that the flag is copied to the new
        // frame.
        frame->unscaled = false;
        chain.stage.ReceivePacket(frame, 0);
        ASSERT_EQ(chain.recorder.pins, std::vector<int>{0});
        const VideoFrame& out = chain.only();
        if (c.converted) {
            // Converting produces a new frame, whereas passing on forwards the very same object;
            // comparing addresses tells the two apart.
            EXPECT_NE(&out, frame);
            EXPECT_EQ(out.format, VideoFrame::YUV12);
            // 640 * 360 luma bytes plus two quarter-size chroma planes: 230400 + 2 * 57600 =
            // 345600.
            EXPECT_EQ(out.length, 345600u);
            EXPECT_EQ(out.bytesPerLine, 640);
            EXPECT_EQ(out.profileId, 2);
            EXPECT_FALSE(out.unscaled);
            EXPECT_EQ(out.time, 80);
            // Mid grey stays mid grey, without colour.
            const auto* yuv = reinterpret_cast<const uint8_t*>(out.data);
            // Grey 128 in video range is 16 + 128 * 219 / 255 = 125.9.
            EXPECT_NEAR(yuv[0], 126, 2);
            // The chroma planes follow the luma directly, at offsets 230400 and 288000; 128 in
            // both means no colour.
            EXPECT_NEAR(yuv[640 * 360], 128, 1);
            EXPECT_NEAR(yuv[640 * 360 * 5 / 4], 128, 1);
        } else {
            EXPECT_EQ(&out, frame);
        }
        EXPECT_EQ(
            chain.log.count("ColorspaceConverterCommander::ReceivePacket Cant convert BGR32(4) to YUV12"),
            c.cantConvertLines);
    }
}

TEST(ColorspaceConverterCommander, TailWritesFlippedSourcesTopDown) {
    Converter chain(2, 2);
    VideoFrame* frame = makeFrame(VideoFrame::RGB32, 2, 2, 0, 0);
    // A row is 2 * 4 = 8 bytes, so this fills the second stored row.
    std::memset(frame->data + 8, 0xff, 8); // bottom row white
    frame->flipped = true;                 // stored bottom-up: the white row is the top one
    chain.stage.ReceivePacket(frame, 0);
    const VideoFrame& out = chain.only();
    const auto* y = reinterpret_cast<const uint8_t*>(out.data);
    EXPECT_GT(y[0], 200);
    // Luma rows are two bytes wide, so index 2 is the first pixel of the second row. The white row
    // has moved to the top and the flip flag is cleared to match; leaving it set would turn the
    // picture over again downstream.
    EXPECT_LT(y[2], 40);
    EXPECT_FALSE(out.flipped);
}

TEST(ColorspaceConverterCommander, PacketsThatAreNotPicturesAndBadFrames) {
    Converter chain(640, 360);
    chain.stage.ReceivePacket(new AudioFrame(), 1);
    chain.stage.ReceivePacket(Packet::createSyncPacket(5, nullptr), 0);
    // Built as RGB32 to get a valid buffer and then relabelled, since only the format decides that
    // the head cannot convert it.
    VideoFrame* encoded = makeFrame(VideoFrame::RGB32, 4, 4);
    encoded->format = VideoFrame::H264VSOFTS;
    chain.stage.ReceivePacket(encoded, 1);
    chain.stage.ReceivePacket(makeFrame(VideoFrame::RGB32, 4, 4), 2);
    // All four packets come out, in order and by their own pins: what cannot be converted is
    // passed on rather than lost.
    EXPECT_EQ(chain.recorder.pins, (std::vector<int>{1, 0, 1, 2}));
    EXPECT_EQ(chain.log.count("ColorspaceConverterCommander::ReceivePacket Cant process not video frame"), 1);
    EXPECT_EQ(chain.log.count("no conversion of H264VSOFTS(15) frames to RGB, passed on"), 1);

    // Frames whose buffer is smaller than their geometry claims. Unlike the packets above, these
    // must be dropped, because converting them would read beyond the data. In the second case 360
    // rows of 2000 bytes need 720000 bytes, but the packed buffer has 640 * 2 * 360 = 460800.
    struct Short {
        const char* name;
        VideoFrame::Format format;
        int pin;
        int bytesPerLine; // 0: the packed row
        int missing;      // bytes taken off the buffer
    } shorts[] = {
        {"UYVY one byte short", VideoFrame::UYVY, 1, 0, 1},
        {"UYVY rows longer than the buffer holds", VideoFrame::UYVY, 1, 2000, 0},
        {"RGB32 at the head one byte short", VideoFrame::RGB32, 1, 0, 1},
        {"YUV12 chroma cut", VideoFrame::YUV12, 1, 0, 1},
        {"RGB24 at the tail one byte short", VideoFrame::RGB24, 0, 0, 1},
    };
    int logged = 0;
    for (const Short& s : shorts) {
        SCOPED_TRACE(s.name);
        // Stage and log are new for each case, yet the rate limit carries over from one to the
        // next, so the lines are summed over the whole loop instead of checked per case.
        Converter bad(320, 180);
        VideoFrame* frame = makeFrame(s.format, 640, 360);
        if (s.bytesPerLine)
            frame->bytesPerLine = s.bytesPerLine;
        frame->length -= s.missing;
        bad.stage.ReceivePacket(frame, s.pin);
        EXPECT_TRUE(bad.recorder.frames.empty());
        logged += bad.log.count("bytes: dropped");
    }
    // The line is rate-limited: the first drop is logged, the rest of that second counted. A loaded
    // machine may take more than a second over the five, so another line may come, never one each.
    EXPECT_GE(logged, 1);
    EXPECT_LT(logged, static_cast<int>(std::size(shorts)));
}

// The chain is put together by hand because Converter sends the start command in its constructor.
// Without it the frame must be refused with one log line and nothing may reach the recorder.
TEST(ColorspaceConverterCommander, NothingPassesBeforeTheStart) {
    StageLog log;
    StageRoot root;
    ColorspaceConverterCommander stage(&root);
    StageRecorder recorder(&root);
    stage.ConnectTo(recorder, 1, 1);
    stage.ReceivePacket(makeFrame(VideoFrame::UYVY, 64, 64), 1);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(
        log.count(
            "ColorspaceConverterCommander::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)"),
        1);
}

} // namespace
