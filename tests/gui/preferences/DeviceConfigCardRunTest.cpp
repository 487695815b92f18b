// The device configuration over a simulated card reached through the program's capture front end:
// five seconds at 1080p60, first UYVY then 10-bit pictures, with the preview paced and the meters
// fed by the card's sound.

#include "CaptureBlackMagic/BlackMagicDiscovery.h"
#include "Control/CommandCatalogue.h"
#include "capture/CaptureDevBase.h"
#include "capture/CaptureManager.h"
#include "gui/controlbar/PreviewWindow.h"
#include "gui/preferences/CaptureManagerDevices.h"
#include "gui/preferences/DeviceConfigWnd.h"
#include "gui/preferences/DeviceConfigWndCommander.h"
#include "platform/cards/CardDriver.h"
#include "platform/cards/SimulatedCardDriver.h"
#include "support/root/RecordingRoot.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers which device the video source uses, as the camera stage does.
struct CardAnswer : CommandTarget {
    explicit CardAnswer(CommandTarget* parent) : CommandTarget(parent, "CameraCommander") {}
    void execCommand(Command* command) override {
        if (command->type() == GetSettingDeviceInfoCmd::kTypeId)
            static_cast<GetSettingDeviceInfoCmd*>(command)->info = info;
    }
    void ReceivePacket(Packet*, int) override {}
    CaptureDeviceInfo info;
};

// The simulated card installed with one mode (a display mode code and its width) in the given pixel
// format, reached through the capture front end and selected at that mode, and the commander wired
// to it, as the program has them.
struct CardRig {
    CardRig(const char* pixelFormat, const char* mode, int width) {
        CardDriver::install(std::make_unique<SimulatedCardDriver>(SimulatedCardScenario::parse(
            std::string("card Sim Card\n  video SDI HDMI Component\n  audio AES Analog\n  modes ") + mode +
            "\n  pixelformat " + pixelFormat + "\n")));
        manager->setRoot(&root);
        AppendBlackMagicDevices(manager->m_cardDevices,
                                CComPtr<IDeckLinkIterator>(CreateDeckLinkIteratorInstance()));
        if (manager->m_cardDevices.size() != 1u)
            return;
        // The card at that mode, as a stored configuration would leave it.
        manager->SelectDevice(manager->m_cardDevices[0]->GetId());
        std::vector<std::shared_ptr<MediaTypeBase>> types;
        manager->GetMediaTypes(types);
        std::shared_ptr<MediaTypeBase> wanted;
        for (const std::shared_ptr<MediaTypeBase>& type : types)
            if (type->GetWidth() == width && !type->Has3D() && !wanted)
                wanted = type;
        if (!wanted || !manager->SetMediaType(wanted))
            return;
        answer.info.devicePath = manager->m_cardDevices[0]->GetId();
        answer.info.isCaptureCard = true;
        root.addCommandTarget(&answer);
        root.addCommandTarget(&commander);
        commander.setDevices(std::make_shared<CaptureManagerDevices>(manager));
        commander.initialize();
        ready = true;
    }
    ~CardRig() {
        if (ready) {
            root.removeCommandTarget(&commander);
            root.removeCommandTarget(&answer);
        }
    }

    RecordingRoot root;
    std::shared_ptr<CaptureManager> manager = std::make_shared<CaptureManager>();
    CardAnswer answer{&root};
    DeviceConfigWndCommander commander{&root, "DeviceConfigWndCommander"};
    bool ready = false;
};

// Uninstalls the simulated card after the rig that used it is gone.
struct CardDriverScope {
    ~CardDriverScope() { CardDriver::install(nullptr); }
};

TEST(DeviceConfigCardRun, ASimulatedCardAt1080p60FeedsThePreviewAndTheMeters) {
    // The card's mode is 8-bit; the scenario's pixel format is what its frames carry. The card's
    // callback drops 10-bit frames, so with them only the meters move.
    struct Case {
        const char* name;
        const char* pixelFormat;
        bool pictures;
    } cases[] = {{"UYVY", "2vuy", true}, {"V210", "v210", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardDriverScope driver;
        {
            CardRig rig(c.pixelFormat, "Hp60", 1920);
            ASSERT_TRUE(rig.ready);
            RecordingRoot& root = rig.root;
            CaptureManager* manager = rig.manager.get();
            DeviceConfigWndCommander& commander = rig.commander;

            int shownAfterOneSecond = 0;
            int shown = 0;
            size_t levels = 0;
            double seconds = 0;
            QImage dialog;
            QTimer::singleShot(0, [&] {
                EXPECT_EQ(commander.runningMode(), 1);
                EXPECT_TRUE(manager->Monitoring());
                // The first second lets the card settle; the next four are counted.
                const auto start = std::chrono::steady_clock::now();
                while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
                    QTest::qWait(20);
                    root.deliverPosted();
                }
                shownAfterOneSecond = commander.previewFramesShown();
                const auto counted = std::chrono::steady_clock::now();
                while (std::chrono::steady_clock::now() - counted < std::chrono::seconds(4)) {
                    QTest::qWait(20);
                    root.deliverPosted();
                }
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - counted).count();
                shown = commander.previewFramesShown() - shownAfterOneSecond;
                levels = root.postedOf<AudioMixerUvMeterValueCmd>().size();
                // Under an X server (QT_QPA_PLATFORM=xcb) what the server shows of the dialog.
                DeviceConfigWnd* window = commander.configWindow();
                if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                    const QRect area = window->frameGeometry();
                    dialog = window->screen()
                                 ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                 .toImage();
                } else {
                    dialog = window->grab().toImage();
                }
                commander.btnCancelPressed();
            });
            ShowDeviceConfigCmd request;
            root.execCommand(&request);
            EXPECT_FALSE(request.accepted);
            EXPECT_FALSE(manager->Monitoring()) << "the card stops with the dialog";

            const double fps = shown / seconds;
            std::printf("%s: %d preview frames in %.2f s, %.1f a second; %zu level notices\n", c.name, shown, seconds,
                        fps, levels);
            // The pace is at most one frame in 40 ms; fewer arrive when the machine is loaded.
            EXPECT_LE(fps, 25.5);
            EXPECT_EQ(shown > 0, c.pictures);
            EXPECT_GT(levels, 0u) << "the card's sound reached the meters' commander";

            ASSERT_FALSE(dialog.isNull());
            // Kept where OSTRIVANE_TEST_PNG_DIR names, else gone with the root's folder.
            const QString folder = qEnvironmentVariableIsSet("OSTRIVANE_TEST_PNG_DIR")
                                       ? qEnvironmentVariable("OSTRIVANE_TEST_PNG_DIR") + '/'
                                       : QString::fromStdString(root.folder());
            const QString png = folder + "device-config-" + c.name + ".png";
            EXPECT_TRUE(dialog.save(png));
            std::printf("%s\n", png.toStdString().c_str());
            // The preview box shows the card's picture, or stays empty.
            const QRect box = commander.configWindow()->preview->geometry();
            int lit = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    lit += qGray(dialog.pixel(x, y)) > 40;
            EXPECT_EQ(lit > box.width() * box.height() / 4, c.pictures) << png.toStdString();
        }
    }
}

// A clock that moves on by more than the preview's pace at every reading, so every frame is shown.
std::atomic<double> s_previewClock{0.0};
double unpacedClock() {
    return s_previewClock.fetch_add(41.0) + 41.0;
}

// The card's capture thread delivers frames into AddPacket while the GUI thread ends the dialog with
// FINISH or CANCEL and opens it again: the card stops with every run and only the FINISH runs are
// accepted. Ten runs here; OSTRIVANE_DEVICE_CONFIG_RUNS=100 under the tsan preset is the long form.
TEST(DeviceConfigCardRun, EndingAndReopeningTheDialogWhileTheCardDeliversFrames) {
    CardDriverScope driver;
    CardRig rig("2vuy", "hp60", 1280);
    ASSERT_TRUE(rig.ready);
    DeviceConfigWndCommander& commander = rig.commander;
    commander.setClock(&unpacedClock);
    const int asked = qEnvironmentVariableIntValue("OSTRIVANE_DEVICE_CONFIG_RUNS");
    const int runs = asked > 0 ? asked : 10;
    int accepted = 0;
    int unseen = 0;
    for (int run = 0; run < runs; ++run) {
        const bool finish = run % 2 == 0;
        const int shownBefore = commander.previewFramesShown();
        QTimer::singleShot(0, [&] {
            // Pressed once the card's thread has shown a frame of this run, while more arrive.
            const auto start = std::chrono::steady_clock::now();
            while (commander.previewFramesShown() == shownBefore &&
                   std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
                QTest::qWait(1);
            unseen += commander.previewFramesShown() == shownBefore;
            if (finish)
                commander.btnOkPressed();
            else
                commander.btnCancelPressed();
        });
        ShowDeviceConfigCmd request;
        rig.root.execCommand(&request);
        EXPECT_EQ(request.accepted, finish) << "run " << run;
        accepted += request.accepted;
        ASSERT_FALSE(rig.manager->Monitoring()) << "run " << run;
        ASSERT_EQ(commander.runningMode(), 0);
    }
    EXPECT_EQ(accepted, (runs + 1) / 2);
    EXPECT_EQ(unseen, 0) << "runs that ended before the card delivered a frame";
    std::printf("%d runs, %d frames shown\n", runs, commander.previewFramesShown());
}

} // namespace
