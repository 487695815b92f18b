/*
 * Drives the camera command handler through CameraBench, which joins a scripted back end, a
 * recording command root and a controllable clock. A test sets up devices and settings, starts the
 * source, sends commands or device notices, and reads back the handler's state, the capture
 * manager, the error codes and the log. The handshake tests rest on two sides: the clock side
 * waits while the GUI side has to run a posted start or stop request. Posted commands do nothing
 * until something runs them, so the order of posting, delivering and ticking matters throughout.
 */
#include "CameraBench.h"

#include <gtest/gtest.h>

namespace {

using Device = ScriptedCameraBackend::Device;

const Device kWebcam{"UVC Camera VendorID_1133 ProductID_2081", "Cam"};
const Device kDvCamera{"DV Video", "DV"};
const std::string kCardPath = "BlackMagic://card 1";

} // namespace

// Walks one source through a start and a stop per case, on a fresh bench, so neither settings nor
// error codes leak into the next case. State 2 means that the start ran, not that the device
// works: the absent device ends in state 2 without capturing, whereas "none" and a camera outside
// the layout stay at 0 and report nothing.
TEST(CameraCommander, StartOpensTheSelectedDeviceOrReportsCodeTwo) {
    struct Case {
        const char* name;
        std::string captureDevice; // empty: the first scripted device
        bool opens = true;
        bool cameraEnabled = true;
        int card = 0; // 1 a card that starts, 2 one that does not
        const char* storedConfig = "";
        int state;
        bool capturing;
        std::vector<int> errors;
    };
    const Case cases[] = {
        {"a web camera", "", true, true, 0, "", 2, true, {}},
        {"a stored configuration that does not load", "", true, true, 0, "%zz<broken", 2, true, {}},
        {"\"none\" opens nothing", "none", true, true, 0, "", 0, false, {}},
        {"the camera is not in the layout", "", true, false, 0, "", 0, false, {}},
        // Configuration fails (code 2), then the device does not capture (code 2 again).
        {"an absent device", "MacDevice://UVC Camera:Gone", true, true, 0, "", 2, false, {2, 2}},
        // The front end reports the failed open, the camera that nothing captures.
        {"a device that does not open", "", false, true, 0, "", 2, false, {2, 2}},
        {"a card", kCardPath, true, true, 1, "", 2, true, {}},
        // As for a system device: the front end reports the failed start, the camera that nothing captures.
        {"a card that does not start", kCardPath, true, true, 2, "", 2, false, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device = kWebcam;
        device.opens = c.opens;
        CameraBench bench({device});
        // The card joins the manager before the start, which is when capture_device has to lead to
        // it. Value 2 passes false to ScriptedCard and gives the card that refuses to start.
        if (c.card)
            bench.manager->m_cardDevices.push_back(std::make_shared<ScriptedCard>(kCardPath, c.card == 1));
        if (!c.captureDevice.empty())
            bench.root.setGlobal("capture_device", c.captureDevice);
        bench.root.setCameraEnabled(c.cameraEnabled);
        // The stored configuration is filed under the scripted web camera's path in every case, so
        // the cards and the absent device start without one of their own.
        bench.root.settings().GetGlobal()->CaptureDeviceSettings(ScriptedCameraBackend::pathOf(device), c.storedConfig);

        bench.start();
        // A start that runs out of time reports code 2 as well, so the error list alone could not
        // tell a refused device from a handshake that nobody answered.
        EXPECT_EQ(bench.root.logCount("error while waiting for camera started event"), 0) << "the handshake ended";
        EXPECT_EQ(bench.camera->state(), c.state);
        EXPECT_EQ(bench.manager->Monitoring(), c.capturing);
        EXPECT_EQ(bench.errors(), c.errors);
        // The record is made even for a device that failed to open, so its presence says nothing
        // about capturing; Monitoring() above does.
        EXPECT_EQ(bench.camera->devices().size(), c.state == 2 ? 1u : 0u);

        bench.stop();
        EXPECT_EQ(bench.camera->state(), 0);
        EXPECT_TRUE(bench.camera->devices().empty());
        EXPECT_FALSE(bench.manager->Monitoring());
    }
}

// A rate is a frame duration over a time scale, and halving it doubles the duration while the
// scale stays. 250/30000 is 120 frames a second: 500 gives 60, 1000 gives 30, which fits.
// Durations of 1 are first widened by 1000, so 1/60 becomes 1000/60000 and then 2000/60000; a zero
// on either side falls back to 1000/30000.
TEST(CameraCommander, DeviceRatesAboveThirtyAreHalvedUntilTheyFit) {
    struct Case {
        const char* name;
        long numerator, denominator;
        bool deviceRate;
        bool converts;
        // The answer is brought down to thirty or less with or without device_rate, but the
        // queue's duration follows only when the converter runs: 59.94 without device_rate answers
        // 2002 and still queues at 1001.
        long answerDuration, answerScale, queueDuration;
    };
    const Case cases[] = {
        {"59.94 with device_rate", 1001, 60000, true, true, 2002, 60000, 2002},
        {"59.94 without device_rate", 1001, 60000, false, false, 2002, 60000, 1001},
        {"120 with device_rate", 250, 30000, true, true, 1000, 30000, 1000},
        {"30 is left alone", 1000, 30000, true, false, 1000, 30000, 1000},
        // V4L2 reduces its fractions.
        {"1/60 with device_rate", 1, 60, true, true, 2000, 60000, 2000},
        {"1/50 with device_rate", 1, 50, true, true, 2000, 50000, 2000},
        {"30000/1001 is left alone", 1001, 30000, true, false, 1001, 30000, 1001},
        {"1/15 is its own rate", 1, 15, true, false, 1000, 15000, 1000},
        {"a time scale of 0", 1, 0, true, false, 1000, 30000, 1000},
        {"a duration of 0", 0, 30000, true, false, 1000, 30000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device = kWebcam;
        device.numerator = c.numerator;
        device.denominator = c.denominator;
        CameraBench bench({device});
        // Set before the start, because the record that the start makes already carries the
        // decision in use_convertor.
        bench.root.setGlobal("device_rate", c.deviceRate ? "1" : "0");
        bench.start();
        ASSERT_TRUE(bench.record());
        EXPECT_EQ(bench.record()->use_convertor.load(), c.converts);

        // The command object brings its answer back in its own fields. It is sent before the stop,
        // which removes the device records.
        GetSettingDeviceFpsCmd query;
        bench.root.execCommand(&query);
        EXPECT_EQ(query.frameDuration, c.answerDuration);
        EXPECT_EQ(query.timeScale, c.answerScale);
        EXPECT_EQ(query.queueFrameDuration, c.queueDuration);
        bench.stop();
    }
}

// The limit is a drop of 2.0 frames a second, and reaching it is enough: 30 to 28.1 is 1.9 and
// passes, 30 to 28.0 stops with code 5. The timing notice adds code 4 for a card alone, so {5, 4}
// also shows that a card already stopped for its rate still handles the notice.
TEST(CameraCommander, LoweredRatesAndTimingNoticesStopOnlyCardsAndDvCameras) {
    struct Case {
        const char* name;
        Device device;
        bool card;
        std::vector<int> errors; // after 30 -> 28.1, 30 -> 28 and a timing notice
    };
    const Case cases[] = {
        {"a web camera ignores both", kWebcam, false, {}},
        {"a DV camera stops at 2.0", kDvCamera, false, {5}},
        {"a card stops at 2.0 and on the timing notice", kWebcam, true, {5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench({c.device});
        // The web camera stays in the back end's list here; it is capture_device that makes the
        // card the source.
        if (c.card) {
            bench.manager->m_cardDevices.push_back(std::make_shared<ScriptedCard>(kCardPath));
            bench.root.setGlobal("capture_device", kCardPath);
        }
        bench.start();
        // Codes from a failed start would mix with those the commands cause, so the test ends here
        // if there are any.
        ASSERT_TRUE(bench.errors().empty());
        ChangeSourceFpsCmd slightly;
        slightly.currentFps = 30.0;
        slightly.newFps = 28.1;
        bench.root.execCommand(&slightly);
        ChangeSourceFpsCmd lowered;
        lowered.currentFps = 30.0;
        lowered.newFps = 28.0;
        bench.root.execCommand(&lowered);
        DeviceAsyncDetectNotifyCmd async;
        async.difference = 2600;
        bench.root.execCommand(&async);
        EXPECT_EQ(bench.errors(), c.errors);
        EXPECT_EQ(bench.root.logCount("Capture card timestamp problem detected async (2600.00ms)"), c.card ? 1 : 0);
        bench.stop();
    }
}

// Follows one device through unplug, loss and return. The back end only posts its notices, so
// nothing happens until deliverPosted() runs them. The unplug then stops the capture and releases
// the clock, and the replug undoes both.
TEST(CameraCommander, UnplugTurnsTheDeviceLostAndThePlugInStartsItAgain) {
    CameraBench bench({kWebcam});
    // Kept from before the start, so the count of 1 after the unplug also shows that the start and
    // the first tick sent no such command.
    bench.root.keepExecuted<SetFrameGrabberSync>();
    bench.start();
    bench.tick();
    ASSERT_TRUE(bench.backend.grabbing());

    // Notices for other devices or of unknown states change nothing.
    DeviceStateEventCmd other;
    // This notice has a state that counts but another device's path; the next has the right path
    // but a state that is neither 0 nor 1. Both parts have to fit before the record changes.
    other.path = "MacDevice://UVC Camera:Other";
    other.state = 1;
    bench.root.execCommand(&other);
    DeviceStateEventCmd unknown;
    unknown.path = ScriptedCameraBackend::pathOf(kWebcam);
    unknown.state = 3;
    bench.root.execCommand(&unknown);
    EXPECT_EQ(bench.record()->lost_state.load(), CameraInfo::Delivering);

    bench.backend.unplug(0, &bench.root);
    bench.root.deliverPosted();
    EXPECT_EQ(bench.root.logCount("device unplugged or its media is changed or lost"), 1);
    EXPECT_FALSE(bench.manager->Monitoring());
    ASSERT_EQ(bench.root.executed<SetFrameGrabberSync>().size(), 1u);
    EXPECT_TRUE(bench.root.executed<SetFrameGrabberSync>()[0].sync) << "the clock stops waiting for the camera";

    // Lost: every tick carries the Lost Signal picture; the restart it asks for finds no device.
    bench.output.take();
    // Delivering after each tick gives the requested restart its chance to run. The device is
    // still gone, so the record stays Lost and the next tick is black again.
    for (int i = 0; i < 3; ++i) {
        bench.tick();
        bench.root.deliverPosted();
    }
    const auto lost = bench.output.framesOf(bench.output.take());
    ASSERT_EQ(lost.size(), 3u);
    for (const auto& frame : lost)
        EXPECT_TRUE(frame.black);
    EXPECT_EQ(bench.record()->lost_state.load(), CameraInfo::Lost);
    EXPECT_EQ(bench.errors(), std::vector<int>{}) << "a restart without the device reports nothing";

    bench.backend.replug(&bench.root);
    bench.root.deliverPosted();
    EXPECT_EQ(bench.root.logCount("camera is available again"), 1);
    EXPECT_TRUE(bench.backend.grabbing());
    ASSERT_EQ(bench.root.executed<SetFrameGrabberSync>().size(), 2u);
    EXPECT_FALSE(bench.root.executed<SetFrameGrabberSync>()[1].sync);

    // A tick picks from what the device has delivered, so the delivery has to come first. The
    // take() above emptied the output, which leaves this frame alone in the list.
    ASSERT_TRUE(bench.backend.deliver());
    bench.tick();
    const auto live = bench.output.framesOf(bench.output.take());
    ASSERT_EQ(live.size(), 1u);
    EXPECT_FALSE(live[0].black) << "the device's own frame again";
    bench.stop();
}

// Start and stop requests carry numbers, and a completion ends only the wait of its own number.
// The start is request 1 and its wait runs out after 50 ms; it is then run during the wait of stop
// request 2. Without the number its completion would end that wait, and the stop would count as
// done while the device is still open.
TEST(CameraCommander, ALateHandshakeCompletionReleasesNoLaterWait) {
    CameraBench bench({kWebcam});
    // initialize() reads the time-out, so the setting has to be there before it.
    bench.root.setGlobal("source_time_out", "50");
    bench.camera->initialize();
    // With this off the bench leaves posted requests alone, as a GUI thread too busy to answer
    // would.
    bench.guiAnswers = false;
    bench.start();
    EXPECT_EQ(bench.root.logCount("CameraCommander::OnStartCommandPacket - error while waiting for camera started "
                                  "event"),
              1);
    EXPECT_EQ(bench.errors(), std::vector<int>{2});

    // During the stop's wait the GUI thread gets round to the start request only.
    bench.time->duringWait = [&] {
        auto requests = bench.root.postedOf<StartCameraPacketInMainThreadCmd>();
        // Inside a lambda ASSERT_EQ leaves just the lambda, so a wrong count here records a
        // failure while the test itself goes on.
        ASSERT_EQ(requests.size(), 1u);
        bench.camera->execCommand(&requests[0]);
    };
    bench.stop();
    EXPECT_EQ(bench.root.logCount("the start request 1 finished after its wait had ended"), 1);
    EXPECT_EQ(bench.root.logCount("error while waiting for camera stopped event"), 1)
        << "the start's completion did not end the stop's wait";
    EXPECT_EQ(bench.camera->state(), 2) << "the late start did run";

    // The stop request runs later still and closes the device; it too is late.
    auto stops = bench.root.postedOf<StopCameraPacketInMainThreadCmd>();
    ASSERT_EQ(stops.size(), 1u);
    bench.camera->execCommand(&stops[0]);
    EXPECT_EQ(bench.camera->state(), 0);
    EXPECT_FALSE(bench.manager->Monitoring());
    EXPECT_EQ(bench.root.logCount("the stop request 2 finished after its wait had ended"), 1);
}

// The program quits while a stop is on its way through the sources: the GUI thread runs no posted
// request any more, so neither the stop's wait under way nor a later handshake holds the clock
// thread for the time-out.
TEST(CameraCommander, AQuitReleasesTheHandshakesTheGuiThreadNoLongerAnswers) {
    CameraBench bench({kWebcam});
    // A full minute, so that a single unreleased wait would show plainly in the bench's clock.
    bench.root.setGlobal("source_time_out", "60000");
    bench.camera->initialize();
    bench.start();
    // The start above is answered as usual; answers end only now, so the quit meets a source that
    // is running.
    bench.guiAnswers = false;
    QuitCmd quit;
    bench.time->duringWait = [&] { bench.camera->execCommand(&quit); };
    const double before = bench.time->now();
    // This stop is already waiting when the quit arrives through the hook. The start and the stop
    // after it begin with the quit known and have to return at once.
    bench.stop();
    bench.start();
    bench.stop();

    EXPECT_EQ(bench.time->now(), before) << "a handshake waited out its time-out";
    EXPECT_EQ(bench.root.logCount("error while waiting for camera"), 0);
    EXPECT_EQ(bench.errors(), std::vector<int>{});
}

// A wait of zero would end before the GUI thread could answer, so the value is replaced and the
// replacement logged.
TEST(CameraCommander, AFailedSourceTimeOutSettingFallsBackToTheDefault) {
    CameraBench bench({kWebcam});
    bench.root.setGlobal("source_time_out", "0");
    bench.camera->initialize();
    EXPECT_EQ(bench.root.logCount("source_time_out 0 is no wait at all, 30000 ms used"), 1);
}

// State 1 is a device opened for its sound alone. A broadcast start lifts it to 2, but pictures
// need one more step: delivered frames go nowhere until StartSourceCmd gives the video a target,
// hence 0 frames before it and 1 after.
TEST(CameraCommander, DeviceAudioWithoutABroadcastOpensTheDeviceWithoutVideo) {
    CameraBench bench({kWebcam});
    EnableCaptureDeviceAudioCmd enable;
    enable.frameTarget = &bench.output;
    enable.sourceIndex = 3;
    bench.root.execCommand(&enable);
    EXPECT_EQ(bench.camera->state(), 1);
    ASSERT_TRUE(bench.record());
    EXPECT_EQ(bench.record()->audio_source_index, 3);
    EXPECT_TRUE(bench.manager->Monitoring());

    // The start closes the audio-only capture and opens the device again, still without video.
    bench.start();
    EXPECT_EQ(bench.camera->state(), 2);
    // Frames that arrive before the first tick after a start are discarded, so without this tick
    // the empty output would prove nothing about the missing target.
    bench.tick();
    ASSERT_TRUE(bench.backend.deliver());
    bench.tick();
    EXPECT_TRUE(bench.output.framesOf(bench.output.take()).empty()) << "no video target yet";

    StartSourceCmd camera;
    camera.mask = 1;
    bench.root.execCommand(&camera);
    // The earlier frame had no target and does not come back, so a new one is delivered.
    ASSERT_TRUE(bench.backend.deliver());
    bench.tick();
    EXPECT_EQ(bench.output.framesOf(bench.output.take()).size(), 1u);

    bench.stop();
    DisableCaptureDeviceAudioCmd disable;
    bench.root.execCommand(&disable);
    // Read after the stop and the disable together, so the test does not settle which of them
    // closes the capture.
    EXPECT_EQ(bench.camera->state(), 0);
}
