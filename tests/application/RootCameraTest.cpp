// The real root and its clock over the simulated camera, camera only: frames through the source
// fan-out's camera output, the camera pulled out (seen by the hot-plug watcher), the Lost Signal
// picture meanwhile, and live frames again once it is plugged back in.

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"
#include "application/GlobalCommander.h"
#include "capture/CameraCommander.h"
#include "capture/CaptureManager.h"
#include "capture/SourceCommander.h"
#include "capture/VideoCaptureBackends.h"
#include "platform/videocapture/SimulatedCamera.h"
#include "settings/SettingsBase.h"
#include "support/app/RecordingMainWindow.h"
#include "support/app/RootTestBench.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The processing chain's place on the fan-out's second video output: frame numbers, media times,
// when each frame came on the program clock and the first Lost Signal picture, from the clock's
// thread. Connected for its lifetime, so that a failed assertion leaves no pin on a destroyed chain.
class CameraChain : public CommandTarget {
public:
    CameraChain(CommandTarget* parent, SourceCommander& source)
        : CommandTarget(parent, "CameraChain"), m_source(source) {
        m_source.ConnectTo(*this, SourceCommander::kSecondVideoPin, 0);
    }
    ~CameraChain() override { m_source.Disconnect(SourceCommander::kSecondVideoPin); }
    struct Seen {
        bool generated;
        int id;
        double time;
        double arrivalMs;
    };
    void ReceivePacket(Packet* packet, int) override {
        if (packet->kind == Packet::VideoFrameKind) {
            const auto* frame = static_cast<VideoFrame*>(packet);
            std::lock_guard<std::mutex> hold(m_mutex);
            m_seen.push_back({frame->generated, frame->id, frame->time, GetSystemTimeMillisecFine()});
            if (frame->generated && m_lostPicture.isNull() && frame->format == VideoFrame::RGB24)
                m_lostPicture = QImage(reinterpret_cast<const uchar*>(frame->data), frame->width,
                                       frame->height, frame->bytesPerLine, QImage::Format_RGB888)
                                    .copy();
        }
        delete packet;
    }
    void ReceiveCommandPacket(Packet* packet, int) override { delete packet; }
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_seen;
    }
    size_t count(bool generated) {
        std::lock_guard<std::mutex> hold(m_mutex);
        return size_t(std::count_if(m_seen.begin(), m_seen.end(),
                                    [&](const Seen& s) { return s.generated == generated; }));
    }
    QImage lostPicture() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_lostPicture;
    }
    // When the first frame came; the camera's first tick was no later.
    double firstArrivalMs() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_seen.empty() ? 0 : m_seen.front().arrivalMs;
    }

private:
    SourceCommander& m_source;
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
    QImage m_lostPicture;
};

// The layout's part at the start: once the start is confirmed the camera alone is switched on. In
// the fan-out's tree for its lifetime, so that the root's teardown never walks into a destroyed one.
class CameraSwitch : public CommandTarget {
public:
    explicit CameraSwitch(SourceCommander& source)
        : CommandTarget(&source, "CameraSwitch"), m_source(source) {
        m_source.addCommandTarget(this);
    }
    ~CameraSwitch() override { m_source.removeCommandTarget(this); }
    void execCommand(Command* command) override {
        if (command->type() == StartBroadcastFinishedCmd::kTypeId) {
            BroadcastingModeCmd cameraOnly;
            cameraOnly.BroadcastingMode = 1;
            m_source.execCommand(&cameraOnly);
            StartSourceCmd camera;
            camera.mask = 1;
            m_source.execCommand(&camera);
        }
        CommandTarget::execCommand(command);
    }

private:
    SourceCommander& m_source;
};

int countLogged(const std::vector<std::string>& messages, const char* text) {
    return int(std::count_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.find(text) != std::string::npos; }));
}

TEST(RootCamera, LiveFramesThenLostSignalWhileUnpluggedThenLiveFramesAgain) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    // A machine with a camera of its own still runs this on the simulated one.
    if (!root.m_videoBackends->usesSimulatedCamera()) {
        root.m_videoBackends.reset();
        root.m_videoBackends = std::make_unique<VideoCaptureBackends>(true, &root);
    }
    SimulatedCamera* camera = root.m_videoBackends->simulatedCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(root.m_videoBackends->watchesHotPlug());

    std::vector<CaptureDeviceInfo> devices;
    root.m_captureManager->GetDeviceList(devices);
    ASSERT_FALSE(devices.empty());
    root.m_settings.GetGlobal()->SetItemContent("capture_device", devices[0].devicePath);
    root.m_settings.GetGlobal()->SetItemContent("device_rate", "false");
    // A tick made late by a loaded machine finds two frames: both stay, so the numbers show what the
    // camera path passes on rather than the machine's load.
    root.m_settings.GetGlobal()->SetItemContent("camera_queue_size_limit", "100");
    for (int level = 0; level < 16; ++level) {
        if (auto general = root.m_settings.GetGeneralLevel(level))
            general->Frames_per_second(30.0);
    }
    root.m_cameraEnabled = true;

    SourceCommander& source = *root.m_sourceCommander;
    ASSERT_NE(dynamic_cast<CameraCommander*>(source.camera()), nullptr);
    for (int pin : {SourceCommander::kVideoPin, SourceCommander::kSecondVideoPin, SourceCommander::kAudioPin})
        source.Disconnect(pin);
    CameraChain chain(&root, source);
    CameraSwitch layout(source);

    root.initialize();
    root.SendPacket(new CommandPacket(CommandPacket::Start), 0);
    // The simulated camera runs in real time; the bounds only stop a broken chain from hanging.
    ASSERT_TRUE(bench.waitUntil([&] { return bench.window().count(StartBroadcastFinishedCmd::kTypeId) == 1; },
                                30000));
    ASSERT_TRUE(bench.waitUntil([&] { return chain.count(false) >= 60; }, 60000));
    // The camera's own start window gives its first frame, after the warm-up frames it drops, time
    // on a loaded machine too; the unplug comes once the window is over, when a silent camera is lost
    // within the lost time-out. Ticks run one after another: of the frames that come after the
    // window, the second comes from a tick begun once it was over.
    ASSERT_TRUE(bench.waitUntil(
        [&] {
            return GetSystemTimeMillisecFine() - chain.firstArrivalMs() >= CameraCommander::kStartWindowMs;
        },
        int(CameraCommander::kStartWindowMs) + 60000));
    const size_t liveAfterWindow = chain.count(false);
    ASSERT_TRUE(bench.waitUntil([&] { return chain.count(false) >= liveAfterWindow + 2; }, 60000));

    camera->setPlugged(false);
    ASSERT_TRUE(bench.waitUntil([&] { return chain.count(true) >= 5; }, 30000));
    const size_t seenBeforeReplug = chain.seen().size();
    camera->setPlugged(true);
    const size_t liveBefore = chain.count(false);
    ASSERT_TRUE(bench.waitUntil([&] { return chain.count(false) >= liveBefore + 30; }, 60000));

    root.SendPacket(new CommandPacket(CommandPacket::Stop), 0);
    ASSERT_TRUE(
        bench.waitUntil([&] { return bench.window().count(StopBroadcastFinishedCmd::kTypeId) == 1; }, 30000));

    // Before the unplug: one frame a tick, the camera's consecutive numbers but for the pictures the
    // camera dropped while a late reader (a loaded machine) had no buffer for them.
    const std::vector<CameraChain::Seen> seen = chain.seen();
    const auto firstLost =
        std::find_if(seen.begin(), seen.end(), [](const CameraChain::Seen& s) { return s.generated; });
    ASSERT_NE(firstLost, seen.end());
    ASSERT_NE(firstLost, seen.begin());
    const size_t live = size_t(firstLost - seen.begin());
    ASSERT_GE(live, 60u);
    int missing = 0;
    for (size_t i = 1; i < live; ++i) {
        EXPECT_GT(seen[i].id, seen[i - 1].id) << "frame " << i;
        missing += std::max(0, seen[i].id - seen[i - 1].id - 1);
    }
    EXPECT_LE(missing, camera->droppedPictures()) << "numbers missing that the camera did not drop";
    const double fps = double(live - 1) * 1000.0 / (seen[live - 1].time - seen[0].time);
    const double cameFps = double(live - 1) * 1000.0 / (seen[live - 1].arrivalMs - seen[0].arrivalMs);
    // The Lost Signal picture follows the last live frame within the lost time-out.
    const double gapMs = firstLost->time - seen[live - 1].time;
    std::printf("live: %zu frames at %.2f frames a second (%.2f as they came), numbers %d to %d; first Lost "
                "Signal frame %.1f ms after the last live one\n",
                live, fps, cameFps, seen[0].id, seen[live - 1].id, gapMs);
    // The camera sends 30 frames a second; a machine too loaded to take them that fast takes them
    // later, and their media times keep to the rate they came at rather than the camera's.
    EXPECT_LE(fps, 30.0 + 1.0) << "media times of the camera output";
    EXPECT_NEAR(fps, cameFps, 0.1 * cameFps) << "media times of the camera output";
    EXPECT_LE(gapMs, CameraCommander::kLostTimeoutMs + 2 * 1000.0 / 30);

    // Lost Signal frames until the camera is back, then the camera's own frames. A frame the camera
    // took before the unplug may still come among the first Lost Signal frames on a machine too
    // loaded to carry it within the lost time-out; the camera's frames after the replug follow them.
    const auto replugged = seen.begin() + long(seenBeforeReplug);
    const auto generated = [](const CameraChain::Seen& s) { return s.generated; };
    EXPECT_GE(std::count_if(firstLost, replugged, generated), 5);
    const auto back = std::find_if_not(replugged, seen.end(), generated);
    ASSERT_NE(back, seen.end());
    EXPECT_GE(seen.end() - back, 30);

    const QImage lost = chain.lostPicture();
    ASSERT_EQ(lost.size(), QSize(320, 240));
    const QString png = QString::fromStdString(bench.folder()) + "lost_signal.png";
    ASSERT_TRUE(lost.save(png));
    const QImage read(png);
    int left = 320, right = -1, top = 240, bottom = -1, other = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const QRgb p = read.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                ++other;
            if (qRed(p) < 128)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    EXPECT_EQ(other, 0) << "white on black only";
    EXPECT_GT(right - left, 120);
    EXPECT_NEAR((left + right) / 2.0, 160, 8);
    EXPECT_NEAR((top + bottom) / 2.0, 120, 8);

    // The unplug and the plug-in came through the watcher as device-state notices, handled on the GUI
    // thread, which also restarted the camera.
    int notices = 0;
    for (const RecordingMainWindow::Seen& s : bench.window().seen()) {
        if (s.type != DeviceStateEventCmd::kTypeId && s.type != CameraRestartDeviceCmd::kTypeId)
            continue;
        ++notices;
        EXPECT_TRUE(s.onGuiThread) << s.typeStr;
    }
    EXPECT_GE(notices, 2);
    const std::vector<std::string> messages = bench.logMessages();
    EXPECT_GE(countLogged(messages, "device unplugged or its media is changed or lost"), 1);
    EXPECT_EQ(countLogged(messages, "camera is available again"), 1);
}

} // namespace
