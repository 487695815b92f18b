/*
 * Runs the cropping dialog from the command that opens it to the setting it saves, with a
 * simulated camera behind the real capture front end. CropRig joins the parts and runs the modal
 * dialog: a callback works the window from inside its event loop and has to close it before the
 * command returns. Tests move the injected clock to decide when a preview is due, and then read
 * lastResult(), the stored crop and the log. Several tests stop the camera first and feed frames
 * by hand, so that the counts are exact.
 */
#include "gui/adjust/CropBtnTimer.h"
#include "gui/adjust/CroppingBoxCommander.h"
#include "gui/adjust/CroppingWinBox.h"

#include "SavedSetting.h"

#include "gui/widgets/Button.h"
#include "gui/widgets/Edit.h"

#include "Control/BroadcastState.h"
#include "Control/CommandCatalogue.h"
#include "Control/VideoFrame.h"
#include "capture/CaptureManager.h"
#include "capture/DeviceHandle.h"
#include "capture/V4l2DeviceBackend.h"
#include "platform/videocapture/SimulatedCamera.h"
#include "support/root/RecordingRoot.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

namespace {

const std::string kCameraPath = std::string("MacDevice://my_empty:") + SimulatedCamera::kCard;

// Counts the selections it is asked for; otherwise the real front end.
struct CountingCaptureManager : CaptureManager {
    void SelectDevice(const std::string& path) override {
        // Counted before the call is passed on, so a selection that fails is counted as well.
        ++selections;
        CaptureManager::SelectDevice(path);
    }
    // Atomic, so the count can be read regardless of the thread that makes the selection.
    std::atomic<int> selections{0};
};

// The simulated camera behind the real capture front end, a recording root and the commander on
// an injected clock.
struct CropRig {
    // The backend is registered and the device stored before any test can send the crop command,
    // which selects the device. The time source reads the atomic clock, which the test may move
    // while frames arrive.
    CropRig() {
        RegisterDeviceBackend(kStreamingInterface, &backend);
        manager->setRoot(&root);
        root.setCaptureManager(manager);
        root.setGlobal("capture_device", kCameraPath);
        root.addCommandTarget(&commander);
        commander.setTimeSource([this] { return now.load(); });
    }
    // Takes things down in the reverse direction: the commander leaves the root first, then the
    // manager is released, and the backend is unregistered last, when the rig no longer holds a
    // manager that could use it.
    ~CropRig() {
        root.removeCommandTarget(&commander);
        root.setCaptureManager(nullptr);
        manager.reset();
        RegisterDeviceBackend(kStreamingInterface, nullptr);
    }
    // Runs one dialog; `during` acts inside its modal run and must end it.
    void run(std::function<void(CroppingWinBox&)> during, int aspectWidth = 4, int aspectHeight = 3) {
        // Queued before the command, because execCommand() does not return until the modal dialog
        // ends; the callback fires inside the dialog's own event loop. Capturing locals by
        // reference is fine for that reason.
        QTimer::singleShot(0, [&] {
            ASSERT_NE(commander.window(), nullptr);
            during(*commander.window());
            // A failed assertion in "during" returns from that callback alone and leaves the
            // dialog open. Cancelling here turns what would be an endless wait into a reported
            // failure.
            if (commander.window() && commander.window()->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                commander.btnCancelPressed();
            }
        });
        CroppingBoxCmd request;
        request.aspectWidth = aspectWidth;
        request.aspectHeight = aspectHeight;
        root.execCommand(&request);
    }
    // Serves the event loop until the window has shown a camera frame; bounded.
    bool waitForPreview(int previews = 1) {
        QElapsedTimer elapsed;
        elapsed.start();
        // Each round moves the injected clock by 60 ms, past the 50 ms preview spacing, and serves
        // events for 5 ms. The limit of 20 seconds is real time. The count runs on across dialogs,
        // so a caller wanting new previews adds to the present count.
        while (commander.previewsShown() < previews && elapsed.elapsed() < 20000) {
            now = now + 60;
            QTest::qWait(5);
        }
        return commander.previewsShown() >= previews;
    }

    // The camera comes before the backend that refers to it, and the root before the commander, so
    // neither is used before it is built.
    SimulatedCamera camera{false};
    V4l2DeviceBackend backend{camera, camera};
    RecordingRoot root;
    std::shared_ptr<CountingCaptureManager> manager = std::make_shared<CountingCaptureManager>();
    CroppingBoxCommander commander{&root};
    std::atomic<double> now{1000};
};

// Builds a frame with unpadded rows, for example 320 * 4 = 1280 bytes per line and 307200 in all
// for a 320 x 240 RGB32 picture. The caller receives the raw pointer and passes it on to the
// commander.
VideoFrame* rgbFrame(int width, int height, VideoFrame::Format format = VideoFrame::RGB32) {
    auto* frame = new VideoFrame();
    frame->format = format;
    frame->setSize(width, height);
    const int bytes = format == VideoFrame::RGB24 ? 3 : 4;
    frame->bytesPerLine = width * bytes;
    frame->allocate(unsigned(width * height * bytes), nullptr);
    std::memset(frame->data, 0x60, size_t(width * height * bytes));
    return frame;
}

// The unreadable "abc" counts as 0 and is written back as "0" on saving, while "12" goes through
// the edit field unchanged. All four sides are stored, including the two that had no setting
// before.
TEST(CroppingBoxCommander, OpensOnTheCameraAndSavesTheCrop) {
    CropRig rig;
    rig.root.setGlobal("cropping_top", "abc");
    rig.root.setGlobal("cropping_right", "12");
    rig.run([&](CroppingWinBox& box) {
        ASSERT_TRUE(rig.waitForPreview());
        EXPECT_TRUE(box.hasFrame());
        EXPECT_EQ(box.fittedSize(), QSize(480, 360));
        EXPECT_EQ(box.editRight->text(), "12");
        // A second request while the dialog is open does nothing.
        CroppingBoxCmd again;
        rig.root.execCommand(&again);
        // A single selection shows that the second command neither opened another dialog nor
        // selected the device again.
        EXPECT_EQ(rig.manager->selections.load(), 1);
        box.btnSave->click();
    });
    EXPECT_EQ(rig.commander.lastResult(), 0);
    EXPECT_EQ(rig.commander.window(), nullptr);
    EXPECT_FALSE(rig.manager->Monitoring());
    EXPECT_EQ(savedGlobalItem(rig.root, "cropping_top"), "0");
    EXPECT_EQ(savedGlobalItem(rig.root, "cropping_right"), "12");
    EXPECT_EQ(savedGlobalItem(rig.root, "cropping_left"), "0");
    EXPECT_EQ(savedGlobalItem(rig.root, "cropping_bottom"), "0");
    EXPECT_EQ(rig.root.logCount("CroppingBoxCommander::onStartBroadcastCmd - Start monitoring"), 1);
    EXPECT_EQ(rig.root.logCount("CroppingBoxCommander:: Stop monitoring"), 1);
}

// Results tell the ways out apart: 0 after Save, 2 after Cancel, 3 for the close button and the
// closes from outside, and -1 while no dialog has ended yet.
TEST(CroppingBoxCommander, EveryClosePathButSaveKeepsTheStoredCrop) {
    struct Case {
        const char* name;
        // Takes both objects because some cases act on the window and others send a command
        // through the root.
        std::function<void(CropRig&, CroppingWinBox&)> close;
        int result;
    } cases[] = {
        {"cancel", [](CropRig&, CroppingWinBox& box) { box.btnCancel->click(); }, 2},
        {"close button", [](CropRig&, CroppingWinBox& box) { box.btnClose->click(); }, 3},
        {"window manager", [](CropRig&, CroppingWinBox& box) { box.close(); }, 3},
        {"quit",
         [](CropRig& rig, CroppingWinBox&) {
             QuitCmd quit;
             rig.root.execCommand(&quit);
         },
         3},
        {"device changed",
         [](CropRig& rig, CroppingWinBox&) {
             SelectedDeviceChangedCmd changed;
             rig.root.execCommand(&changed);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CropRig rig;
        rig.root.setGlobal("cropping_top", "8");
        rig.run([&](CroppingWinBox& box) {
            ASSERT_TRUE(rig.waitForPreview());
            QTest::keyPress(&box, Qt::Key_Shift);
            // The dialog is worked before it is closed, so the surviving "8" is checked after
            // input and not merely on an untouched window.
            box.setCropButton(3);
            QTest::keyClick(&box, Qt::Key_Escape);
            EXPECT_TRUE(box.isVisible()) << "Escape does not close";
            c.close(rig, box);
        });
        EXPECT_EQ(rig.commander.lastResult(), c.result);
        EXPECT_EQ(savedGlobalItem(rig.root, "cropping_top"), "8");
        EXPECT_FALSE(rig.commander.isBusy());
    }
    // Outside a dialog they do nothing.
    CropRig idle;
    QuitCmd quit;
    idle.root.execCommand(&quit);
    EXPECT_EQ(idle.commander.lastResult(), -1);
}

TEST(CroppingBoxCommander, ADeviceThatCannotBeSelectedOpensNothing) {
    CropRig rig;
    rig.root.setGlobal("capture_device", "MacDevice://absent");
    CroppingBoxCmd request;
    // Sent directly and not through run(), which expects a window to exist. Nothing modal opens,
    // so the call simply returns.
    rig.root.execCommand(&request);
    EXPECT_EQ(rig.commander.lastResult(), -1);
    EXPECT_FALSE(rig.commander.isBusy());
    EXPECT_EQ(rig.root.logCount("the device \"MacDevice://absent\" can not be selected"), 1);

    // The same commander must open normally afterwards; a busy flag left set by the failed attempt
    // would block this second request.
    rig.root.setGlobal("capture_device", kCameraPath);
    rig.run([](CroppingWinBox& box) { box.btnCancel->click(); });
    EXPECT_EQ(rig.commander.lastResult(), 2);
}

// The refusal has to come before the device is touched, hence zero selections. The user gets one
// posted message box instead of the dialog.
TEST(CroppingBoxCommander, RefusedWhileBroadcasting) {
    for (int state : {BROADCAST_STARTING, BROADCAST_BROADCASTING, BROADCAST_STOPPING, BROADCAST_RECONNECT_PENDING,
                      BROADCAST_AUDIO_TEST}) {
        SCOPED_TRACE(state);
        CropRig rig;
        rig.root.setBroadcastState(state);
        CroppingBoxCmd request;
        rig.root.execCommand(&request);
        EXPECT_EQ(rig.manager->selections.load(), 0);
        EXPECT_EQ(rig.commander.window(), nullptr);
        const auto boxes = rig.root.postedOf<MessageBoxCmd>();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Warning");
        EXPECT_EQ(boxes[0].text, "The picture can not be cropped\nwhile broadcasting.");
        EXPECT_EQ(boxes[0].boxType, MessageBoxCmd::Ok);
    }
}

TEST(CroppingBoxCommander, OnePreviewPer50Milliseconds) {
    CropRig rig;
    rig.run([&](CroppingWinBox& box) {
        ASSERT_TRUE(rig.waitForPreview());
        // Stops the camera so that the frames added by hand are the ones counted.
        rig.manager->StopMonitoring();
        const int before = rig.commander.previewsShown();
        // A full second beyond the current time, so the first manual frame is shown however recent
        // the last camera preview was.
        const double start = rig.now + 1000;
        rig.now = start;
        rig.commander.AddPacket(rgbFrame(320, 240));
        const int base = rig.commander.previewsShown();
        EXPECT_EQ(base, before + 1);
        // More than 50 ms must have passed since the last frame shown, not the last one received.
        // At 50 the frame is dropped and at 50.1 it is shown; 100.05 is only 49.95 later and is
        // dropped, while 100.25 is 50.15 later and is shown.
        struct Step {
            double at;
            int shown;
        } steps[] = {{50, 0}, {50.1, 1}, {75, 0}, {100.05, 0}, {100.25, 1}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.at);
            const int was = rig.commander.previewsShown();
            rig.now = start + step.at;
            rig.commander.AddPacket(rgbFrame(320, 240));
            EXPECT_EQ(rig.commander.previewsShown() - was, step.shown);
        }
        box.btnCancel->click();
    });
}

TEST(CroppingBoxCommander, FramesThatCannotBeShownAreDroppedWithOneLine) {
    CropRig rig;
    rig.run([&](CroppingWinBox& box) {
        ASSERT_TRUE(rig.waitForPreview());
        rig.manager->StopMonitoring();
        const int shown = rig.commander.previewsShown();
        auto* yuv = new VideoFrame();
        yuv->format = VideoFrame::YUV12;
        yuv->setSize(640, 480);
        yuv->bytesPerLine = 640;
        yuv->allocate(640 * 100, nullptr); // short of the 640 x 480 x 1.5 it claims
        // A compressed frame: 4000 bytes cannot hold 1280 x 720 pixels, and it has no picture rows
        // to display.
        auto* h264 = new VideoFrame();
        h264->format = VideoFrame::H264IPP;
        h264->setSize(1280, 720);
        h264->allocate(4000, nullptr);
        auto* shortRgb = rgbFrame(64, 64);
        // The buffer still holds 64 * 64 * 4 = 16384 bytes, but the frame now claims 640 x 480.
        // Trusting the claimed size would read far past its end.
        shortRgb->setSize(640, 480);
        for (VideoFrame* frame : {yuv, h264, shortRgb}) {
            // Moves the clock beyond the 50 ms spacing, so that a frame is refused for its content
            // and not for coming too early.
            rig.now = rig.now + 100;
            rig.commander.AddPacket(frame);
        }
        EXPECT_EQ(rig.commander.previewsShown(), shown);
        box.btnCancel->click();
    });
    // Three refused frames share one log line, which keeps a steady stream of bad frames from
    // flooding the log.
    EXPECT_EQ(rig.root.logCount("Wrong format cropping video frames!!!"), 1);
}

TEST(CroppingBoxCommander, AHeldStepButtonRepeatsFromTheEleventhTick) {
    CropRig rig;
    rig.run([&](CroppingWinBox& box) {
        ASSERT_TRUE(rig.waitForPreview());
        QTest::keyPress(&box, Qt::Key_Shift);
        Button* topUp = box.stepButtons[0];
        // Pressing creates the repeat timer. The test then calls tick() itself, so it does not
        // depend on real time.
        QTest::mousePress(topUp, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        CropBtnTimer* timer = rig.commander.repeatTimer();
        ASSERT_NE(timer, nullptr);
        // The first ten ticks are the delay before repeating and change nothing. The eleventh
        // makes the first step, and from there each of the ticks tried adds one.
        for (int tick = 1; tick <= 10; ++tick)
            timer->tick();
        EXPECT_EQ(box.editTop->text(), "0");
        timer->tick();
        EXPECT_EQ(box.editTop->text(), "1");
        timer->tick();
        EXPECT_EQ(box.editTop->text(), "2");
        QTest::mouseRelease(topUp, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        EXPECT_EQ(rig.commander.repeatTimer(), nullptr);
        EXPECT_EQ(box.editTop->text(), "3") << "the release over the button is a click";
        // Closing with the button held ends the repeat.
        QTest::mousePress(topUp, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        ASSERT_NE(rig.commander.repeatTimer(), nullptr);
        box.btnClose->click();
        EXPECT_EQ(rig.commander.repeatTimer(), nullptr);
    });
    // Checked again after the modal run, since a timer left behind would keep stepping a window
    // that is gone.
    EXPECT_EQ(rig.commander.repeatTimer(), nullptr);
}

TEST(CroppingBoxCommander, EditsApplyEveryKeystroke) {
    CropRig rig;
    rig.run([&](CroppingWinBox& box) {
        ASSERT_TRUE(rig.waitForPreview());
        QTest::keyPress(&box, Qt::Key_Shift);
        box.editLeft->setFocus();
        // Selects the present text so that the typed digits replace it instead of being added to
        // it.
        box.editLeft->selectAll();
        QTest::keyClicks(box.editLeft, "25");
        QRect fitted;
        int top = 0, right = 0, left = 0, bottom = 0;
        // Read before Save is clicked, which shows that typing alone has already changed the crop,
        // with no Enter or change of focus.
        box.getPreview(top, right, left, bottom, fitted);
        EXPECT_EQ(left, 25);
        box.btnSave->click();
    });
    EXPECT_EQ(savedGlobalItem(rig.root, "cropping_left"), "25");
}

} // namespace

namespace {

// The camera delivers as fast as it can while the GUI thread steps, types, drags and closes.
TEST(CroppingBoxCommander, FramesWhileTheDialogIsWorkedAndClosed) {
    // One rig serves all ten openings, so anything a closed dialog leaves behind in the commander
    // or the manager meets the next one.
    CropRig rig;
    for (int opening = 0; opening < 10; ++opening) {
        rig.run([&](CroppingWinBox& box) {
            // The preview count carries over from earlier openings, so the target is two more than
            // the present count.
            ASSERT_TRUE(rig.waitForPreview(rig.commander.previewsShown() + 2));
            box.setCropButton(3);
            box.editLeft->setText("12");
            box.setCropEdit(22);
            QTest::mouseMove(&box, QPoint(285, 83));
            QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(285, 83));
            QTest::mouseMove(&box, QPoint(285, 100));
            QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(285, 100));
            // Pressed and not released: the close below has to end the repeat while the button is
            // still held and frames keep coming.
            QTest::mousePress(box.stepButtons[2], Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
            box.btnClose->click();
        });
        ASSERT_EQ(rig.commander.lastResult(), 3);
        ASSERT_EQ(rig.commander.repeatTimer(), nullptr);
    }
}

} // namespace
