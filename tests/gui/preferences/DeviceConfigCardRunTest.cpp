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

#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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
        CardDriver::install(std::make_unique<SimulatedCardDriver>(SimulatedCardScenario::parse(
            std::string("card Sim Card\n  video SDI HDMI Component\n  audio AES Analog\n  modes Hp60\n"
                        "  pixelformat ") +
            c.pixelFormat + "\n")));
        {
            RecordingRoot root;
            auto manager = std::make_shared<CaptureManager>();
            manager->setRoot(&root);
            AppendBlackMagicDevices(manager->m_cardDevices, CComPtr<IDeckLinkIterator>(CreateDeckLinkIteratorInstance()));
            ASSERT_EQ(manager->m_cardDevices.size(), 1u);
            // The card at 1080p60, as a stored configuration would leave it.
            manager->SelectDevice(manager->m_cardDevices[0]->GetId());
            std::vector<std::shared_ptr<MediaTypeBase>> types;
            manager->GetMediaTypes(types);
            std::shared_ptr<MediaTypeBase> wanted;
            for (const std::shared_ptr<MediaTypeBase>& type : types)
                if (type->GetWidth() == 1920 && !type->Has3D() && !wanted)
                    wanted = type;
            ASSERT_NE(wanted, nullptr);
            ASSERT_TRUE(manager->SetMediaType(wanted));
            CardAnswer answer(&root);
            answer.info.devicePath = manager->m_cardDevices[0]->GetId();
            answer.info.isCaptureCard = true;
            DeviceConfigWndCommander commander(&root, "DeviceConfigWndCommander");
            root.addCommandTarget(&answer);
            root.addCommandTarget(&commander);
            commander.setDevices(std::make_shared<CaptureManagerDevices>(manager));
            commander.initialize();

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
                dialog = commander.configWindow()->grab().toImage();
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
            const QString png = QString::fromStdString(root.folder()) + "device-config-" + c.name + ".png";
            EXPECT_TRUE(dialog.save(png));
            std::printf("%s\n", png.toStdString().c_str());
            // The preview box shows the card's picture, or stays empty.
            const QRect box = commander.configWindow()->preview->geometry();
            int lit = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    lit += qGray(dialog.pixel(x, y)) > 40;
            EXPECT_EQ(lit > box.width() * box.height() / 4, c.pictures) << png.toStdString();

            root.removeCommandTarget(&commander);
            root.removeCommandTarget(&answer);
        }
        CardDriver::install(nullptr);
    }
}

} // namespace
