/*
 * Checks what happens to device frames between their arrival and the clock tick that sends them
 * on: which are queued, dropped, blended or deleted, and when a silent device is replaced by the
 * Lost Signal picture. In these tests add() plays the capture thread, tick() plays the clock and
 * picks from the record's queue, and output.take() hands over and empties what was sent so far. A
 * tick has to follow the start before frames count, which is why the tests tick once before adding
 * any. A global environment supplies the Qt application that drawing text needs.
 */
#include "CameraBench.h"

#include "gui/widgets/ToolkitFonts.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The Lost Signal picture is drawn with the toolkit's fonts, which need a GUI application; the
// device controls dialog of this program's tests needs widgets, so it is the widgets' one.
class GuiEnvironment : public ::testing::Environment {
public:
    // argc and argv are static because QApplication keeps referring to them for as long as it
    // lives. The application has to exist before the fonts are installed.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "capture_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        installToolkitFonts();
    }
    // Destroys the application while the test program is still in main, and not among the static
    // objects after it.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

// Registering through a static's initializer puts the environment in place before the tests run.
// GoogleTest owns and deletes it, so the pointer is kept just for the side effect.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

using Sent = CameraOutput::Sent;

// Writes a black frame as -1, so that one list shows both the order of sending and which frames
// came from no device.
std::vector<int> numbers(const std::vector<Sent>& frames) {
    std::vector<int> ids;
    for (const Sent& frame : frames)
        ids.push_back(frame.black ? -1 : frame.id);
    return ids;
}

} // namespace

// add() takes the frame number, the device index and the byte count. Frame 1 comes too early, 3
// and 4 name devices 5 and -1, which have no record, and 6 has zero bytes; frame 2 is the one that
// gets queued.
TEST(CameraFrames, FramesBeforeTheFirstTickForMissingRecordsOrWithoutPictureAreDeleted) {
    CameraBench bench;
    bench.start();
    bench.add(1);
    EXPECT_TRUE(bench.record()->queue->Empty()) << "the device starts: not yet counted";
    bench.tick();
    bench.add(2);
    bench.add(3, 5);
    bench.add(4, -1);
    EXPECT_EQ(bench.record()->queue->Size(), 1);
    EXPECT_EQ(bench.root.logCount("frame for device 5, which has no record, deleted"), 1);
    // The shorter text would match a line for either missing device, so 1 means that the frame for
    // device -1 went without a line of its own.
    EXPECT_EQ(bench.root.logCount("which has no record"), 1) << "once per start";
    bench.tick();
    bench.add(6, 0, 0);
    bench.tick();
    EXPECT_EQ(bench.root.logCount("frame 6 of device 0 carries no picture, deleted"), 1);
    bench.stop();
    // After the stop device 0 has no record either. The count staying at 1 shows that a stop does
    // not renew the one line per start.
    bench.add(5);
    EXPECT_EQ(bench.root.logCount("which has no record"), 1);
}

// A tick adds the drop factor times the queued frames to the credit and spends the whole part on
// the oldest frames; the fraction stays. From 2.0, three frames at 0.5 / 3 give 2.5: frames 1 and
// 2 go, 3 is sent, 0.5 remains. With one frame queued nothing may go, yet the whole part is spent
// all the same, so credit does not pile up.
TEST(CameraFrames, PicksSpendTheDropCreditButNeverOnTheNewestFrame) {
    struct Case {
        const char* name;
        double startCredit;
        double dropFactor;
        int queued;
        bool takeNewest;
        std::vector<int> sent;
        int dropped;
        double creditAfter;
    };
    const Case cases[] = {
        {"credit 2.5 with one frame keeps it", 2.0, 0.5, 1, false, {1}, 0, 0.5},
        {"credit 2.5 with three frames drops two", 2.0, 0.5 / 3, 3, false, {3}, 2, 0.5},
        {"take-newest of three", 0, 0, 3, true, {3}, 2, 0},
        {"a factor of 30 counts as 29", 0, 30, 2, false, {2}, 1, 0.0},
        {"no factor, oldest first", 0, 0, 2, false, {1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench;
        // High enough that the queue limit removes nothing, which leaves the credit and
        // take-newest as the causes of a drop.
        bench.root.setGlobal("camera_queue_size_limit", "100");
        bench.start();
        bench.tick();
        bench.output.take();
        for (int i = 1; i <= c.queued; ++i)
            bench.add(i);
        // Written after the frames are added and right before the tick, so that the tick starts
        // from exactly this credit.
        bench.record()->drop_credit = c.startCredit;
        bench.tick(false, c.takeNewest, c.dropFactor);
        EXPECT_EQ(numbers(bench.output.framesOf(bench.output.take())), c.sent);
        EXPECT_EQ(bench.camera->droppedFrames(), c.dropped);
        EXPECT_NEAR(bench.record()->drop_credit.load(), c.creditAfter, 1e-9);
        EXPECT_LE(bench.record()->drop_factor.load(), 29.0);
        bench.stop();
    }
}

// Two queued frames at 0.5 earn a credit of 1 per tick, so the older is dropped and the newer
// sent, up to number 60 after 30 ticks. At limit 100 the credit has to manage this without help
// from the queue limit.
TEST(CameraFrames, SurplusDeviceFramesLeaveOneFramePerTick) {
    // A 60 fps device in a 30 fps broadcast: two device frames per tick, the clock's factor 0.5.
    for (const char* limit : {"-5", "0", "100"}) { // below 0 counts as 0
        SCOPED_TRACE(limit);
        CameraBench bench;
        bench.root.setGlobal("camera_queue_size_limit", limit);
        bench.start();
        bench.tick();
        int number = 0;
        int mostQueued = 0;
        for (int t = 0; t < 30; ++t) {
            bench.add(++number);
            bench.add(++number);
            mostQueued = std::max(mostQueued, bench.record()->queue->Size());
            bench.tick(false, false, 0.5);
        }
        const auto frames = bench.output.framesOf(bench.output.take());
        EXPECT_EQ(frames.size(), 30u) << "one frame a tick";
        EXPECT_LE(mostQueued, 2);
        EXPECT_EQ(frames.back().id, number) << "no latency builds up";
        bench.stop();
    }
}

// A gap is measured from the frame before it: 8 then 11 lacks 9 and 10, so 2. The first number is
// no gap, even when it is 7. A number that falls back, 11 then 3, posts a notice with 0 missing,
// so a notice alone is no proof of a loss.
TEST(CameraFrames, GapsInTheDeviceNumberingPostOneNoticeEach) {
    struct Case {
        std::vector<int> numbers;
        int missing;
        int notices;
    };
    const Case cases[] = {
        {{7, 8, 11}, 2, 1},
        {{11, 3}, 0, 1},
        {{1, 2, 3, 4}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.numbers));
        CameraBench bench;
        bench.start();
        bench.tick();
        for (int number : c.numbers) {
            bench.add(number);
            bench.tick();
        }
        EXPECT_EQ(bench.camera->missingFrames(), c.missing);
        const auto notices = bench.root.postedOf<NotifyCameraDropFramesCmd>();
        ASSERT_EQ(int(notices.size()), c.notices);
        if (!notices.empty()) {
            EXPECT_EQ(notices[0].missing_frames, c.missing);
            EXPECT_EQ(notices[0].device_dropped, -1) << "no back end counts device drops";
        }
        bench.stop();
    }
}

// The three times are the length of the start window, the time-out inside it and the time-out
// after it. At 1100 ms without a frame the window of 2000 still holds, so 800 is the limit that is
// passed. After 1000 more, 2100 in all, the limit is 100.
TEST(CameraFrames, ASilentDeviceIsLostAfterItsTimeOutAndTheFirstFrameBackWaitsOneTick) {
    CameraBench bench;
    bench.camera->setLostTimeouts({2000, 800, 100});
    bench.start();
    bench.tick();
    bench.time->advance(700);
    bench.tick();
    EXPECT_EQ(bench.record()->lost_state.load(), CameraInfo::Delivering) << "inside the start window: 800 ms";
    bench.time->advance(400);
    bench.tick();
    EXPECT_EQ(bench.root.logCount("DEVICE[0] LOST (1100.00 > 800.00)"), 1);
    EXPECT_TRUE(bench.output.framesOf(bench.output.take()).empty()) << "the tick that finds it lost sends nothing";

    // This tick sends the first black frame. Frame 9 then arrives, but the next tick still sends
    // black, and the one after it sends 9.
    bench.tick();
    bench.add(9);
    bench.tick();
    bench.tick();
    EXPECT_EQ(numbers(bench.output.framesOf(bench.output.take())), (std::vector<int>{-1, -1, 9}));
    EXPECT_EQ(bench.root.logCount("DEVICE[0] OK (1 frames)"), 1);

    // After the window the timeout is 100 ms; the black frames kept the time fresh meanwhile.
    bench.time->advance(1000);
    bench.tick();
    EXPECT_EQ(bench.root.logCount("DEVICE[0] LOST (1000.00 > 100.00)"), 1);
    bench.stop();
}

// At 25 frames a second a frame lasts 1000 / 25 = 40 ms. When the camera paces the clock but
// delivers nothing, the tick has to sleep that long itself, or black frames would go out without a
// pause.
TEST(CameraFrames, LostDeviceFramesFollowTheBroadcastRateWhenTheCameraPacesTheClock) {
    CameraBench bench;
    settings::QuorvinSettings& all = bench.root.settings();
    int level = all.GetCurrentSettingsLevel();
    // With a multi-quality level the rate goes to its highest profile; the sleeps below are
    // checked against that value.
    if (settings::QuorvinSettings::IsMultiQualityLevel(level))
        level = all.GetHighestProfileForMultiQualityLevel(level);
    all.GetGeneralLevel(level)->Frames_per_second(25.0);
    bench.root.setGlobal("device_rate", "0");
    bench.start();
    bench.tick();
    // Set by hand, which spares the test the time-out. takeSleeps() then discards whatever was
    // slept so far.
    bench.record()->lost_state = CameraInfo::Lost;
    bench.time->takeSleeps();
    for (int i = 0; i < 3; ++i)
        bench.tick(true);
    EXPECT_EQ(bench.time->takeSleeps(), (std::vector<double>{40, 40, 40}));
    bench.tick(false);
    EXPECT_TRUE(bench.time->takeSleeps().empty());
    bench.stop();
}

TEST(CameraFrames, InterlacedDevicesGetBlendedCopiesExceptFourTwoZero) {
    struct Case {
        VideoFrame::Format format;
        int mark;
    };
    for (const Case& c : {Case{VideoFrame::UYVY, 2}, Case{VideoFrame::RGB32, 2}, Case{VideoFrame::YUV12, 0}}) {
        SCOPED_TRACE(VideoFrame::formatName(c.format));
        CameraBench bench;
        bench.root.setGlobal("camera_queue_size_limit", "100");
        bench.start();
        bench.tick();
        bench.record()->interlaced = true;
        bench.add(1, 0, -1, c.format);
        bench.add(2, 0, 20, c.format); // shorter than its rows: passed on as it came
        // Without a drop factor a tick sends one frame, the oldest, so both frames take two ticks.
        bench.tick();
        bench.tick();
        const auto frames = bench.output.framesOf(bench.output.take());
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].deinterlaceMark, c.mark);
        EXPECT_EQ(frames[1].deinterlaceMark, 0);
        bench.stop();
    }
}

TEST(CameraFrames, TheLostSignalPictureIsWhiteTextCentredOnBlack) {
    CameraBench bench;
    std::unique_ptr<VideoFrame> black{bench.camera->GenerateBlackFrame(3)};
    ASSERT_TRUE(black);
    EXPECT_EQ(black->width, 320);
    EXPECT_EQ(black->height, 240);
    EXPECT_EQ(black->bytesPerLine, 960);
    EXPECT_EQ(black->format, VideoFrame::RGB24);
    EXPECT_EQ(black->aspectClass, 1);
    EXPECT_EQ(black->sourceKind, VideoFrame::DeviceSource);
    EXPECT_EQ(black->sourceId, 3);
    EXPECT_EQ(black->id, 0);

    // QImage wraps the frame's pixels without copying them, so black has to outlive picture. A row
    // of 960 bytes is 320 pixels of 3 bytes with no padding.
    const QImage picture(reinterpret_cast<const uchar*>(black->data), 320, 240, 960, QImage::Format_RGB888);
    const QString png = QString::fromStdString(bench.root.folder()) + "lost_signal.png";
    ASSERT_TRUE(picture.save(png));
    const QImage read(png);
    ASSERT_EQ(read.size(), QSize(320, 240));
    // The box starts inside out, so the first white pixel sets all four edges. With no white pixel
    // at all, right - left is -321 and the width check fails too.
    int left = 320, right = -1, top = 240, bottom = -1, white = 0, other = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const QRgb p = read.pixel(x, y);
            // Smoothed glyph edges are grey, with equal channels, and pass; a tint counts as
            // other. Below 128 a pixel is left out of the text's box.
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                ++other;
            if (qRed(p) < 128)
                continue;
            ++white;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    EXPECT_EQ(other, 0) << "white on black only";
    EXPECT_GT(white, 500) << "a text block";
    EXPECT_GT(right - left, 120) << "wide as a 35-pixel caption";
    EXPECT_LT(bottom - top, 60);
    EXPECT_NEAR((left + right) / 2.0, 160, 8);
    EXPECT_NEAR((top + bottom) / 2.0, 120, 8);
}

// Counts are posted as frames are added: 1, then 2, then 1 again because the take-newest tick
// empties the queue in between. That tick posts nothing of its own, or there would be a fourth
// text.
TEST(CameraFrames, TheQueueSizeIsPostedToTheGuiThreadOnChange) {
    CameraBench bench;
    bench.root.setGlobal("display_debug_info", "1");
    bench.root.setGlobal("camera_queue_size_limit", "100");
    bench.start();
    bench.tick();
    bench.add(1);
    bench.add(2);
    bench.tick(false, true);
    bench.add(3);
    const auto texts = bench.root.postedOf<DisplayTextCmd>();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Camera queue: 1"));
    EXPECT_EQ(texts[1].text, QStringLiteral("Camera queue: 2"));
    EXPECT_EQ(texts[2].text, QStringLiteral("Camera queue: 1"));
    EXPECT_EQ(texts[0].line, 1);
    EXPECT_EQ(bench.root.executedCount(DisplayTextCmd::kTypeId), 0) << "nothing runs through the tree here";
    bench.stop();
}

// The converter passes every second frame, so two deliveries per tick leave one: ten ticks give
// ten frames whose ids lie 2 apart, 9 * 2 = 18 from first to last. Parity is compared with the
// first frame's, so the test does not fix which half is kept.
TEST(CameraFrames, ASixtyFpsDeviceGivesItsEvenFramesWithDeviceRate) {
    ScriptedCameraBackend::Device device{"UVC Camera", "Cam", 1000, 60000, true};
    CameraBench bench({device});
    bench.root.setGlobal("device_rate", "1");
    bench.start();
    ASSERT_TRUE(bench.record()->use_convertor.load());
    bench.tick();
    for (int t = 0; t < 10; ++t) {
        ASSERT_TRUE(bench.backend.deliver());
        ASSERT_TRUE(bench.backend.deliver());
        bench.tick(true);
    }
    const auto frames = bench.output.framesOf(bench.output.take());
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].id % 2, frames[0].id % 2) << "every second device frame";
    EXPECT_EQ(frames.back().id - frames.front().id, 18);
    bench.stop();
}
