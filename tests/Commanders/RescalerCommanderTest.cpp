/*
 * Checks how pictures are cut and scaled to the level's picture size: first the crop arithmetic
 * alone, through the static cropRectangle, then whole frames sent through a started stage. The
 * Rescaler struct writes the settings, starts the stage and records what comes out. Test pictures
 * are flat fields or grey between a black and a white band, so a few probed pixels show which
 * source rows survived. Desktop frames are fitted between black bands, while camera frames are
 * cropped or stretched.
 */
#include "Commanders/RescalerCommander.h"
#include "StageRig.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using Rect = RescalerCommander::Rect;
using Crop = RescalerCommander::Crop;

// A started stage with its own root, log and recorder. The settings have to be written before the
// Start packet, because that is when the stage reads them; a later change to the root's values
// would not show.
struct Rescaler {
    Rescaler(int pictureWidth, int pictureHeight, Crop crop = {}) {
        const int level = root.all().GetCurrentSettingsLevel();
        root.setGeneral(level, "widget_width", std::to_string(pictureWidth));
        root.setGeneral(level, "widget_height", std::to_string(pictureHeight));
        root.setGlobal("cropping_top", std::to_string(crop.top));
        root.setGlobal("cropping_right", std::to_string(crop.right));
        root.setGlobal("cropping_left", std::to_string(crop.left));
        root.setGlobal("cropping_bottom", std::to_string(crop.bottom));
        root.setGlobal("camera_auto_crop", crop.automatic ? "true" : "false");
        root.addCommandTarget(&stage);
        stage.ConnectTo(recorder, 0, 0);
        stage.initialize();
        sendCode(stage, CommandPacket::Start);
        // Drops what the start itself produced, so the events hold only what a test causes.
        recorder.events.clear();
    }
    // For frames that are expected to come out: it returns the newest one recorded, which is the
    // very object sent when the stage passes it unscaled. Tests that expect a drop call
    // ReceivePacket directly.
    VideoFrame& send(VideoFrame* frame) {
        stage.ReceivePacket(frame, 0);
        EXPECT_FALSE(recorder.frames.empty());
        return *recorder.frames.back();
    }
    StageLog log;
    StageRoot root;
    RescalerCommander stage{&root};
    StageRecorder recorder{&root};
};

VideoFrame* cameraFrame(int width, int height, VideoFrame::Format format = VideoFrame::RGB32) {
    VideoFrame* frame = makeFrame(format, width, height);
    frame->sourceKind = VideoFrame::DeviceSource;
    return frame;
}

// Rows above `top` black, rows from `bottom` on white, grey between.
VideoFrame* bandedCameraFrame(int width, int height, int top, int bottom) {
    VideoFrame* frame = cameraFrame(width, height);
    // Whole lines are filled, so all four bytes of a pixel hold the same value.
    for (int row = 0; row < height; ++row)
        std::memset(frame->data + int64_t(row) * frame->bytesPerLine,
                    row < top       ? 0
                    : row >= bottom ? 0xff
                                    : 0x80,
                    frame->bytesPerLine);
    return frame;
}

// The scalers round in fixed point: a flat field may come out a step or two lower.
int pixelAt(const VideoFrame& frame, int x, int y) {
    // Reads the first of the pixel's four bytes, which is enough for grey. The cast to unsigned
    // keeps values such as 0xc0 from turning negative where char is signed.
    return reinterpret_cast<const uint8_t*>(frame.data)[int64_t(y) * frame.bytesPerLine + x * 4];
}

TEST(RescalerCommander, CropRectangles) {
    const double wide = 16.0 / 9.0;
    const struct Case {
        const char* name;
        int width, height;
        // Generated frames ignore the four crop values but still take the automatic crop, as the
        // two cases with true show.
        bool generated;
        // The values stand in the order top, right, left, bottom, automatic. {5, 20, 10, 15} on
        // 640x480 leaves 640 - 10 - 20 = 610 columns and 480 - 5 - 15 = 460 rows, starting at
        // column 10, row 5.
        Crop crop;
        // The automatic crop cuts what the crop values left over to this shape, centred; 0 turns
        // it off. With left at 600, 40 columns remain, 40 / (16/9) = 22.5 is cut to 22 rows, and
        // the top is (480 - 22) / 2 = 229.
        double aspect;
        // Left, top, width, height. Sizes round down: 800 rows at 4:3 give 1066 columns, starting
        // at (1920 - 1066) / 2 = 427.
        Rect rect;
    } cases[] = {
        {"no crop", 640, 480, false, {}, wide, {0, 0, 640, 480}},
        {"automatic crop of a 4:3 frame to 16:9",
         640,
         480,
         false,
         {0, 0, 0, 0, true},
         wide,
         {0, 60, 640, 360}},
        {"automatic crop of a wide frame to 4:3",
         1920,
         800,
         false,
         {0, 0, 0, 0, true},
         4.0 / 3.0,
         {427, 0, 1066, 800}},
        {"crop values", 640, 480, false, {5, 20, 10, 15, false}, wide, {10, 5, 610, 460}},
        {"a generated frame ignores the crop values",
         640,
         480,
         true,
         {5, 20, 10, 15, false},
         wide,
         {0, 0, 640, 480}},
        {"but takes the automatic crop", 640, 480, true, {5, 20, 10, 15, true}, wide, {0, 60, 640, 360}},
        {"left and right meet: the size ends at the edge",
         640,
         480,
         false,
         {0, 400, 400, 0, false},
         wide,
         {400, 0, 240, 480}},
        {"left beyond the frame", 640, 480, false, {0, 0, 700, 0, false}, wide, {0, 0, 640, 480}},
        {"top on the last row", 640, 480, false, {479, 0, 0, 0, false}, wide, {0, 479, 640, 1}},
        {"nothing left between the crops: one column",
         640,
         480,
         false,
         {0, 1, 639, 0, false},
         wide,
         {639, 0, 1, 480}},
        {"largest values",
         640,
         480,
         false,
         {INT_MAX, INT_MAX, INT_MAX, INT_MAX, true},
         wide,
         {0, 0, 640, 480}},
        {"automatic crop of a narrow remainder",
         640,
         480,
         false,
         {0, 0, 600, 0, true},
         wide,
         {600, 229, 40, 22}},
        {"automatic crop without a target shape", 640, 480, false, {0, 0, 0, 0, true}, 0, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = RescalerCommander::cropRectangle(c.width, c.height, c.generated, c.crop, c.aspect);
        EXPECT_EQ(r, c.rect) << r.left << "," << r.top << " " << r.width << "x" << r.height;
        // Whatever the crop values, the rectangle keeps at least one column and stays inside the
        // frame, so scaling from it cannot read past the picture.
        EXPECT_GE(r.width, 1);
        EXPECT_LE(r.left + r.width, c.width);
        EXPECT_LE(r.top + r.height, c.height);
    }
}

TEST(RescalerCommander, FittingDesktopFrames) {
    Rescaler same(640, 360);
    VideoFrame* fits = makeFrame(VideoFrame::RGB32, 640, 360);
    fits->sourceKind = VideoFrame::DesktopSource;
    // Compares addresses: a desktop frame that already has the picture's size is handed on without
    // a copy.
    EXPECT_EQ(&same.send(fits), fits);

    Rescaler fitted(640, 360);
    VideoFrame* desktop = makeFrame(VideoFrame::RGB32, 1280, 1024, 12, 0xc0);
    desktop->sourceKind = VideoFrame::DesktopSource;
    // Set only to see that it, like the time and the source kind, is carried over to the newly
    // made frame.
    desktop->profileId = 4;
    const VideoFrame& out = fitted.send(desktop);
    EXPECT_EQ(out.width, 640);
    EXPECT_EQ(out.height, 360);
    EXPECT_EQ(out.bytesPerLine, 2560);
    EXPECT_EQ(out.aspectClass, 2);
    EXPECT_EQ(out.time, 12);
    EXPECT_EQ(out.profileId, 4);
    EXPECT_EQ(out.sourceKind, VideoFrame::DesktopSource);
    // 450 x 360 in the middle, black bands of 95 columns on either side.
    for (int y : {0, 180, 359}) {
        EXPECT_EQ(pixelAt(out, 0, y), 0);
        // The picture covers columns 95 to 544, since 360 * 1280 / 1024 = 450 and (640 - 450) / 2
        // = 95. The probes stand two columns or more from each edge, where the filter may blend
        // picture and band.
        EXPECT_EQ(pixelAt(out, 93, y), 0);
        EXPECT_NEAR(pixelAt(out, 97, y), 0xc0, 3);
        EXPECT_NEAR(pixelAt(out, 542, y), 0xc0, 3);
        EXPECT_EQ(pixelAt(out, 546, y), 0);
        EXPECT_EQ(pixelAt(out, 639, y), 0);
    }
}

TEST(RescalerCommander, CameraFramesAreCroppedOrStretched) {
    // Rows 0..59 black and 420..479 white: the automatic crop to 16:9 cuts exactly those off.
    Rescaler cropped(640, 360, {0, 0, 0, 0, true});
    // Cutting 480 rows to 360 leaves 60 off at either end. Rows 0 and 359 of the result must be
    // grey already, so a crop that is off by a few rows lets black or white in.
    const VideoFrame& crop = cropped.send(bandedCameraFrame(640, 480, 60, 420));
    EXPECT_EQ(crop.width, 640);
    EXPECT_EQ(crop.height, 360);
    for (int y : {0, 1, 180, 358, 359})
        EXPECT_NEAR(pixelAt(crop, 320, y), 0x80, 3) << y;

    Rescaler stretched(640, 360);
    const VideoFrame& whole = stretched.send(bandedCameraFrame(640, 480, 60, 420));
    // Without a crop all 480 rows are squeezed into 360: black ends at row 45 and white begins at
    // row 315, so all three bands are still there.
    EXPECT_EQ(pixelAt(whole, 0, 0), 0);
    EXPECT_NEAR(pixelAt(whole, 639, 180), 0x80, 3);
    EXPECT_NEAR(pixelAt(whole, 320, 359), 0xff, 3);

    // A camera frame of the picture's size is still cropped when a crop value is set, and fitted
    // between bands: 630 x 360 keeps its shape at 630 x 360 in a 640 x 360 picture.
    Rescaler leftCrop(640, 360, {0, 0, 10, 0, false});
    VideoFrame* exact = makeFrame(VideoFrame::RGB32, 640, 360, 0, 0x80);
    exact->sourceKind = VideoFrame::DeviceSource;
    const VideoFrame& out = leftCrop.send(exact);
    EXPECT_NE(&out, exact);
    EXPECT_EQ(out.width, 640);
    EXPECT_NEAR(pixelAt(out, 320, 180), 0x80, 3);

    // Without any crop a camera frame of the picture's size passes as it is.
    Rescaler noCrop(640, 360);
    VideoFrame* plain = cameraFrame(640, 360);
    EXPECT_EQ(&noCrop.send(plain), plain);
}

TEST(RescalerCommander, PictureSizeChangesKeepTheStartsShape) {
    Rescaler chain(640, 360, {0, 0, 0, 0, true});
    // The shape for the automatic crop is fixed at the start, apart from the picture size, which a
    // later command may change.
    EXPECT_DOUBLE_EQ(chain.stage.targetAspect(), 640.0 / 360.0);
    ApplyVideoSettingsCmd apply;
    apply.width = 320;
    apply.height = 240;
    chain.root.execCommand(&apply);
    EXPECT_EQ(chain.stage.pictureWidth(), 320);
    EXPECT_EQ(chain.stage.pictureHeight(), 240);
    // Still cut to 16:9 (rows 60..419), then stretched into 4:3.
    const VideoFrame& out = chain.send(bandedCameraFrame(640, 480, 60, 420));
    EXPECT_EQ(out.width, 320);
    EXPECT_EQ(out.height, 240);
    EXPECT_EQ(out.aspectClass, 1);
    // Grey in the first and last rows proves the bands were cut. Had the shape followed the new
    // 4:3 size, nothing would be cropped and rows 0 to 29 would be black.
    EXPECT_NEAR(pixelAt(out, 160, 0), 0x80, 3);
    EXPECT_NEAR(pixelAt(out, 160, 239), 0x80, 3);
}

TEST(RescalerCommander, FramesItCannotScale) {
    {
        Rescaler chain(640, 360);
        // A format the stage does not scale is dropped with a log line and never reaches the
        // recorder.
        chain.stage.ReceivePacket(makeFrame(VideoFrame::BGR32, 320, 240), 0);
        EXPECT_TRUE(chain.recorder.frames.empty());
        EXPECT_EQ(chain.log.count("RescalerCommander::ReceivePacket Unsupported frame format (BGR32)4"), 1);
    }
    {
        Rescaler chain(640, 360);
        VideoFrame* frame = cameraFrame(320, 240);
        frame->length -= 1;
        chain.stage.ReceivePacket(frame, 0);
        VideoFrame* rows = cameraFrame(320, 240);
        // A 320 pixel row takes 1280 bytes. At 1300 a row, 240 rows would span 312000 bytes, more
        // than the 307200 of a tightly packed picture.
        rows->bytesPerLine = 1300;
        chain.stage.ReceivePacket(rows, 0);
        EXPECT_TRUE(chain.recorder.frames.empty());
        EXPECT_EQ(chain.log.count(": dropped"), 1); // rate-limited: the second within the same second
    }
    {
        // A level file without a picture size: frames pass unscaled, one line per broadcast.
        Rescaler chain(0, 360);
        VideoFrame* frame = cameraFrame(320, 240);
        // With a width of 0 there is nothing to scale to, so the frame itself comes out; the
        // second frame adds no second log line.
        EXPECT_EQ(&chain.send(frame), frame);
        chain.send(cameraFrame(320, 240));
        EXPECT_EQ(chain.log.count("RescalerCommander:: picture size 0x360: frames pass unscaled"), 1);
        EXPECT_TRUE(chain.root.postedTypes().empty());
    }
    {
        // Planar 4:2:0 of the picture's shape is scaled plane by plane.
        Rescaler chain(320, 180);
        const VideoFrame& out = chain.send(makeFrame(VideoFrame::YUV12, 640, 360, 0, 0x50));
        EXPECT_EQ(out.format, VideoFrame::YUV12);
        EXPECT_EQ(out.bytesPerLine, 320);
        // One luma plane and two quarter-size chroma planes: 320 * 180 * 3 / 2 = 86400 bytes, with
        // 256 more on top.
        EXPECT_EQ(out.length, 320u * 180 * 3 / 2 + 256);
        // Luma ends at byte 57600, so this probe lies in the first chroma plane and shows that
        // more than the luma was scaled.
        EXPECT_NEAR(reinterpret_cast<const uint8_t*>(out.data)[320 * 180 + 100], 0x50, 3);
    }
}

TEST(RescalerCommander, StopOnlyLogsAndSettingsAreReadAtTheStart) {
    // Negative crop values are raised to 0 when read, while the others are kept: top -5 and left
    // -1 become 0, right stays 3 and bottom 7.
    Rescaler chain(640, 360, {-5, 3, -1, 7, true});
    EXPECT_EQ(chain.stage.crop().top, 0);
    EXPECT_EQ(chain.stage.crop().left, 0);
    EXPECT_EQ(chain.stage.crop().right, 3);
    EXPECT_EQ(chain.stage.crop().bottom, 7);
    EXPECT_TRUE(chain.stage.crop().automatic);
    StopBroadcastCmd stop;
    chain.root.execCommand(&stop);
    EXPECT_EQ(chain.log.count("RescalerCommander::onStopBroadcastCmd"), 1);
    // The stop leaves the picture size as the start set it.
    EXPECT_EQ(chain.stage.pictureWidth(), 640);
}

} // namespace
